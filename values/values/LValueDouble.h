#pragma once
// LValueDouble: a floating-point value with default, range, steps and the two flags
// (LValueNumberT). The flags are the only attributes of integer type.

#include <cstdint>

#include "values/values/LValueNumberT.h"

class LValueDouble : public LValueNumberT<double> {
public:
  // Value 0 over -2147483648 .. 2147483647, step 0.1.
  LValueDouble() = default;
  LValueDouble(const LValueDouble&) = default;
  LValueDouble& operator=(const LValueDouble&) = default;
  ~LValueDouble() override = default;

  int32_t AttributeType(int32_t attribute) const override;
  bool QueryInt(int32_t& out, int32_t attribute) const override;
  bool QueryDouble(double& out, int32_t attribute) const override;
  void StoreInt(LValueModifyMsg& message, int32_t value) override;
  void StoreDouble(LValueModifyMsg& message, double value) override;
};
