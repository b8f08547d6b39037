/*
 * Checks a number parser that walks through a text, keeping a column and the first error it met.
 * Calls that read or expect something return -1 on success and 0 on failure, and a failed read
 * still writes its output, either zero or the bound that was violated. The tables therefore check
 * result, value, column and message together. Text left after a number is no error until ExpectEnd
 * is called.
 */
#include "system/modules/LSimpleParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

std::string Str(const XAString<char>& s) { return std::string(s.CStr(), std::size_t(s.Length())); }

std::string ErrorOf(const LSimpleParser& parser) { return Str(parser.GetError().GetErrorText()); }

// Rebuilds the position prefix the parser puts before a message. Columns count from 0, and the
// line is 0 for these one-line texts.
std::string At(int column, const std::string& message) { return "At line 0, col " + std::to_string(column) + ": " + message; }

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

} // namespace

TEST(LSimpleParser, TypicalUseReadsNumberBetweenBlanksAndRefusesTrailingText)
{
  LSimpleParser parser("  42");
  // The result tells whether anything was skipped: two blanks on the first call, none on the
  // second.
  EXPECT_TRUE(parser.SkipSpaces());
  EXPECT_FALSE(parser.SkipSpaces());
  int32_t value = 0;
  EXPECT_EQ(parser.ReadInt(value), -1);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(parser.ExpectEnd(), -1);
  EXPECT_FALSE(parser.HasError());
  EXPECT_EQ(parser.GetError().State(), ErrorState::None);

  parser.Reset("42x");
  EXPECT_EQ(parser.ReadInt(value), -1);
  // The number ends before the x, so the error is reported at column 2.
  EXPECT_EQ(parser.ExpectEnd(), 0);
  ASSERT_TRUE(parser.HasError());
  const CError error = parser.GetError();
  EXPECT_EQ(error.State(), ErrorState::Error);
  EXPECT_EQ(error.Code(), 0);
  EXPECT_EQ(ErrorOf(parser), At(2, "Nothing else expected!"));

  // Reset forgets the error and starts over at column 0.
  parser.Reset(nullptr);
  EXPECT_FALSE(parser.HasError());
  // A null text acts as an empty one, so the end is reached at once.
  EXPECT_EQ(parser.ExpectEnd(), -1);
}

TEST(LSimpleParser, FirstErrorWins)
{
  LSimpleParser parser("abc");
  int32_t value = 7;
  EXPECT_EQ(parser.ReadInt(value), 0);
  // The failed read overwrites the 7 with 0, so a caller that wants a default must set it after
  // the call.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(ErrorOf(parser), At(0, "Integer value expected!"));
  EXPECT_EQ(parser.ExpectEnd(), 0);
  // SetError returns 0 even when its message is dropped in favour of the earlier one.
  EXPECT_EQ(parser.SetError("later"), 0);
  EXPECT_EQ(ErrorOf(parser), At(0, "Integer value expected!"));
}

TEST(LSimpleParser, ParseIntBoundsAndErrors)
{
  struct Case {
    const char* text;
    int32_t min;
    int32_t max;
    int32_t expected;
    int32_t result;
    int column; // of the parser after the call
    std::string error; // empty when none
  };
  const std::string full = "Value not in range [0, 4294967295]!";
  // A number outside the range is clamped to the nearer bound with its digits consumed: 11 in [0,
  // 10] gives 10 at column 2, and 4 in [-10, -5] gives -5. When no digit follows, the column goes
  // back to before the sign, so "+x" ends at 0 and not at 1.
  const Case cases[] = {
    { "17", 0, 100, 17, -1, 2, "" },
    { "+17", 0, 100, 17, -1, 3, "" },
    { "-17", -100, 100, -17, -1, 3, "" },
    { "-5", 0, 10, 0, 0, 2, At(2, "Value not in range [0, 10]!") },
    { "11", 0, 10, 10, 0, 2, At(2, "Value not in range [0, 10]!") },
    { "-0", 0, 10, 0, -1, 2, "" },
    { "-2147483648", kIntMin, kIntMax, kIntMin, -1, 11, "" },
    { "2147483647", kIntMin, kIntMax, kIntMax, -1, 10, "" },
    { "2147483648", kIntMin, kIntMax, kIntMax, 0, 10, At(10, "Value not in range [-2147483648, 2147483647]!") },
    { "-2147483649", kIntMin, kIntMax, kIntMin, 0, 11, At(11, "Value not in range [-2147483648, 2147483647]!") },
    // Eleven digits: the magnitude overflows 32 bits; the unsigned range error is the one kept
    // and the position stays after the ninth digit, the last one that fitted.
    { "99999999999", kIntMin, kIntMax, kIntMax, 0, 9, At(9, full) },
    { "-99999999999", kIntMin, kIntMax, kIntMin, 0, 10, At(10, full) },
    { "-3", -10, -5, -5, 0, 2, At(2, "Value not in range [-10, -5]!") },
    { "-12", -10, -5, -10, 0, 3, At(3, "Value not in range [-10, -5]!") },
    { "4", -10, -5, -5, 0, 1, At(1, "Value not in range [-10, -5]!") },
    { "-", 0, 10, 0, 0, 0, At(0, "Integer value expected!") },
    { "+x", 0, 10, 0, 0, 0, At(0, "Integer value expected!") },
    { "", 0, 10, 0, 0, 0, At(0, "Integer value expected!") },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LSimpleParser parser(c.text);
    // No case expects this number, so a call that fails to write its output is noticed.
    int32_t value = 12345;
    EXPECT_EQ(parser.ParseInt(value, c.min, c.max), c.result);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(parser.GetColumn(), c.column);
    EXPECT_EQ(ErrorOf(parser), c.error);
  }
}

TEST(LSimpleParser, ParseUnsignedBoundsAndErrors)
{
  struct Case {
    const char* text;
    uint32_t min;
    uint32_t max;
    uint32_t expected;
    int32_t result;
    int column;
    std::string error;
  };
  // Two kinds of overflow stop at different columns. For 4294967296 the first nine digits make
  // 429496729 and the tenth would no longer fit 32 bits, so it is not consumed and the column is
  // 9. For 123 with a maximum of 9, the value 12 still fits 32 bits, so the 2 is consumed and the
  // column is 2.
  const Case cases[] = {
    { "4294967295", 0, 4294967295u, 4294967295u, -1, 10, "" },
    { "4294967296", 0, 4294967295u, 4294967295u, 0, 9, At(9, "Value not in range [0, 4294967295]!") },
    // A negative number gives 0, not the minimum, and its digits are consumed.
    { "-3", 1, 9, 0, 0, 2, At(2, "Value not in range [1, 9]!") },
    { "0", 1, 9, 1, 0, 1, At(1, "Value not in range [1, 9]!") },
    // Above the maximum: the position stays after the digit that crossed it.
    { "123", 0, 9, 9, 0, 2, At(2, "Value not in range [0, 9]!") },
    { "+7", 1, 9, 7, -1, 2, "" },
    { "-x", 1, 9, 0, 0, 0, At(0, "Integer value expected!") },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LSimpleParser parser(c.text);
    uint32_t value = 12345;
    EXPECT_EQ(parser.ParseUnsigned(value, c.min, c.max), c.result);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(parser.GetColumn(), c.column);
    EXPECT_EQ(ErrorOf(parser), c.error);
  }
}

TEST(LSimpleParser, ParseDoubleForms)
{
  struct Case {
    const char* text;
    double expected;
    int32_t result;
    int column;
    const char* error; // the message without its position prefix; null when none
  };
  // Syntax and exponent errors give 0.0 and return to column 0, even when a valid mantissa came
  // first, as in "1.5e". A complete number simply ends at the first character that cannot continue
  // it: "1E+2x" stops at column 4 without an error.
  const Case cases[] = {
    { ".5e-1", 0.05, -1, 5, nullptr },
    { "-2.25", -2.25, -1, 5, nullptr },
    { "+3.", 3.0, -1, 3, nullptr },
    { "1E+2x", 100.0, -1, 4, nullptr },
    { "12e10", 12e10, -1, 5, nullptr },
    { "7e-123", 7e-123, -1, 6, nullptr },
    { "1.5e", 0.0, 0, 0, "Exponent syntax error!" },
    { "1.5e+", 0.0, 0, 0, "Exponent syntax error!" },
    { "1e1000", 0.0, 0, 0, "Exponent overflow!" },
    { ".", 0.0, 0, 0, "Decimal digit expected!" },
    { "-x", 0.0, 0, 0, "Decimal digit expected!" },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LSimpleParser parser(c.text);
    double value = 99.0;
    EXPECT_EQ(parser.ReadDouble(value), c.result);
    // The tolerance is relative, so it shrinks to zero for the failing cases, which must give
    // exactly 0.0.
    EXPECT_NEAR(value, c.expected, std::abs(c.expected) * 1e-15);
    EXPECT_EQ(parser.GetColumn(), c.column);
    // The prefix can be fixed at column 0 because the failing cases in this table all go back to
    // the start.
    EXPECT_EQ(ErrorOf(parser), c.error ? At(0, c.error) : "");
  }
}

TEST(LSimpleParser, DoubleRangeErrorsClampToTheViolatedBound)
{
  LSimpleParser parser("200");
  float value = 0.0f;
  // Unlike a syntax error, a range error leaves the digits consumed: 200 is read to column 3 and
  // then clamped to 120.
  EXPECT_EQ(parser.ReadFloatInRange(value, 0.01f, 120.0f), 0);
  EXPECT_EQ(value, 120.0f);
  // The lower bound is widened from float as the parser's own is; 0.01f is not exactly 0.01, so a
  // plain double literal could produce a different text.
  const XAString<char> message = XAString<char>::Format("Value not in range [%^u, %^u]!", double(0.01f), 120.0);
  EXPECT_EQ(ErrorOf(parser), At(3, Str(message)));

  parser.Reset("-1e308e");
  double below = 0.0;
  // The value lies below the minimum and becomes 0.0. The exponent is complete after 308, so the
  // second e stays unread and the column is 6.
  EXPECT_EQ(parser.ParseDouble(below, 0.0, 1.0), 0);
  EXPECT_EQ(below, 0.0);
  EXPECT_EQ(parser.GetColumn(), 6);

  // A mantissa too long for a double is infinite and clamps to the maximum.
  const std::string huge(400, '9');
  parser.Reset(huge.c_str());
  double high = 0.0;
  // No bounds are passed, yet ReadDouble still has an upper limit of 1e308 and reports a failure
  // above it.
  EXPECT_EQ(parser.ReadDouble(high), 0);
  EXPECT_EQ(high, 1e308);
}
