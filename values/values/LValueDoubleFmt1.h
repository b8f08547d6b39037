#pragma once
// LValueDoubleFmt1: a double value that carries its display format: the integer width, decimals
// and length with which its texts are written (LValue::FormatNumber).

#include <cstdint>

#include "values/values/LValueDouble.h"

class LValueDoubleFmt1 : public LValueDouble {
public:
  // Value 0 over -2147483648 .. 2147483647, step 0.1, shown with width 1 and 4 decimals.
  LValueDoubleFmt1();
  LValueDoubleFmt1(double value, double min, double max, double step, double fineStep, int intWidth, int decimals, int length);
  LValueDoubleFmt1(const LValueDoubleFmt1&) = default;
  LValueDoubleFmt1& operator=(const LValueDoubleFmt1&) = default;
  ~LValueDoubleFmt1() override = default;

  // LValueDouble::Init without marking changes and enabled, then the display numbers.
  virtual void InitFmt(double value, double min, double max, double step, double fineStep, int32_t intWidth, int32_t decimals, int32_t length);

  // Every attribute's text is its formatted number; true also when the attribute has no
  // double form (the text is then empty).
  bool QueryText(XAString<char>& out, int32_t attribute) const override;

  int32_t IntWidth() const { return m_intWidth; }
  int32_t Decimals() const { return m_decimals; }
  int32_t Length() const { return m_length; }

private:
  int32_t m_intWidth { 1 };
  int32_t m_decimals { 4 };
  int32_t m_length { 0 };
};
