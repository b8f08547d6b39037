#pragma once
// LValueNumberT<T>: what the integer and the floating-point value share: value, default, range,
// steps and the two flags, with the range kept on the value. The steps are kept as the change per
// step count unit (a whole step is VALUE_STEP_ONE units), so that sub-step movements of the
// controls accumulate until they make a whole change. T is int32_t (LValueInt) or double
// (LValueDouble); the subclass decides which attributes are read and stored in which form.

#include <cstdint>
#include <limits>
#include <type_traits>

#include "values/values/LValue.h"
#include "values/values/LValueFlags.h"

template <typename T>
class LValueNumberT : public LValue {
public:
  // Value 0 over -2147483648 .. 2147483647, step 0.1.
  LValueNumberT()
  {
    LValueNumberT::Init(T(0), T(std::numeric_limits<int32_t>::min()), T(std::numeric_limits<int32_t>::max()), kInitialStep, 0.0, false, true);
  }
  LValueNumberT(const LValueNumberT&) = default;
  LValueNumberT& operator=(const LValueNumberT&) = default;
  ~LValueNumberT() override = default;

  // The step and fine step are the change per whole step; a fine step of 0 is a hundredth of the
  // step. A value outside the range is clamped; the default keeps the given value.
  virtual void Init(T value, T min, T max, double step, double fineStep, bool markChanges, bool enabled)
  {
    m_value = value;
    m_default = value;
    m_min = min;
    m_max = max;
    m_step = step / VALUE_STEP_ONE;
    m_fineStep = fineStep / VALUE_STEP_ONE;
    if (m_fineStep == 0.0)
      m_fineStep = m_step / kFineStepDivisor;
    m_flags.m_markChanges = markChanges;
    m_flags.m_enabled = enabled;
    Clamp();
  }

  // Clamps the value; without VALUE_MSG_QUIET a change records the range error in the message.
  virtual void CheckRange(LValueModifyMsg& message)
  {
    const T requested = m_value;
    if (Clamp() || (message.m_flags & VALUE_MSG_QUIET))
      return;
    XAString<char> text;
    if constexpr (std::is_integral_v<T>)
      text = XAString<char>::Format("Value ($$c1%d$$c0) is not in range $$c1[%d, %d]$$c0!", int(requested), int(m_min), int(m_max));
    else
      text = XAString<char>::Format("Value ($$c1%^u$$c0) is not in range $$c1[%^u, %^u]$$c0!", requested, m_min, m_max);
    message.SetErrorText(text.CStr(), -1);
  }

  // Brings the value into the range (a value that is not a number counts as below it); true
  // when nothing changed.
  virtual bool Clamp()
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

  T Value() const { return m_value; }
  T Default() const { return m_default; }
  T Min() const { return m_min; }
  T Max() const { return m_max; }
  double StepPerUnit() const { return m_step; }
  double FineStepPerUnit() const { return m_fineStep; }

protected:
  // Stores the value, default, range or a step (attributes 1 to 6); false for any other
  // attribute. A range stored by a programmatic change re-clamps the value.
  bool StoreNumber(LValueModifyMsg& message, T value)
  {
    const bool reclamp = (message.m_flags & VALUE_MSG_RECLAMP_MASK) != 0;
    switch (message.m_attribute) {
    case VALUE_ATTR_VALUE:
      m_value = value;
      CheckRange(message);
      return true;
    case VALUE_ATTR_DEFAULT:
      // Defaults are kept as given; the range does not apply to them.
      m_default = value;
      return true;
    case VALUE_ATTR_MIN:
      m_min = value;
      if (reclamp)
        Clamp();
      return true;
    case VALUE_ATTR_MAX:
      m_max = value;
      if (reclamp)
        Clamp();
      return true;
    case VALUE_ATTR_STEP:
      m_step = double(value);
      return true;
    case VALUE_ATTR_FINE_STEP:
      m_fineStep = double(value);
      return true;
    default:
      return false;
    }
  }

  T m_value { 0 };
  T m_default { 0 };
  T m_min { 0 };
  T m_max { 0 };
  // Change per step count unit.
  double m_step { 0.0 };
  double m_fineStep { 0.0 };
  LValueFlags m_flags;

private:
  static constexpr double kInitialStep = 0.1;
  // The fine step Init gives when none is named: this part of the step.
  static constexpr double kFineStepDivisor = 100.0;
};
