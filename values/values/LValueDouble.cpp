/*
 * Maps attribute ids to stored doubles and sends the two flags to m_flags. The type answered here
 * makes the handlers of LValue choose StoreInt for the flags and StoreDouble for everything else.
 */
#include "values/values/LValueDouble.h"

int32_t LValueDouble::AttributeType(int32_t attribute) const
{
  // Unknown ids also answer double; QueryDouble then fails for them with 0.0.
  return attribute == VALUE_ATTR_MARK_CHANGED || attribute == VALUE_ATTR_ENABLED ? VALUE_TYPE_INT : VALUE_TYPE_DOUBLE;
}

bool LValueDouble::QueryInt(int32_t& out, int32_t attribute) const
{
  // Only the flags are integers; the numbers are read with QueryDouble.
  return m_flags.Query(out, attribute);
}

bool LValueDouble::QueryDouble(double& out, int32_t attribute) const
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

// An integer set on a number does not come here, since OnSetInt converts it for StoreDouble.
void LValueDouble::StoreInt(LValueModifyMsg& message, int32_t value) { m_flags.Store(message.m_attribute, value); }

void LValueDouble::StoreDouble(LValueModifyMsg& message, double value) { StoreNumber(message, value); }
