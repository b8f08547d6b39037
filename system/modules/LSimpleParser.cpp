#include "system/modules/LSimpleParser.h"

#include <charconv>
#include <limits>

namespace {

constexpr const char* kIntegerExpected = "Integer value expected!";
constexpr const char* kDecimalExpected = "Decimal digit expected!";
constexpr const char* kExponentSyntax = "Exponent syntax error!";
constexpr const char* kExponentOverflow = "Exponent overflow!";
constexpr const char* kNothingElse = "Nothing else expected!";

// The largest value that may take one more decimal digit without leaving 32 bits (when that
// digit is at most kLastDigitOfMax).
constexpr uint32_t kUnsignedTenth = 429496729u;
constexpr uint32_t kLastDigitOfMax = 5u;

// The whole range of a double that ReadDouble accepts.
constexpr double kReadDoubleLimit = 1e308;
// At most this many exponent digits; one more is an overflow.
constexpr int kMaxExponentDigits = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

LSimpleParser::LSimpleParser(const char* text) { Reset(text); }

void LSimpleParser::Reset(const char* text)
{
  m_error.Clear();
  m_position = text ? text : "";
  m_lineStart = m_position;
  m_line = 0;
}

int32_t LSimpleParser::SetError(const char* message)
{
  if (HasError())
    return 0;
  m_error = XAString<char>::Format("At line %d, col %d: %s", int(m_line), int(GetColumn()), message);
  return 0;
}

CError LSimpleParser::GetError() const
{
  if (!HasError())
    return CError();
  return CError::FromText(m_error, 0);
}

bool LSimpleParser::SkipSpaces()
{
  const char* start = m_position;
  while (*m_position == ' ' || *m_position == '\t')
    ++m_position;
  return m_position != start;
}

int32_t LSimpleParser::ExpectEnd()
{
  if (*m_position == '\0')
    return -1;
  return SetError(kNothingElse);
}

int32_t LSimpleParser::ParseUnsigned(uint32_t& out, uint32_t min, uint32_t max)
{
  const char* start = m_position;
  if (*m_position == '-') {
    if (!IsDigit(m_position[1])) {
      out = 0;
      return SetError(kIntegerExpected);
    }
    // A negative number is below every unsigned bound; it gives 0, not min.
    ++m_position;
    while (IsDigit(*m_position))
      ++m_position;
    out = 0;
    return RangeErrorUnsigned(min, max);
  }
  if (*m_position == '+')
    ++m_position;
  if (!IsDigit(*m_position)) {
    m_position = start;
    out = 0;
    return SetError(kIntegerExpected);
  }
  out = 0;
  while (IsDigit(*m_position)) {
    const uint32_t digit = uint32_t(*m_position - '0');
    if (out > kUnsignedTenth || (out == kUnsignedTenth && digit > kLastDigitOfMax)) {
      // Does not fit 32 bits: the position stays after the last digit read.
      out = max;
      return RangeErrorUnsigned(min, max);
    }
    out = out * 10u + digit;
    ++m_position;
    if (out > max) {
      out = max;
      return RangeErrorUnsigned(min, max);
    }
  }
  if (out >= min)
    return -1;
  out = min;
  return RangeErrorUnsigned(min, max);
}

int32_t LSimpleParser::ParseInt(int32_t& out, int32_t min, int32_t max)
{
  const char* start = m_position;
  bool negative = false;
  if (*m_position == '+' || *m_position == '-') {
    negative = *m_position == '-';
    ++m_position;
  }
  if (!IsDigit(*m_position)) {
    m_position = start;
    out = 0;
    return SetError(kIntegerExpected);
  }
  uint32_t magnitude = 0;
  // A magnitude beyond 32 bits has recorded its range error and counts as the largest one;
  // the bounds below then clamp it.
  const bool magnitudeRead = ParseUnsigned(magnitude, 0u, std::numeric_limits<uint32_t>::max()) != 0;

  // Magnitudes of the negative bounds, in unsigned arithmetic so that the most negative int32
  // has one.
  const bool withinMax = max >= 0 ? (negative || magnitude <= uint32_t(max)) : (negative && magnitude >= 0u - uint32_t(max));
  if (!withinMax) {
    out = max;
    return RangeErrorInt(min, max);
  }
  const bool withinMin = min >= 0 ? ((!negative || magnitude == 0) && magnitude >= uint32_t(min)) : (!negative || magnitude <= 0u - uint32_t(min));
  if (!withinMin) {
    out = min;
    return RangeErrorInt(min, max);
  }
  out = negative ? int32_t(0u - magnitude) : int32_t(magnitude);
  return magnitudeRead ? -1 : 0;
}

int32_t LSimpleParser::ReadInt(int32_t& out)
{
  return ParseInt(out, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

int32_t LSimpleParser::ParseDouble(double& out, double min, double max)
{
  const char* start = m_position;
  out = 0.0;
  bool negative = false;
  if (*m_position == '+' || *m_position == '-') {
    negative = *m_position == '-';
    ++m_position;
  }
  double value = 0.0;
  if (*m_position == '.' && IsDigit(m_position[1])) {
    // No integer part: it is 0.
  } else if (IsDigit(*m_position)) {
    while (IsDigit(*m_position)) {
      value = value * 10.0 + double(*m_position - '0');
      ++m_position;
    }
  } else {
    m_position = start;
    return SetError(kDecimalExpected);
  }
  if (*m_position == '.') {
    ++m_position;
    double weight = 0.1;
    while (IsDigit(*m_position)) {
      value += double(*m_position - '0') * weight;
      weight /= 10.0;
      ++m_position;
    }
  }
  if (negative)
    value = -value;

  if (*m_position == 'e' || *m_position == 'E') {
    ++m_position;
    bool negativeExponent = false;
    if (*m_position == '+' || *m_position == '-') {
      negativeExponent = *m_position == '-';
      ++m_position;
    }
    int exponent = 0;
    int digits = 0;
    while (IsDigit(*m_position)) {
      if (digits == kMaxExponentDigits) {
        m_position = start;
        return SetError(kExponentOverflow);
      }
      exponent = exponent * 10 + (*m_position - '0');
      ++digits;
      ++m_position;
    }
    if (digits == 0) {
      m_position = start;
      return SetError(kExponentSyntax);
    }
    // Repeated scaling: by 1e100 per full hundred, 1e10 per full ten and 10 per unit.
    const double scale[3] = { 1e100, 1e10, 10.0 };
    const int counts[3] = { exponent / 100, (exponent / 10) % 10, exponent % 10 };
    for (int i = 0; i < 3; ++i) {
      for (int n = 0; n < counts[i]; ++n)
        value = negativeExponent ? value / scale[i] : value * scale[i];
    }
  }

  // A value that is not a number compares neither below nor above; treat it as below min.
  if (value < min || value != value) {
    out = min;
    return RangeErrorDouble(min, max);
  }
  if (value > max) {
    out = max;
    return RangeErrorDouble(min, max);
  }
  out = value;
  return -1;
}

int32_t LSimpleParser::ReadDouble(double& out) { return ParseDouble(out, -kReadDoubleLimit, kReadDoubleLimit); }

int32_t LSimpleParser::ReadFloatInRange(float& out, float min, float max)
{
  double value = 0.0;
  const int32_t result = ParseDouble(value, double(min), double(max));
  out = float(value);
  return result;
}

int32_t LSimpleParser::RangeErrorUnsigned(uint32_t min, uint32_t max)
{
  char low[16] = {};
  char high[16] = {};
  std::to_chars(low, low + sizeof(low) - 1, min);
  std::to_chars(high, high + sizeof(high) - 1, max);
  const XAString<char> message = XAString<char>::Format("Value not in range [%s, %s]!", low, high);
  return SetError(message.CStr());
}

int32_t LSimpleParser::RangeErrorInt(int32_t min, int32_t max)
{
  const XAString<char> message = XAString<char>::Format("Value not in range [%d, %d]!", int(min), int(max));
  return SetError(message.CStr());
}

int32_t LSimpleParser::RangeErrorDouble(double min, double max)
{
  const XAString<char> message = XAString<char>::Format("Value not in range [%^u, %^u]!", min, max);
  return SetError(message.CStr());
}
