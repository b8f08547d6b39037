#pragma once
// LValueDouble: a floating-point value with default, range, steps and the two flags. The steps
// are kept as the change per step count unit (a whole step is VALUE_STEP_ONE units).

#include <cstdint>

#include "values/values/LValue.h"

class LValueDouble : public LValue {
public:
  // Value 0 over -2147483648 .. 2147483647, step 0.1.
  LValueDouble();
  LValueDouble(const LValueDouble&) = default;
  LValueDouble& operator=(const LValueDouble&) = default;
  ~LValueDouble() override = default;

  // The step and fine step are the change per whole step; a fine step of 0 is a hundredth of the
  // step. A value outside the range is clamped; the default keeps the given value.
  virtual void Init(double value, double min, double max, double step, double fineStep, bool markChanges, bool enabled);
  // Clamps the value; without VALUE_MSG_QUIET a change records the range error in the message.
  virtual void CheckRange(LValueModifyMsg& message);
  // Brings the value into the range (a value that is not a number counts as below it); true
  // when nothing changed.
  virtual bool Clamp();

  int32_t AttributeType(int32_t attribute) const override;
  bool QueryInt(int32_t& out, int32_t attribute) const override;
  bool QueryDouble(double& out, int32_t attribute) const override;
  void StoreInt(LValueModifyMsg& message, int32_t value) override;
  void StoreDouble(LValueModifyMsg& message, double value) override;

  double Value() const { return m_value; }
  double Default() const { return m_default; }
  double Min() const { return m_min; }
  double Max() const { return m_max; }
  double StepPerUnit() const { return m_step; }
  double FineStepPerUnit() const { return m_fineStep; }

private:
  double m_value { 0.0 };
  double m_default { 0.0 };
  double m_min { 0.0 };
  double m_max { 0.0 };
  // Change per step count unit.
  double m_step { 0.0 };
  double m_fineStep { 0.0 };
  bool m_markChanges { false };
  bool m_enabled { true };
};
