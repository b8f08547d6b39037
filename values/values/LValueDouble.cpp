#include "values/values/LValueDouble.h"

namespace {

constexpr double kDefaultMin = -2147483648.0;
constexpr double kDefaultMax = 2147483647.0;
constexpr double kDefaultStep = 0.1;
// The fine step a constructor gives when none is named: this part of the step.
constexpr double kDefaultFineDivisor = 100.0;

} // namespace

LValueDouble::LValueDouble() { LValueDouble::Init(0.0, kDefaultMin, kDefaultMax, kDefaultStep, 0.0, false, true); }

void LValueDouble::Init(double value, double min, double max, double step, double fineStep, bool markChanges, bool enabled)
{
  m_value = value;
  m_default = value;
  m_min = min;
  m_max = max;
  m_step = step / VALUE_STEP_ONE;
  m_fineStep = fineStep / VALUE_STEP_ONE;
  if (m_fineStep == 0.0)
    m_fineStep = m_step / kDefaultFineDivisor;
  m_markChanges = markChanges;
  m_enabled = enabled;
  Clamp();
}

bool LValueDouble::Clamp()
{
  // Written so that a value that is not a number fails the first test and takes the minimum:
  // it would otherwise pass both bounds and reach everything that reads the value.
  if (!(m_value >= m_min)) {
    m_value = m_min;
    return false;
  }
  if (m_value > m_max) {
    m_value = m_max;
    return false;
  }
  return true;
}

void LValueDouble::CheckRange(LValueModifyMsg& message)
{
  const double requested = m_value;
  if (Clamp() || (message.m_flags & VALUE_MSG_QUIET))
    return;
  const XAString<char> text = XAString<char>::Format("Value ($$c1%^u$$c0) is not in range $$c1[%^u, %^u]$$c0!", requested, m_min, m_max);
  message.SetErrorText(text.CStr(), -1);
}

int32_t LValueDouble::AttributeType(int32_t attribute) const
{
  return attribute == VALUE_ATTR_MARK_CHANGED || attribute == VALUE_ATTR_ENABLED ? VALUE_TYPE_INT : VALUE_TYPE_DOUBLE;
}

bool LValueDouble::QueryInt(int32_t& out, int32_t attribute) const
{
  // Only the flags are integers; the numbers are read with QueryDouble.
  switch (attribute) {
  case VALUE_ATTR_MARK_CHANGED:
    out = m_markChanges ? 1 : 0;
    return true;
  case VALUE_ATTR_ENABLED:
    out = m_enabled ? 1 : 0;
    return true;
  default:
    out = 0;
    return false;
  }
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

void LValueDouble::StoreInt(LValueModifyMsg& message, int32_t value)
{
  switch (message.m_attribute) {
  case VALUE_ATTR_MARK_CHANGED:
    m_markChanges = value != 0;
    break;
  case VALUE_ATTR_ENABLED:
    m_enabled = value != 0;
    break;
  default:
    break;
  }
}

void LValueDouble::StoreDouble(LValueModifyMsg& message, double value)
{
  const bool reclamp = (message.m_flags & VALUE_MSG_RECLAMP_MASK) != 0;
  switch (message.m_attribute) {
  case VALUE_ATTR_VALUE:
    m_value = value;
    CheckRange(message);
    break;
  case VALUE_ATTR_DEFAULT:
    // Defaults are kept as given; the range does not apply to them.
    m_default = value;
    break;
  case VALUE_ATTR_MIN:
    m_min = value;
    if (reclamp)
      Clamp();
    break;
  case VALUE_ATTR_MAX:
    m_max = value;
    if (reclamp)
      Clamp();
    break;
  case VALUE_ATTR_STEP:
    m_step = value;
    break;
  case VALUE_ATTR_FINE_STEP:
    m_fineStep = value;
    break;
  default:
    break;
  }
}
