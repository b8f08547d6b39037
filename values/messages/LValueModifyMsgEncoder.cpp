/*
 * Turns each typed call into one LValueModifyMsg that lives on the stack for the length of the
 * call. A method fills the payload that its kind needs, hands the message to the virtual Transmit
 * and reads the answer out of the same object, so receivers have to write their results into the
 * message before Transmit returns. Nothing is kept between calls.
 */
#include "values/messages/LValueModifyMsgEncoder.h"

#include <cmath>
#include <limits>

#include "values/messages/LValueModifyMsg.h"

namespace {

// Truncation toward zero that stays defined for every double: out-of-range values saturate and
// NaN gives 0 (a plain conversion of those is undefined).
int32_t TruncateToInt(double value)
{
  // NaN fails both comparisons below, so without this test it would reach the cast.
  if (std::isnan(value))
    return 0;
  // Compared as doubles, which hold both int32_t limits exactly: 2147483647.5 stops here and gives
  // 2147483647.
  if (value >= double(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= double(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

LValueMsgResult ResultOf(const LValueModifyMsg& message) { return LValueMsgResult { message.m_error, message.m_errorPosition }; }

} // namespace

LValueHandler* LValueModifyMsgEncoder::QueryHandler()
{
  LValueModifyMsg message(VALUE_MODIFY_QUERY, 0, 0);
  Transmit(message);
  return message.m_result;
}

LValueMsgResult LValueModifyMsgEncoder::SetBool(uint32_t flags, bool value, int32_t attribute)
{
  LValueModifyMsg message(VALUE_MODIFY_SET_BOOL, attribute, flags);
  // Both numeric payloads are filled, so a receiver can read either one.
  message.m_intValue = value ? 1 : 0;
  message.m_doubleValue = value ? 1.0 : 0.0;
  Transmit(message);
  return ResultOf(message);
}

LValueMsgResult LValueModifyMsgEncoder::SetInt(uint32_t flags, int32_t value, int32_t attribute)
{
  LValueModifyMsg message(VALUE_MODIFY_SET_INT, attribute, flags);
  message.m_intValue = value;
  message.m_doubleValue = value;
  Transmit(message);
  return ResultOf(message);
}

LValueMsgResult LValueModifyMsgEncoder::SetDouble(uint32_t flags, double value, int32_t attribute)
{
  LValueModifyMsg message(VALUE_MODIFY_SET_DOUBLE, attribute, flags);
  message.m_doubleValue = value;
  // 2.9 gives 2, -2.9 gives -2 and 1e10 gives 2147483647, while the double payload keeps the exact
  // value.
  message.m_intValue = TruncateToInt(value);
  Transmit(message);
  return ResultOf(message);
}

LValueMsgResult LValueModifyMsgEncoder::SetText(uint32_t flags, const XAString<char>& text, int32_t attribute)
{
  LValueModifyMsg message(VALUE_MODIFY_SET_TEXT, attribute, flags);
  message.m_text = text;
  Transmit(message);
  return ResultOf(message);
}

LValueMsgResult LValueModifyMsgEncoder::SetTextSz(uint32_t flags, const char* text, int32_t attribute) { return SetText(flags, XAString<char>(text), attribute); }

LValueMsgResult LValueModifyMsgEncoder::Step(uint32_t flags, int32_t& auxiliary, int32_t& count, int32_t attribute)
{
  LValueModifyMsg message(VALUE_MODIFY_STEP, attribute, flags);
  message.m_stepAuxiliary = auxiliary;
  message.m_stepCount = count;
  Transmit(message);
  // Copied back whether or not an error was recorded, so after a failed step the caller's words
  // hold whatever the receivers left in the message.
  auxiliary = message.m_stepAuxiliary;
  count = message.m_stepCount;
  return ResultOf(message);
}

LValueMsgResult LValueModifyMsgEncoder::StepToNext(uint32_t flags, int32_t attribute)
{
  LValueModifyMsg message(VALUE_MODIFY_NEXT, attribute, flags);
  Transmit(message);
  return ResultOf(message);
}

LValueMsgResult LValueModifyMsgEncoder::ResetToDefault(uint32_t flags, int32_t attribute)
{
  LValueModifyMsg message(VALUE_MODIFY_RESET, attribute, flags);
  Transmit(message);
  return ResultOf(message);
}
