#include "system/defines/StrFunctions.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/NativeNames.h"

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

TEST(StrFunctions, CaseFoldingKnowsTheLettersOfWindows1252AndLeavesCarriedLettersAlone)
{
  EXPECT_TRUE(str_equal_nocase("Abc", "aBC"));
  EXPECT_TRUE(str_equal_nocase("\xE4", "\xC4")); // ä, Ä
  EXPECT_TRUE(str_equal_nocase("gr\xFCn", "GR\xDCN")); // ü, Ü
  EXPECT_FALSE(str_equal_nocase("abc", "abd"));
  EXPECT_EQ(str_upper_table[0xE4], 0xC4);
  EXPECT_EQ(str_upper_table[0x9A], 0x8A); // š, Š
  EXPECT_EQ(str_upper_table[0xFF], 0x9F); // ÿ, Ÿ
  EXPECT_EQ(str_upper_table[0xF7], 0xF7); // ÷ is no letter
  EXPECT_EQ(str_upper_table[0xDF], 0xDF); // ß has no capital
  EXPECT_EQ(str_lower_table[0x8C], 0x9C); // Œ, œ
  EXPECT_EQ(str_lower_table['Q'], 'q');
  // The bytes of carried letters fold to themselves, and nothing folds onto them.
  for (int c : { 0x81, 0x8D, 0x8F, 0x90, 0x9D }) {
    EXPECT_EQ(str_upper_table[c], c) << c;
    EXPECT_EQ(str_lower_table[c], c) << c;
  }
  // Folding twice changes nothing, every pair maps back, and no two letters fold together.
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(str_upper_table[str_upper_table[c]], str_upper_table[c]) << c;
    if (str_upper_table[c] != c) {
      EXPECT_EQ(str_lower_table[str_upper_table[c]], c) << c;
    }
    for (int d = c + 1; d < 256; ++d)
      if (str_upper_table[c] == str_upper_table[d]) {
        EXPECT_TRUE(str_lower_table[str_upper_table[c]] == c || str_lower_table[str_upper_table[c]] == d) << c << " " << d;
      }
  }
}

// Names that differ in a letter never compare equal, in any of the comparisons: not a letter the
// DSP character set lacks with a blank or another such letter, nor a carried letter (mark 0x81,
// then digits) with š and the same digits.
TEST(StrFunctions, NamesThatDifferInALetterNeverCompareEqual)
{
  const std::string carried = cp1252_from_utf8("ш");
  const std::string carriedAsS = "\x9A" + carried.substr(1);
  struct Case {
    std::string a;
    std::string b;
    bool equalIgnoringCase;
  };
  const Case cases[] = {
    { "\x8Akoda", "\x8Ckoda", false },   // Škoda, Œkoda
    { "\x8Akoda", " koda", false },       // Škoda and a blank
    { "gala\x96" "1", "gala 1", false },   // en dash and a blank
    { "gala\x96" "1", "gala\x97" "1", false }, // en and em dash
    { carried + "n", carriedAsS + "n", false },
    { "\x84", "\x8E", false },           // „ and Ž
    { "\x8Akoda", "\x9AKODA", true },     // Škoda, šKODA
    { "\x8Cuvre", "\x9CUVRE", true },     // Œuvre, œUVRE
    { "caf\xE9", "CAF\xC9", true },       // café, CAFÉ
    { carried + "x", carried + "X", true },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(str_equal_nocase(c.a.c_str(), c.b.c_str()), c.equalIgnoringCase);
    EXPECT_EQ(str_compare_nocase(c.a.c_str(), c.b.c_str()) == 0, c.equalIgnoringCase);
    EXPECT_EQ(str_compare_natural(c.a.c_str(), c.b.c_str()) == 0, c.equalIgnoringCase);
    EXPECT_EQ(str_compare_natural(c.a.c_str(), c.b.c_str()), -str_compare_natural(c.b.c_str(), c.a.c_str()));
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
