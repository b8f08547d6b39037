/*
 * Reports each attribute as an integer and fails each integer read with 0.
 */
#include "values/values/LValueDummy.h"

int32_t LValueDummy::AttributeType(int32_t attribute) const
{
  (void)attribute;
  return VALUE_TYPE_INT;
}

bool LValueDummy::QueryInt(int32_t& out, int32_t attribute) const
{
  (void)attribute;
  out = 0;
  return false;
}
