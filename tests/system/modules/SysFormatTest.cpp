/*
 * Checks the printf-like formatter by the text each conversion letter yields, through XAString's
 * Format and through the functions that write to a plain buffer. Arguments follow the letter's
 * order: the value first, then width, decimals or length as the conversion and its modifiers
 * require. Output stops at 255 characters in total, which the last test approaches from a full, a
 * nearly full and an overlong buffer.
 */
#include "system/modules/SysFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "system/defines/XAString.h"

namespace {

using S = XAString<char>;

// Taking the length from the string object lets a wrong Length() fail the comparison too.
std::string Str(const S& s) { return std::string(s.CStr(), std::size_t(s.Length())); }

const std::string kMark(1, char(kSysFormatCutMark));

} // namespace

TEST(SysFormat, IntegerConversions)
{
  struct Case {
    std::string got;
    std::string want;
  };
  // The i conversion takes value and width, and its zeros go in front of the finished number, sign
  // included: -12 at width 5 becomes 00-12. The digit count of p is held between 1 and 8, so 0
  // still prints C and 12 prints eight digits. The x conversion writes a character by the low byte
  // of its code: 0x142 becomes 0x42, B.
  const Case cases[] = {
    { Str(S::Format("%d", INT_MIN)), "-2147483648" },
    { Str(S::Format("%d|%D", 42, -7)), "42|-7" },
    { Str(S::Format("%k", 1234567)), "1,234,567" },
    { Str(S::Format("%k", -999)), "-999" },
    { Str(S::Format("%k", -1234567)), "-1,234,567" },
    { Str(S::Format("%K", INT_MIN)), "-2,147,483,648" },
    { Str(S::Format("%k", 0)), "0" },
    { Str(S::Format("%0i", 7, 4)), "0007" },
    { Str(S::Format("%i", 123, 2)), "23" },
    { Str(S::Format("[%i]", 5, 3)), "[  5]" },
    { Str(S::Format("%0i", -12, 5)), "00-12" },
    { Str(S::Format("[%i]", 5, 0)), "[]" },
    { Str(S::Format("%h", 255)), "000000FF" },
    { Str(S::Format("%H", -1)), "FFFFFFFF" },
    { Str(S::Format("%p", 255, 12)), "000000FF" },
    { Str(S::Format("%p", 0xABC, 0)), "C" },
    { Str(S::Format("%p", 0xABC, 2)), "BC" },
    { Str(S::Format("%x%X", 65, 0x142)), "AB" },
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want);
}

TEST(SysFormat, FloatingPointConversions)
{
  struct Case {
    std::string got;
    std::string want;
  };
  // A dot adds one more argument, the length for f and u or the decimals for e, and 0 there means
  // the default. For 1234.5678 a length of 7 leaves two decimals after four digits and the point,
  // 1234.57. The blanks that the number writers put in front do not appear here.
  const Case cases[] = {
    { Str(S::Format("%f", 3.14159, 1, 2)), "3.14" },
    { Str(S::Format("%f", -0.5, 1, 0)), "-1" },
    { Str(S::Format("%f", 12345.6, 3, 1)), "2345.6" },
    { Str(S::Format("%.f", 99.96, 1, 2, 4)), "100" },
    { Str(S::Format("%.f", 99.96, 1, 2, 5)), "99.96" },
    // Single precision unless '^': 2^24 + 1 has no float.
    { Str(S::Format("%f", 16777217.0, 8, 0)), "16777216" },
    { Str(S::Format("%^f", 16777217.0, 8, 0)), "16777217" },
    { Str(S::Format("%.^f", 1234.5678, 0, 9, 7)), "1234.57" },
    { Str(S::Format("%e", 1234.5)), "1.23450E+03" },
    { Str(S::Format("%^e", 1234.5)), "1.23450000000000E+003" },
    { Str(S::Format("%.^e", -1234.5, 2)), "-1.23E+003" },
    { Str(S::Format("%.e", 1234.5, 0)), "1.23450E+03" },
    { Str(S::Format("%u", 0.05)), "0.05" },
    { Str(S::Format("%^u", 2.5)), "2.5" },
    { Str(S::Format("%^u", 2.5e6)), "2500000.0" },
    { Str(S::Format("%u", 2.5e6)), "2.50000E+06" },
    { Str(S::Format("%.^u", 3.14159265, 6)), "3.1416" },
    { Str(S::Format("%.^u", 3.14159265, 0)), "3.14159265" },
    { Str(S::Format("%.^u", 2e11, 6)), "2.00000000000000E+011" },
    { Str(S::Format("%f", 1e300, 1, 1)), "INF" }, // beyond single precision
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want);
}

TEST(SysFormat, TextConversions)
{
  struct Case {
    std::string got;
    std::string want;
  };
  // Padding fields first drop blanks: l the leading ones, r the trailing ones, c both, with an odd
  // blank going to the right. The m conversion only limits the length and neither trims nor pads.
  // With a dot, a cut text gives up its last character for the mark, while one that fits exactly
  // keeps all of it. An unknown letter prints itself without its modifiers.
  const Case cases[] = {
    { Str(S::Format("<%s>", "a b ")), "<a b >" },
    { Str(S::Format("<%n>", "  a b  ")), "<a b>" },
    { Str(S::Format("<%l>", " ab", 4)), "<ab  >" },
    { Str(S::Format("<%l>", "abcdef", 3)), "<abc>" },
    { Str(S::Format("<%.l>", "abcdef", 3)), "<ab" + kMark + ">" },
    { Str(S::Format("<%.l>", "abc", 3)), "<abc>" },
    { Str(S::Format("<%r>", "ab ", 4)), "<  ab>" },
    { Str(S::Format("<%r>", "abcdef", 3)), "<abc>" },
    { Str(S::Format("<%.r>", " abcdef ", 3)), "<ab" + kMark + ">" },
    { Str(S::Format("<%c>", "ab", 5)), "< ab  >" },
    { Str(S::Format("<%c>", " ab ", 6)), "<  ab  >" },
    { Str(S::Format("<%.c>", "abcdef", 4)), "<abc" + kMark + ">" },
    { Str(S::Format("<%m>", " abcdef", 3)), "< ab>" },
    { Str(S::Format("<%m>", "ab", 5)), "<ab>" },
    { Str(S::Format("<%.m>", "abcdef", 3)), "<ab" + kMark + ">" },
    { Str(S::Format("<%.m>", "abc", 3)), "<abc>" },
    { Str(S::Format("%%|%G|%.0^Q")), "%|G|Q" },
    { Str(S::Format("abc%")), "abc" },
    { Str(S::Format("abc%.^")), "abc" },
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want);

  const char* null = nullptr;
  // Null texts count as empty, so only the three padded fields of width 2 contribute, six blanks
  // in all.
  EXPECT_EQ(Str(S::Format("<%s%n%m%l%r%c>", null, null, null, 2, null, 2, null, 2, null, 2)), "<      >");
  EXPECT_TRUE(S::Format(nullptr).IsEmpty());
}

TEST(SysFormat, OutputIsCappedAt255Characters)
{
  std::string long300(300, 'x');
  // The text alone uses up the limit, so nothing of the number appears.
  S s = S::Format("%s%d", long300.c_str(), 12345);
  EXPECT_EQ(s.Length(), kSysFormatMaxChars);
  EXPECT_EQ(Str(S::Format("%l", "ab", 1000)).size(), size_t(kSysFormatMaxChars));

  // Appending to a buffer that already holds 250 characters adds at most 5 more.
  char buffer[kSysFormatBufferSize + 16];
  std::memset(buffer, 'a', 250);
  buffer[250] = 0;
  sys_sprintf("", buffer); // empties the buffer
  EXPECT_STREQ(buffer, "");
  std::memset(buffer, 'a', 250);
  buffer[250] = 0;
  // The appending function takes a va_list, so a variadic wrapper is needed to pass it ordinary
  // arguments.
  auto cat = [&buffer](const char* format, ...) {
    va_list args;
    va_start(args, format);
    sys_vsprintf_cat(format, buffer, args);
    va_end(args);
  };
  cat("%k", 1234567);
  EXPECT_EQ(std::strlen(buffer), 255u);
  // The room ends in the middle of a number: of 1,234,567 the first five characters remain.
  EXPECT_EQ(std::string(buffer + 250), "1,234");
  cat("more");
  EXPECT_EQ(std::strlen(buffer), 255u);

  // With the room used up inside a cut field, the l conversion sets no mark.
  std::memset(buffer, 'a', 253);
  buffer[253] = 0;
  cat("%.l", "abcdef", 3);
  EXPECT_EQ(std::string(buffer + 253), "ab");
  // A text longer than the room before formatting starts gets nothing appended.
  std::memset(buffer, 'a', 260);
  buffer[260] = 0;
  cat("x");
  EXPECT_EQ(std::strlen(buffer), 260u);

  // A null source empties the destination rather than leaving the old text.
  sys_strcpy(nullptr, buffer);
  EXPECT_STREQ(buffer, "");
  sys_strcpy("copy", buffer);
  EXPECT_STREQ(buffer, "copy");
}
