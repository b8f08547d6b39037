/*
 * Checks the writers that turn integers, floating-point values, clock times and timecodes into
 * text, along with Julian day arithmetic and the time zone offset. Tables of inputs and expected
 * texts run through caller-owned buffers, and the float and double writers share their tables so
 * that differences between them stand side by side. The time texts are also fetched through
 * functions that return a pointer to storage of the calling thread, which has a test of its own.
 */
#include "system/modules/NumberText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "platform/base/TimeZone.h"

namespace {

// For an all-blank text find_first_not_of returns npos, which substr would reject with an
// exception; limiting it to the size gives an empty string.
std::string Trimmed(const char* text)
{
  std::string s(text);
  return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

} // namespace

TEST(NumberText, IntRightAndHex)
{
  struct Case {
    int value;
    int width;
    const char* text;
  };
  // The width counts characters: 12345 in a field of 3 keeps its low digits, 345. INT_MIN matters
  // because its magnitude, 2147483648, does not fit an int, so plain negation would overflow.
  const Case cases[] = {
    { 5, 3, "  5" },
    { -5, 3, " -5" },
    { 12345, 3, "345" },
    { -12, 2, "12" }, // digits that fill the field leave no room for the sign
    { 0, 1, "0" },
    { 7, 0, "" },
    { INT_MIN, 11, "-2147483648" },
    { INT_MIN, 12, " -2147483648" },
    { INT_MAX, 10, "2147483647" },
  };
  char buffer[64];
  for (const Case& c : cases) {
    // Refilling makes a missing terminator or an unwritten position show up instead of being
    // hidden by the previous case.
    std::memset(buffer, 'x', sizeof buffer);
    fmt_int_right(buffer, c.value, c.width);
    EXPECT_STREQ(buffer, c.text) << c.value << " width " << c.width;
  }

  fmt_hex(buffer, 0x1234ABCD, 4);
  EXPECT_STREQ(buffer, "ABCD");
  fmt_hex(buffer, 255, 8);
  EXPECT_STREQ(buffer, "000000FF");
  fmt_hex(buffer, -1, 10); // the sign spreads into the digits beyond the eighth
  EXPECT_STREQ(buffer, "FFFFFFFFFF");
  fmt_hex(buffer, 0x10, 0);
  EXPECT_STREQ(buffer, "");
}

TEST(NumberText, FixedNotation)
{
  struct Case {
    double x;
    int width;
    int decimals;
    // Zero sets no limit; otherwise decimals give way until sign, digits and point fit.
    int length;
    const char* text; // leading blanks dropped
  };
  // Halves round away from zero, so -0.25 gives -0.3. For 99.96 a length of 4 leaves one decimal
  // beside two digits and the point; rounding to it gives 100.0, itself too long, so 100 remains.
  // Without a length, 12345.6 at width 3 has four places for its integer part and loses the
  // leading 1.
  const Case cases[] = {
    { 3.14159, 1, 2, 0, "3.14" },
    { -0.5, 1, 0, 0, "-1" },
    { 12345.6, 3, 1, 0, "2345.6" },
    { 99.96, 1, 2, 4, "100" },
    { 99.96, 1, 2, 5, "99.96" },
    { -0.25, 1, 1, 0, "-0.3" },
    { -0.25, 0, 1, 0, "-0.3" },
    { -12.5, 3, 2, 0, "-12.50" },
    { 0.0, 0, 3, 0, "0.000" },
    { 1.005, 1, 0, 0, "1" },
    { -3.75, 2, 5, 5, "-3.75" }, // the length leaves room for two decimals beside the sign
  };
  char buffer[kNumberTextMaxChars];
  for (const Case& c : cases) {
    // One expected text serves both precisions, so a new case must round the same way as a float
    // and as a double.
    fmt_float_fixed(buffer, float(c.x), c.width, c.decimals, c.length);
    EXPECT_EQ(Trimmed(buffer), c.text) << "float " << c.x;
    fmt_double_fixed(buffer, c.x, c.width, c.decimals, c.length);
    EXPECT_EQ(Trimmed(buffer), c.text) << "double " << c.x;
  }
  // The integer part is written into width + 1 characters, blanks in front.
  fmt_float_fixed(buffer, 5.0f, 3, 1, 0);
  EXPECT_STREQ(buffer, "   5.0");
  // The double writer produces more than nine decimals in chunks.
  fmt_double_fixed(buffer, 0.1234567890123, 0, 13, 0);
  EXPECT_STREQ(buffer, "0.1234567890123");
  fmt_double_fixed(buffer, 2.0 / 3.0, 0, 19, 0);
  EXPECT_EQ(std::strncmp(buffer, "0.66666666666666", 16), 0) << buffer;
}

TEST(NumberText, FixedNotationSurvivesExtremeValues)
{
  char buffer[kNumberTextMaxChars];
  const double max = std::numeric_limits<double>::max();
  fmt_double_fixed(buffer, max, 5, 2, 0); // only the lowest width + 1 digits
  // Six places for the integer part, the point and two decimals.
  EXPECT_EQ(std::strlen(buffer), 9u);
  fmt_double_fixed(buffer, -max, 0, 19, 255); // every digit of the integer part, no overflow
  EXPECT_EQ(buffer[0], '-');
  // The sign and the 309 digits of the largest double; the length of 255 leaves no room for
  // decimals.
  EXPECT_EQ(std::strlen(buffer), 310u);
  fmt_float_fixed(buffer, std::numeric_limits<float>::max(), 255, 200, 0);
  EXPECT_LT(std::strlen(buffer), size_t(kNumberTextMaxChars));
  fmt_double_fixed(buffer, std::nan(""), 3, 2, 0);
  EXPECT_STREQ(buffer, "NAN");
  fmt_float_gen(buffer, -std::numeric_limits<float>::infinity());
  EXPECT_STREQ(buffer, "-INF");
}

TEST(NumberText, ExponentNotation)
{
  struct Case {
    double x;
    int decimals;
    const char* floatText;
    const char* doubleText;
  };
  // Zero decimals selects the default, 5 for float and 14 for double, and a blank stands where a
  // minus would. At five decimals 9.999999 carries to 1.00000E+01 in the float writer, while the
  // double writer cuts it to 9.99999.
  const Case cases[] = {
    { 9.999999, 5, " 1.00000E+01", " 9.99999E+000" },
    { 0.0, 0, " 0.00000E+00", " 0.00000000000000E+000" },
    { -1234.5, 3, "-1.234E+03", "-1.234E+003" },
    { 2.5e-7, 0, " 2.50000E-07", " 2.50000000000000E-007" },
    { 1.0, 2, " 1.00E+00", " 1.00E+000" },
  };
  char buffer[kNumberTextMaxChars];
  for (const Case& c : cases) {
    fmt_float_exp(buffer, float(c.x), c.decimals);
    EXPECT_STREQ(buffer, c.floatText) << c.x;
    fmt_double_exp(buffer, c.x, c.decimals);
    EXPECT_STREQ(buffer, c.doubleText) << c.x;
  }
  fmt_double_exp(buffer, 1.5e-310, 2); // a denormal keeps its exponent
  EXPECT_STREQ(buffer, " 1.50E-310");
  fmt_double_exp(buffer, 1e308, 1);
  EXPECT_STREQ(buffer, " 1.0E+308");
}

TEST(NumberText, GeneralNotation)
{
  struct Case {
    double x;
    const char* floatText;
    const char* doubleText;
  };
  // The fixed form keeps at least one decimal. Both writers still use it for 0.001 but not for
  // 0.0001; at the upper end float has changed to an exponent by 2.5e6, double only by 2.5e9.
  const Case cases[] = {
    { 0.0, "0.0", "0.0" },
    { 100.0, "100.0", "100.0" },
    { 1e-3, "0.001", "0.001" },
    { 0.05, "0.05", "0.05" },
    { 1234.5, "1234.5", "1234.5" },
    { 123456.0, "123456.0", "123456.0" },
    { -2.25, "-2.25", "-2.25" },
    { 2.5e6, "2.50000E+06", "2500000.0" },
    { 0.0001, "1.00000E-04", "1.00000000000000E-004" },
    { 2.5e9, "2.50000E+09", "2.50000000000000E+009" },
  };
  char buffer[kNumberTextMaxChars];
  for (const Case& c : cases) {
    fmt_float_gen(buffer, float(c.x));
    EXPECT_EQ(Trimmed(buffer), c.floatText) << c.x;
    fmt_double_gen(buffer, c.x);
    EXPECT_EQ(Trimmed(buffer), c.doubleText) << c.x;
  }
}

TEST(NumberText, DigitsForLength)
{
  int count = 0;
  int decimals = 0;
  float_int_digits(99.96f, 4, &count, &decimals);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(decimals, 1);
  double_int_digits(-0.5, 4, &count, &decimals); // sign, digit, point and one decimal
  EXPECT_EQ(count, 1);
  EXPECT_EQ(decimals, 1);
  // Six digits already exceed the length of 3, so the decimals stop at 0 instead of going
  // negative.
  double_int_digits(123456.0, 3, &count, &decimals);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(decimals, 0);
  // The helpers only add half a unit of the last decimal, away from zero; cutting the digits is
  // left to the caller. With one decimal that half is 0.05.
  EXPECT_FLOAT_EQ(round_float(1.0f, 1), 1.05f);
  EXPECT_FLOAT_EQ(round_float(-1.0f, 1), -1.05f);
  EXPECT_DOUBLE_EQ(round_double(2.0, 2), 2.005);
}

TEST(NumberText, TimeAndTimecodeTexts)
{
  struct Case {
    std::uint32_t hundredths;
    const char* text;
  };
  // 12345600 hundredths are 123456 seconds: 34 hours, then 1056 seconds, which make 17:36.
  const Case hms[] = {
    { 12345600, "34:17:36" },
    { 6000, " 0:01:00" },
    { 0, " 0:00:00" },
    { 36000000, "100:00:00" }, // hours beyond two digits keep all their digits
    { UINT32_MAX, "11930:27:52" },
  };
  char buffer[32];
  for (const Case& c : hms) {
    fmt_hms_cs(buffer, c.hundredths);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_STREQ(time_text_hms(c.hundredths), c.text);
  }
  struct Frames {
    std::int32_t frames;
    const char* text;
  };
  // At 25 frames a second 1524 is 60 * 25 + 24, one minute and 24 frames. A negative count has no
  // time and gives dashes.
  const Frames timecodes[] = {
    { 90000, " 1:00:00,00" },
    { 1524, " 0:01:00,24" },
    { -1, "--:--:--,--" },
    { 25 * 3600 * 99 + 24, "99:00:00,24" },
    { INT32_MAX, "23860:55:45,22" },
  };
  for (const Frames& c : timecodes) {
    fmt_timecode25(buffer, c.frames);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_STREQ(timecode_text(c.frames), c.text);
  }
}

// Regression: the texts used to live in one static buffer that the preview tasks and the
// user-interface thread overwrote under each other.
TEST(NumberText, TimecodeBufferBelongsToTheCallingThread)
{
  const char* mine = timecode_text(1524);
  const char* theirs = nullptr;
  std::thread other([&] { theirs = timecode_text(90000); });
  other.join();
  // Only the addresses are compared: the other thread has ended, so its text must not be read any
  // more.
  EXPECT_NE(mine, theirs);
  EXPECT_STREQ(mine, " 0:01:00,24");
  const char* hms = time_text_hms(6000);
  std::thread another([] { time_text_hms(12345600); });
  another.join();
  EXPECT_STREQ(hms, " 0:01:00");
}

TEST(NumberText, JulianDays)
{
  struct Case {
    int day;
    int month;
    int year;
    std::int32_t julian;
  };
  // There is no year 0, so the last day of year -1 and the first of year 1 have consecutive
  // numbers. Day 1 is the earliest valid date, which leaves 0 free to report an invalid one.
  const Case valid[] = {
    { 1, 1, 2000, 2451545 },
    { 1, 1, 1970, 2440588 },
    { 25, 11, -4714, 1 },
    { 1, 1, 1601, 2305814 },
    { 31, 12, -1, 1721425 },
    { 1, 1, 1, 1721426 },
    { 29, 2, 2000, 2451604 },
  };
  for (const Case& c : valid) {
    EXPECT_EQ(ymd_to_julian(c.day, c.month, c.year), c.julian) << c.year << "-" << c.month << "-" << c.day;
    int d = 0;
    int m = 0;
    int y = 0;
    julian_to_ymd(c.julian, &d, &m, &y);
    EXPECT_EQ(d, c.day);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(y, c.year);
  }
  const Case invalid[] = {
    { 24, 11, -4714, 0 }, { 1, 1, 0, 0 }, { 1, 13, 2000, 0 }, { 0, 1, 2000, 0 }, { 32, 1, 2000, 0 }, { 1, 1, -5000, 0 }, { 1, 1, INT_MAX, 0 },
  };
  for (const Case& c : invalid)
    EXPECT_EQ(ymd_to_julian(c.day, c.month, c.year), 0) << c.year;
  // The days of a month are not checked: 31 February is 3 March.
  EXPECT_EQ(ymd_to_julian(31, 2, 2001), ymd_to_julian(3, 3, 2001));

  // Starting from 1 proves that the zeros come from the call.
  int d = 1;
  int m = 1;
  int y = 1;
  julian_to_ymd(0, &d, &m, &y);
  EXPECT_EQ(d + m + y, 0);
  julian_to_ymd(INT32_MAX, &d, &m, &y); // far future, no overflow
  EXPECT_GT(y, 5000000);

  // The packed form is (year - 1990) * 512 + month * 32 + day, so earlier years turn negative:
  // 1970 gives -20 * 512 + 32 + 1 = -10207.
  EXPECT_EQ(julian_to_packed_date(2440588), -10207);
  EXPECT_EQ(julian_to_packed_date(ymd_to_julian(15, 6, 2024)), (34 << 9) | (6 << 5) | 15);
  EXPECT_EQ(julian_day_1601(), 2305814);
}

TEST(NumberText, TimeZoneOffsetIsCachedFromTheRuntime)
{
  // The initialising call comes first, as the later getter is expected to return the same offset,
  // only as a double.
  std::int32_t offset = tz_offset_init();
  EXPECT_EQ(offset, std::int32_t(runtime_timezone_seconds()));
  EXPECT_EQ(tz_offset_seconds(), double(offset));
}
