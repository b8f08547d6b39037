#pragma once
// LValueInt: an integer value with default, range, steps and the two flags. The steps are kept as
// the change per step count unit (a whole step is VALUE_STEP_ONE units), so that sub-step
// movements of the controls accumulate until they make a whole change.

#include <cstdint>

#include "values/values/LValue.h"

class LValueInt : public LValue {
public:
  // Value 0 over the whole int32 range, step 0.1.
  LValueInt();
  // The step and fine step are the change per whole step; a fine step of 0 is a hundredth of the
  // step. A value outside the range starts clamped; the default keeps the given value.
  LValueInt(int value, int min, int max, double step, double fineStep, bool markChanges, bool enabled);
  LValueInt(const LValueInt&) = default;
  LValueInt& operator=(const LValueInt&) = default;
  ~LValueInt() override = default;

  virtual void Init(int32_t value, int32_t min, int32_t max, double step, double fineStep, bool markChanges, bool enabled);
  // Clamps the value; without VALUE_MSG_QUIET a change records the range error in the message.
  virtual void CheckRange(LValueModifyMsg& message);
  // Brings the value into the range; true when nothing changed.
  virtual bool Clamp();

  int32_t AttributeType(int32_t attribute) const override;
  bool QueryInt(int32_t& out, int32_t attribute) const override;
  bool QueryDouble(double& out, int32_t attribute) const override;
  void StoreInt(LValueModifyMsg& message, int32_t value) override;
  void StoreDouble(LValueModifyMsg& message, double value) override;

  int32_t Value() const { return m_value; }
  int32_t Default() const { return m_default; }
  int32_t Min() const { return m_min; }
  int32_t Max() const { return m_max; }
  double StepPerUnit() const { return m_step; }
  double FineStepPerUnit() const { return m_fineStep; }

private:
  int32_t m_value { 0 };
  int32_t m_default { 0 };
  int32_t m_min { 0 };
  int32_t m_max { 0 };
  // Change per step count unit.
  double m_step { 0.0 };
  double m_fineStep { 0.0 };
  bool m_markChanges { false };
  bool m_enabled { true };
};
