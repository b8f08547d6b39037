#pragma once
// LValueInt: an integer value with default, range, steps and the two flags (LValueNumberT). The
// steps are the only attributes of double type; an integer read of them truncates.

#include <cstdint>

#include "values/values/LValueNumberT.h"

class LValueInt : public LValueNumberT<int32_t> {
public:
  // Value 0 over the whole int32 range, step 0.1.
  LValueInt() = default;
  // The step and fine step are the change per whole step; a fine step of 0 is a hundredth of the
  // step. A value outside the range starts clamped; the default keeps the given value.
  LValueInt(int value, int min, int max, double step, double fineStep, bool markChanges, bool enabled);
  LValueInt(const LValueInt&) = default;
  LValueInt& operator=(const LValueInt&) = default;
  ~LValueInt() override = default;

  int32_t AttributeType(int32_t attribute) const override;
  bool QueryInt(int32_t& out, int32_t attribute) const override;
  bool QueryDouble(double& out, int32_t attribute) const override;
  void StoreInt(LValueModifyMsg& message, int32_t value) override;
  void StoreDouble(LValueModifyMsg& message, double value) override;
};
