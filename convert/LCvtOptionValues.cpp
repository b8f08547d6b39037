/*
 * Builds the handlers in one pass over the option table, so a handler's array position is its
 * option number. The row's kind picks the value type, and the row's other fields supply what that
 * type needs.
 */
#include "convert/LCvtOptionValues.h"

#include "values/values/LValueDoubleFmt1.h"
#include "values/values/LValueHandlerT.h"
#include "values/values/LValueInt.h"
#include "values/values/LValueString.h"

namespace {

// Every option lets its value derive the fine step from the step.
constexpr double kFineStepFromStep = 0.0;
// Format mode 0: more integer digits than given take decimal places, too many the exponent form.
constexpr int kFormatMode = 0;

std::unique_ptr<LValueHandler> MakeHandler(const LCvtOptionRow& row)
{
  switch (row.kind) {
  case CvtOptionKind::Flag:
  case CvtOptionKind::Int:
    // Flags are handled as integers from 0 to 1; default and limits are cut to int, while the step
    // stays a double so that a flag's 0.1 survives.
    return std::make_unique<LValueHandlerT<LValueInt>>(
      LValueInt(int(row.defaultValue), int(row.min), int(row.max), row.step, kFineStepFromStep, false, true));
  case CvtOptionKind::Double:
    return std::make_unique<LValueHandlerT<LValueDoubleFmt1>>(
      LValueDoubleFmt1(row.defaultValue, row.min, row.max, row.step, kFineStepFromStep, row.intDigits, row.decimals, kFormatMode));
  case CvtOptionKind::Text:
    return std::make_unique<LValueHandlerT<LValueString>>(LValueString(row.text, kCvtTextMaxLength, false, true));
  }
  // Reached only by a kind outside the enumeration.
  return nullptr;
}

} // namespace

LCvtOptionValues::LCvtOptionValues()
{
  for (int n = 0; n < kCvtOptionCount; ++n)
    m_handlers[n] = MakeHandler(CvtOptionRows[std::size_t(n)]);
}

LCvtOptionValues::~LCvtOptionValues()
{
  for (int n = kCvtOptionCount - 1; n >= 0; --n)
    m_handlers[n].reset();
}

LValueHandler* LCvtOptionValues::Get(int option) const
{
  if (option < 0 || option >= kCvtOptionCount)
    return nullptr;
  // The handler stays owned by this object; callers must not delete it.
  return m_handlers[option].get();
}
