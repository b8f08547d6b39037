#pragma once
// LValueDummy: the empty value of the dummy handler, which stands in for every handler reference
// that has not found its handler. Every attribute is an integer that cannot be read, so every read
// fails (controls show empty text and stay enabled) and every store does nothing.

#include <cstdint>

#include "values/values/LValue.h"

class LValueDummy : public LValue {
public:
  int32_t AttributeType(int32_t attribute) const override;
  bool QueryInt(int32_t& out, int32_t attribute) const override;
};
