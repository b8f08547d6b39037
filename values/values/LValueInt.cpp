/*
 * Routes reads and stores of an integer value by the form each attribute has. Stores try the
 * shared number part first and hand what it declines to the flags. Doubles other than the two
 * steps are truncated and take that same integer path, range check included.
 */
#include "values/values/LValueInt.h"

#include "values/values/ValueFunctions.h"

// The base constructor has already run Init with its defaults; this call replaces them.
LValueInt::LValueInt(int value, int min, int max, double step, double fineStep, bool markChanges, bool enabled)
{
  LValueInt::Init(value, min, max, step, fineStep, markChanges, enabled);
}

int32_t LValueInt::AttributeType(int32_t attribute) const
{
  return attribute == VALUE_ATTR_STEP || attribute == VALUE_ATTR_FINE_STEP ? VALUE_TYPE_DOUBLE : VALUE_TYPE_INT;
}

bool LValueInt::QueryInt(int32_t& out, int32_t attribute) const
{
  switch (attribute) {
  case VALUE_ATTR_VALUE:
    out = m_value;
    return true;
  case VALUE_ATTR_DEFAULT:
    out = m_default;
    return true;
  case VALUE_ATTR_MIN:
    out = m_min;
    return true;
  case VALUE_ATTR_MAX:
    out = m_max;
    return true;
  case VALUE_ATTR_STEP:
    // Kept per count unit, not per whole step; 0.75 reads as 0.
    out = value_truncate_int(m_step);
    return true;
  case VALUE_ATTR_FINE_STEP:
    out = value_truncate_int(m_fineStep);
    return true;
  default:
    return m_flags.Query(out, attribute);
  }
}

bool LValueInt::QueryDouble(double& out, int32_t attribute) const
{
  // Only the steps are doubles; the integer attributes are read with QueryInt.
  switch (attribute) {
  case VALUE_ATTR_STEP:
    out = m_step;
    return true;
  case VALUE_ATTR_FINE_STEP:
    out = m_fineStep;
    return true;
  default:
    out = 0.0;
    return false;
  }
}

void LValueInt::StoreInt(LValueModifyMsg& message, int32_t value)
{
  if (!StoreNumber(message, value))
    m_flags.Store(message.m_attribute, value);
}

void LValueInt::StoreDouble(LValueModifyMsg& message, double value)
{
  switch (message.m_attribute) {
  case VALUE_ATTR_STEP:
    // Taken as given, without Init's division by VALUE_STEP_ONE: the message carries the change
    // per unit.
    m_step = value;
    break;
  case VALUE_ATTR_FINE_STEP:
    m_fineStep = value;
    break;
  default:
    // 2.9 becomes 2 and not-a-number becomes 0 before the store.
    StoreInt(message, value_truncate_int(value));
    break;
  }
}
