/*
 * Turns each row of the parameter table into a value handler that owns its current value and
 * range. The record operations fetch handlers by row index to push or read fields, so handler
 * order must match table order.
 */
#include "beamscape/params/LBeamscapeParamHandlers.h"

#include "values/values/LValueDoubleFmt1.h"
#include "values/values/LValueHandlerT.h"
#include "values/values/LValueInt.h"
#include "values/values/LValueString.h"

namespace {

// Every parameter lets its value type derive the fine step from the step.
constexpr double kFineStepFromStep = 0.0;
// No parameter limits its significant digits.
constexpr int kSignificantDigits = 0;

std::unique_ptr<LValueHandler> MakeHandler(const LBeamscapeParamRow& row)
{
  switch (row.kind) {
  // A Bool row is held as an integer too: the record sends 1 or 0 and reads back any nonzero value
  // as true.
  case BeamscapeParamKind::Bool:
  case BeamscapeParamKind::Int:
    return std::make_unique<LValueHandlerT<LValueInt>>(
      LValueInt(int(row.defaultValue), int(row.min), int(row.max), row.step, kFineStepFromStep, false, true));
  case BeamscapeParamKind::Double:
    return std::make_unique<LValueHandlerT<LValueDoubleFmt1>>(
      LValueDoubleFmt1(row.defaultValue, row.min, row.max, row.step, kFineStepFromStep, row.intDigits, row.decimals, kSignificantDigits));
  case BeamscapeParamKind::Text:
    // For text, max carries the length limit; the numeric default is ignored.
    return std::make_unique<LValueHandlerT<LValueString>>(LValueString("", int(row.max), false, true));
  }
  return nullptr;
}

} // namespace

LBeamscapeParamHandlers::LBeamscapeParamHandlers()
{
  for (int i = 0; i < kBeamscapeParamCount; ++i)
    m_handlers[i] = MakeHandler(BeamscapeParamRows[i]);
}

LBeamscapeParamHandlers::~LBeamscapeParamHandlers()
{
  for (int i = kBeamscapeParamCount - 1; i >= 0; --i)
    m_handlers[i].reset();
}

LValueHandler* LBeamscapeParamHandlers::Get(int index) const
{
  // Indices are row numbers minus one, so row 132 is index 131 and 132 gives null.
  if (index < 0 || index >= kBeamscapeParamCount)
    return nullptr;
  return m_handlers[index].get();
}
