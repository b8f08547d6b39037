/*
 * Checks small helpers for memory blocks, string duplication, approximate comparison of doubles
 * and questions about the operating system. The memory functions take source, length and
 * destination in that order, unlike memcpy, and ignore null pointers and lengths that are not
 * positive.
 */
#include "system/modules/SysUtilities.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace {

TEST(SysUtilities, MemoryPrimitivesTakeSourceLengthDestinationAndTolerateOverlap)
{
  char buffer[] = "abcdefgh";
  // The first five characters land at index 2, giving ab, abcde, h. A plain ascending loop would
  // read bytes it had just overwritten.
  mem_copy(buffer, 5, buffer + 2); // forward overlap
  EXPECT_STREQ(buffer, "ababcdeh");
  mem_copy(buffer + 2, 5, buffer); // backward overlap
  EXPECT_STREQ(buffer, "abcdedeh");
  mem_copy(nullptr, 3, buffer);
  mem_copy(buffer, 0, buffer + 1);
  mem_copy(buffer, -4, buffer + 1);
  EXPECT_STREQ(buffer, "abcdedeh");

  mem_fill('x', 3, buffer + 1);
  EXPECT_STREQ(buffer, "axxxedeh");
  mem_fill('y', 0, buffer);
  mem_fill('y', 2, nullptr);
  EXPECT_STREQ(buffer, "axxxedeh");

  const char a[] = "same1";
  const char b[] = "same2";
  // Equality is reported as -1 and difference as 0; a length of zero or less counts as equal.
  EXPECT_EQ(mem_equal(a, 0, b), -1);
  EXPECT_EQ(mem_equal(a, -1, b), -1);
  EXPECT_EQ(mem_equal(a, 4, b), -1);
  EXPECT_EQ(mem_equal(a, 5, b), 0); // they differ in the last byte
}

TEST(SysUtilities, StrDupAllocatesWholeWords)
{
  struct Case {
    const char* text;
    std::int32_t bytes;
  };
  // The size includes the terminator and is rounded up to a multiple of 4: seven characters need 8
  // bytes, eight need 9 and get 12.
  for (const Case& c : { Case { "", 4 }, Case { "abc", 4 }, Case { "abcd", 8 }, Case { "abcdefg", 8 }, Case { "abcdefgh", 12 } }) {
    EXPECT_EQ(str_dup_bytes(std::int32_t(std::strlen(c.text))), c.bytes) << c.text;
    char* copy = str_dup(c.text);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, c.text);
    EXPECT_NE(copy, c.text);
    // The copy belongs to the caller and is released with free.
    std::free(copy);
  }
  EXPECT_EQ(str_dup(nullptr), nullptr);
}

TEST(SysUtilities, DoubleNearlyEqualUsesARelativeToleranceWithAFloor)
{
  struct Case {
    double a;
    double b;
    bool equal;
  };
  // At 1e6 a difference of 0.5 passes and 2 does not, in either argument order. Against 0 a
  // relative tolerance would vanish, so the floor decides, between 1e-31 and 1e-29.
  const Case cases[] = {
    { 1e6, 1e6 + 0.5, true },
    { 1e6, 1e6 + 2, false },
    { 1e6 + 2, 1e6, false },
    { 0, 1e-31, true },
    { 0, 1e-29, false },
    { -1e6, -1e6 - 0.5, true },
    { 1.0, -1.0, false },
    { 0, 0, true },
  };
  for (const Case& c : cases)
    EXPECT_EQ(double_nearly_equal(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST(SysUtilities, OperatingSystemQuestions)
{
  struct Case {
    std::uint32_t versionWord;
    std::int32_t versionClass;
  };
  // The low byte holds the major version, the next one the minor version, and the top bit marks
  // the other family.
  const Case cases[] = {
    { 0x0A280105u, 4 }, // NT 5.1
    { 0x05650004u, 3 }, // NT 4.0
    { 0xC0000A04u, 2 }, // the other family, 4.10
    { 0x80000003u, 1 }, // the other family, 3.x
  };
  for (const Case& c : cases)
    EXPECT_EQ(windows_version_class(c.versionWord), c.versionClass) << std::hex << c.versionWord;
  EXPECT_EQ(GetWindowsVersionClass(), 4);
  EXPECT_EQ(GetWindowsVersionClass(), 4);
  EXPECT_EQ(GetConsoleWindowHandle(), nullptr);
}

} // namespace
