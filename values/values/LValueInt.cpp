#include "values/values/LValueInt.h"

#include <limits>

#include "values/values/ValueFunctions.h"

namespace {

// The fine step a constructor gives when none is named: this part of the step.
constexpr double kDefaultFineDivisor = 100.0;
constexpr double kDefaultStep = 0.1;

} // namespace

LValueInt::LValueInt() { LValueInt::Init(0, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), kDefaultStep, 0.0, false, true); }

LValueInt::LValueInt(int value, int min, int max, double step, double fineStep, bool markChanges, bool enabled)
{
  LValueInt::Init(value, min, max, step, fineStep, markChanges, enabled);
}

void LValueInt::Init(int32_t value, int32_t min, int32_t max, double step, double fineStep, bool markChanges, bool enabled)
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

bool LValueInt::Clamp()
{
  if (m_value < m_min) {
    m_value = m_min;
    return false;
  }
  if (m_value > m_max) {
    m_value = m_max;
    return false;
  }
  return true;
}

void LValueInt::CheckRange(LValueModifyMsg& message)
{
  const int32_t requested = m_value;
  if (Clamp() || (message.m_flags & VALUE_MSG_QUIET))
    return;
  const XAString<char> text = XAString<char>::Format("Value ($$c1%d$$c0) is not in range $$c1[%d, %d]$$c0!", int(requested), int(m_min), int(m_max));
  message.SetErrorText(text.CStr(), -1);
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
    out = value_truncate_int(m_step);
    return true;
  case VALUE_ATTR_FINE_STEP:
    out = value_truncate_int(m_fineStep);
    return true;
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
    m_step = double(value);
    break;
  case VALUE_ATTR_FINE_STEP:
    m_fineStep = double(value);
    break;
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

void LValueInt::StoreDouble(LValueModifyMsg& message, double value)
{
  switch (message.m_attribute) {
  case VALUE_ATTR_STEP:
    m_step = value;
    break;
  case VALUE_ATTR_FINE_STEP:
    m_fineStep = value;
    break;
  default:
    StoreInt(message, value_truncate_int(value));
    break;
  }
}
