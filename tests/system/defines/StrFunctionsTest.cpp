#include "system/defines/StrFunctions.h"

#include <gtest/gtest.h>

TEST(StrFunctions, NullPointersCountAsEmptyOrSortFirst)
{
  EXPECT_TRUE(str_equal(nullptr, ""));
  EXPECT_TRUE(str_equal("", nullptr));
  EXPECT_FALSE(str_equal(nullptr, "a"));
  EXPECT_TRUE(str_equal_nocase(nullptr, nullptr));
  EXPECT_EQ(str_compare_nocase(nullptr, ""), -1);
  EXPECT_EQ(str_compare_nocase("", nullptr), 1);
  EXPECT_EQ(str_compare_nocase(nullptr, nullptr), 0);
  EXPECT_EQ(str_len(nullptr), 0);
  EXPECT_EQ(wide_len(nullptr), 0);
  EXPECT_EQ(wide_len(u"abc"), 3);
}

TEST(StrFunctions, CaseFoldingKnowsTheAccentedLettersOfTheDspCharacterSet)
{
  EXPECT_TRUE(str_equal_nocase("Abc", "aBC"));
  EXPECT_TRUE(str_equal_nocase("\x84", "\x8E")); // ä, Ä
  EXPECT_TRUE(str_equal_nocase("gr\x81n", "GR\x9AN")); // ü, Ü
  EXPECT_FALSE(str_equal_nocase("abc", "abd"));
  EXPECT_EQ(str_upper_table[0x84], 0x8E);
  EXPECT_EQ(str_upper_table[0xD0], 0xD0); // ð has no capital in the table
  EXPECT_EQ(str_lower_table[0x8E], 0x84);
  EXPECT_EQ(str_lower_table['Q'], 'q');
  // Folding twice changes nothing, and every listed pair maps back.
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(str_upper_table[str_upper_table[c]], str_upper_table[c]) << c;
    if (str_upper_table[c] != c) {
      EXPECT_EQ(str_lower_table[str_upper_table[c]], c) << c;
    }
  }
}

TEST(StrFunctions, CompareNoCaseUsesUnsignedFoldedBytes)
{
  EXPECT_EQ(str_compare_nocase("abc", "ABD"), -1);
  EXPECT_EQ(str_compare_nocase("b", "A"), 1);
  EXPECT_EQ(str_compare_nocase("ab", "AB"), 0);
  EXPECT_EQ(str_compare_nocase("a", "a\xE9"), -1);
  EXPECT_EQ(str_compare_nocase("\xE9", "z"), 1);
}

TEST(StrFunctions, CopyMaxAlwaysTerminates)
{
  char out[8] = "xxxxxxx";
  str_copy_max("abcdef", 3, out);
  EXPECT_STREQ(out, "abc");
  str_copy_max(nullptr, 3, out);
  EXPECT_STREQ(out, "");
  str_copy_max("ab", 5, out);
  EXPECT_STREQ(out, "ab");
  str_copy_max("ab", 5, nullptr); // nothing happens
}

TEST(StrFunctions, UPrefix)
{
  EXPECT_TRUE(str_is_u_prefix("#U_x"));
  EXPECT_TRUE(str_is_u_prefix("#u_"));
  EXPECT_FALSE(str_is_u_prefix("#u"));
  EXPECT_FALSE(str_is_u_prefix(nullptr));
}

TEST(StrFunctions, NaturalOrder)
{
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
    { "file2", "file10", -1 },
    { "a7b", "a007b", -1 },
    { "A10", "a10", 0 },
    { "x9", "x10", -1 },
    { "x10", "y1", -1 },
    { "#u_10", "#u_9", -1 }, // plain order when both carry the prefix
    { "dir\\#u_b10", "dir\\#u_b9", -1 },
    { "dir/#u_b10", "dir/#u_b9", -1 },
    { "dir\\b10", "dir\\b9", 1 },
    { "", "a", -1 },
    { nullptr, "", -1 },
    { "a", nullptr, 1 },
    { "Show 4294967296", "Show 1", -1 }, // values wrap at 32 bits
    { "track 01 end", "track 1 end", 1 },
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str_compare_natural(c.a, c.b), c.expected) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
    EXPECT_EQ(str_compare_natural(c.b, c.a), -c.expected) << (c.b ? c.b : "null") << " vs " << (c.a ? c.a : "null");
  }
  EXPECT_TRUE(str_less_natural("file2", "file10"));
  EXPECT_FALSE(str_less_natural("a10", "A10"));
}
