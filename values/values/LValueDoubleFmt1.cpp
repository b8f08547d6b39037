/*
 * Keeps three display numbers beside a double value and writes its texts with them through
 * FormatNumber.
 */
#include "values/values/LValueDoubleFmt1.h"

namespace {

constexpr double kDefaultMin = -2147483648.0;
constexpr double kDefaultMax = 2147483647.0;
constexpr double kDefaultStep = 0.1;
constexpr int32_t kDefaultIntWidth = 1;
constexpr int32_t kDefaultDecimals = 4;

} // namespace

// The class name in the call fixes which InitFmt runs, as construction cannot reach a subclass
// override.
LValueDoubleFmt1::LValueDoubleFmt1() { LValueDoubleFmt1::InitFmt(0.0, kDefaultMin, kDefaultMax, kDefaultStep, 0.0, kDefaultIntWidth, kDefaultDecimals, 0); }

LValueDoubleFmt1::LValueDoubleFmt1(double value, double min, double max, double step, double fineStep, int intWidth, int decimals, int length)
{
  LValueDoubleFmt1::InitFmt(value, min, max, step, fineStep, intWidth, decimals, length);
}

void LValueDoubleFmt1::InitFmt(double value, double min, double max, double step, double fineStep, int32_t intWidth, int32_t decimals, int32_t length)
{
  LValueDouble::Init(value, min, max, step, fineStep, false, true);
  m_intWidth = intWidth;
  m_decimals = decimals;
  m_length = length;
}

bool LValueDoubleFmt1::QueryText(XAString<char>& out, int32_t attribute) const
{
  // With the default format 12.5 needs a second integer digit, so it gets width 2 and 3 decimals.
  FormatNumber(out, m_intWidth, m_decimals, m_length, attribute);
  return true;
}
