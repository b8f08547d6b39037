#include "values/values/ValueFunctions.h"

#include <cmath>
#include <limits>

#include "system/modules/LSimpleParser.h"
#include "values/messages/LValueModifyMsg.h"

int32_t value_truncate_int(double x)
{
  if (std::isnan(x))
    return 0;
  if (x >= double(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (x < double(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return int32_t(x);
}

int32_t value_map_int(int32_t x, int32_t a, int32_t b, int32_t lo, int32_t hi)
{
  if (hi <= lo || b <= a)
    return lo;
  // Distances in unsigned 32 bits: every int32 range fits, and an input outside [a, b] wraps
  // instead of overflowing.
  // Below these the bucket product fits 32 bits.
  constexpr uint32_t kNarrow = 0xFFFF;
  constexpr uint32_t kWholeRange = 0xFFFFFFFFu;
  const uint32_t offset = uint32_t(x) - uint32_t(a);
  const uint32_t source = uint32_t(b) - uint32_t(a);
  const uint32_t target = uint32_t(hi) - uint32_t(lo);
  uint32_t mapped = 0;
  if (source < target) {
    // Buckets would leave b short of hi here (0..10 onto 0..100 would end at 91).
    mapped = uint32_t(uint64_t(offset) * target / source);
  } else if (offset <= kNarrow && target <= kNarrow && source < kWholeRange) {
    mapped = offset * (target + 1) / (source + 1);
  } else {
    mapped = uint32_t(uint64_t(offset) * (uint64_t(target) + 1) / (uint64_t(source) + 1));
  }
  return int32_t(uint32_t(lo) + mapped);
}

int32_t value_map_double_to_int(double x, double a, double b, int32_t lo, int32_t hi)
{
  if (hi <= lo || !(a < b))
    return lo;
  const double mapped = double(lo) + (x - a) * (double(hi) - double(lo)) / (b - a);
  if (std::isnan(mapped))
    return lo;
  return value_truncate_int(mapped);
}

double value_map_int_to_double(int32_t x, int32_t a, int32_t b, double lo, double hi)
{
  if (!(lo < hi) || b <= a)
    return lo;
  return lo + (double(x) - double(a)) * (hi - lo) / (double(b) - double(a));
}

namespace {

// Reads one number with the given reader between blanks and tabs; see parse_msg_int.
template <typename Number, typename Reader> bool ParseMessageNumber(LValueModifyMsg& message, Number& out, Reader read)
{
  // The message keeps the text alive while the parser points into it.
  const XAString<char>& text = message.GetText();
  LSimpleParser parser(text.CStr());
  parser.SkipSpaces();
  int32_t column = parser.GetColumn();
  Number number {};
  bool numberRead = false;
  if (!parser.HasError())
    numberRead = read(parser, number) != 0;
  parser.SkipSpaces();
  if (!parser.HasError())
    column = parser.GetColumn();
  parser.ExpectEnd();
  if (parser.HasError()) {
    if (!(message.m_flags & VALUE_MSG_QUIET)) {
      message.SetError(parser.GetError(), column);
      return false;
    }
    if (!numberRead)
      return false;
  }
  out = number;
  return true;
}

} // namespace

bool parse_msg_int(LValueModifyMsg& message, int32_t& out)
{
  return ParseMessageNumber(message, out, [](LSimpleParser& parser, int32_t& number) { return parser.ReadInt(number); });
}

bool parse_msg_double(LValueModifyMsg& message, double& out)
{
  return ParseMessageNumber(message, out, [](LSimpleParser& parser, double& number) { return parser.ReadDouble(number); });
}
