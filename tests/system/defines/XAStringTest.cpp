/*
 * Exercises the reference-counted string template, mostly with char and once with char16_t.
 * Results are checked in two ways: by the text, read through the stored length, and by the
 * identity of the block behind it, because an operation that has nothing to change is expected to
 * hand back its operand's block instead of a copy. The tests build their own strings and share no
 * state, so they can run in whatever order.
 */
#include "system/defines/XAString.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs/NativeNames.h"

using S = XAString<char>;

namespace {
// Reads by the stored length and not up to the first NUL, so a wrong length or an embedded NUL
// shows in the comparison.
std::string Str(const S& s) { return std::string(s.CStr(), size_t(s.Length())); }
bool SameBlock(const S& a, const S& b) { return a.Block() == b.Block(); }
} // namespace

TEST(XAString, EmptyStringsHaveNoBlockAndANonNullText)
{
  S a;
  S b(static_cast<const char*>(nullptr));
  S c("");
  for (const S* s : { &a, &b, &c }) {
    EXPECT_TRUE(s->Block().IsNull());
    EXPECT_EQ(s->Length(), 0);
    ASSERT_NE(s->CStr(), nullptr);
    EXPECT_STREQ(s->CStr(), "");
  }
  // A null argument counts as empty text: equal to a string without a block, different from "a".
  EXPECT_FALSE(a.NotEqualChars(nullptr));
  EXPECT_TRUE(S("a").NotEqualChars(nullptr));
  EXPECT_FALSE(S("a").NotEqualChars("a"));
}

TEST(XAString, BlockHoldsLengthPlusNulAndCopiesShareIt)
{
  S a("hello");
  EXPECT_EQ(a.Block().Count(), 6);
  EXPECT_EQ(a.CStr()[5], '\0');
  S b(a);
  EXPECT_TRUE(SameBlock(a, b));
  EXPECT_EQ(a.Block().RefCount(), 2);
  S n("abcdef", 3);
  EXPECT_EQ(Str(n), "abc");
  // The count is only an upper limit: five characters are offered, but the copy ends at the NUL
  // after "ab".
  EXPECT_EQ(Str(S("ab\0cd", 5)), "ab");
  EXPECT_TRUE(S("abc", 0).IsEmpty());
}

TEST(XAString, AllocBufferMayHoldNulsAndLengthIsAuthoritative)
{
  S s;
  char* p = s.AllocBuffer(3);
  ASSERT_NE(p, nullptr);
  p[0] = 'a';
  p[1] = '\0';
  p[2] = 'b';
  // The length is 3 as soon as the buffer exists, whatever is written into it, and the NUL behind
  // it at index 3 is not the caller's job.
  EXPECT_EQ(s.Length(), 3);
  EXPECT_EQ(s.CStr()[3], '\0');
  EXPECT_EQ(s.Find("b"), -1); // scans stop at the first NUL
  // Null is also the normal answer for a size of zero, so a caller cannot take it alone as a
  // failure.
  EXPECT_EQ(s.AllocBuffer(0), nullptr);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(XAString, SubRules)
{
  S abc("abc");
  // The second argument is an end index, not a count: (1, 2) gives "b". Both ends are clamped to
  // the text, so (-1, 2) becomes 0 to 2 and gives "ab", while a range covering everything returns
  // the same block.
  EXPECT_TRUE(SameBlock(abc.Sub(-5, 100), abc));
  EXPECT_EQ(Str(abc.Sub(1, 100)), "bc");
  EXPECT_TRUE(abc.Sub(3, 4).IsEmpty());
  EXPECT_TRUE(abc.Sub(2, 2).IsEmpty());
  EXPECT_EQ(Str(abc.Sub(-1, 2)), "ab");
  EXPECT_EQ(Str(abc.Sub(1, 2)), "b");
}

TEST(XAString, FindAndFindNoCase)
{
  S s("abcb");
  EXPECT_EQ(s.Find("b", 0), 1);
  EXPECT_EQ(s.Find("b", 2), 3);
  EXPECT_EQ(s.Find("b", 4), -1);
  // An empty or null pattern is not found anywhere, not even at position 0.
  EXPECT_EQ(s.Find("", 0), -1);
  EXPECT_EQ(s.Find(static_cast<const char*>(nullptr), 0), -1);
  EXPECT_EQ(s.Find("cbx", 0), -1);
  EXPECT_EQ(s.Find("cb", -3), 2);
  EXPECT_EQ(S().Find("a"), -1);
  EXPECT_EQ(S("abc").FindNoCase("B", 0), 1);
  // Case folding reaches beyond ASCII: \xFC and \xDC are the small and capital u umlaut of
  // Windows-1252.
  EXPECT_EQ(S("gr\xFCn").FindNoCase("\xDCN"), 2);
}

// An occurrence is one of whole characters: a carried letter (mark 0x81, then its digits) is
// found whole or not at all, and letters the DSPs lack are letters of their own.
TEST(XAString, FindNoCaseComparesCharacters)
{
  const std::string sha = cp1252_from_utf8("ш");
  const std::string o = cp1252_from_utf8("о");
  // Results are byte offsets. With seven bytes for the first letter, the second starts at 7, which
  // is the position expected in the table below.
  ASSERT_EQ(sha.size(), 7u);
  const std::string show = sha + o + "!";
  struct Case {
    std::string text;
    std::string pattern;
    int at;
  };
  const Case cases[] = {
    { "my \x8Akoda", "\x9AKODA", 3 },          // Škoda, case ignored
    { " koda, \x8Ckoda", "\x8Akoda", -1 },     // neither a blank nor Œ is Š
    { "gala 1", "gala\x96" "1", -1 },
    { show, o, 7 },
    { show, "\x9A" + o.substr(1), -1 },        // š in place of the mark
    { show, sha + "\x81", -1 },                // a lone mark is not the start of the next letter
    { show, o.substr(1), -1 },                  // nor are its digits a letter
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(c.text.c_str()).FindNoCase(c.pattern.c_str()), c.at) << c.pattern;
}

TEST(XAString, PartsAndTokens)
{
  S s("a,b,,c");
  // Three separators make four parts, since the empty one between the doubled commas counts. Token
  // numbers them the same way, from 0.
  EXPECT_EQ(s.CountParts(","), 4);
  EXPECT_EQ(S().CountParts(","), 0);
  EXPECT_EQ(S("abc").CountParts(","), 1);
  EXPECT_EQ(s.CountParts(""), 0);
  EXPECT_EQ(Str(s.Token(0, ",")), "a");
  EXPECT_TRUE(s.Token(2, ",").IsEmpty());
  EXPECT_EQ(Str(s.Token(3, ",")), "c");
  // An index past the end yields the last part, whereas a negative one yields an empty string.
  EXPECT_EQ(Str(s.Token(9, ",")), "c");
  EXPECT_TRUE(S(",a").Token(0, ",").IsEmpty());
  EXPECT_TRUE(S("a,").Token(1, ",").IsEmpty());
  EXPECT_TRUE(s.Token(-1, ",").IsEmpty());
  EXPECT_EQ(Str(S("x::y::z").Token(1, "::")), "y");
}

TEST(XAString, TrimAndPad)
{
  EXPECT_EQ(Str(S("  a b  ").Trim(true, true)), "a b");
  EXPECT_TRUE(S("   ").Trim(true, false).IsEmpty());
  // Only blanks are trimmed; a tab stops the trimming and stays.
  EXPECT_EQ(Str(S("\ta ").Trim(true, true)), "\ta");
  EXPECT_EQ(Str(S(" a ").Trim(false, true)), " a");
  EXPECT_EQ(Str(S("ab").PadRight(5)), "ab   ");
  // The width is exact, so a longer text is cut: 5 adds three blanks to "ab", 1 leaves "a".
  EXPECT_EQ(Str(S("ab").PadRight(1)), "a");
  EXPECT_TRUE(S("ab").PadRight(0).IsEmpty());
  S ab("ab");
  EXPECT_TRUE(SameBlock(ab.PadRight(2), ab));
}

TEST(XAString, Replace)
{
  EXPECT_EQ(Str(S("a b c").Replace(" ", nullptr)), "abc");
  // The scan runs from the left: the first two letters become "b" and the third is left over. From
  // the right it would give "ab".
  EXPECT_EQ(Str(S("aaa").Replace("aa", "b")), "ba");
  EXPECT_EQ(Str(S("one.two.three").Replace(".", "::")), "one::two::three");
  S s("abc");
  EXPECT_TRUE(SameBlock(s.Replace("x", "y"), s));
  EXPECT_TRUE(SameBlock(s.Replace("", "y"), s));
  EXPECT_TRUE(S("aa").Replace("a", "").IsEmpty());
}

TEST(XAString, ToPlainLine)
{
  struct Case {
    const char* in;
    const char* out;
  };
  // A run of line breaks becomes one blank, even with a color code inside it, and a code cut short
  // by the end of the text is dropped too. Without a "c" after it only the "$$" goes, so "$$xy"
  // keeps "xy".
  const Case cases[] = {
    { "x\r\n\r\ny", "x y" },
    { "$$c1Value$$c0!", "Value!" },
    { "100$$", "100" },
    { "$$$", "$" },
    { "a\r$$c1\nb", "a b" },
    { "cost $5", "cost $5" },
    { "$$xy", "xy" },
    { "end$$c", "end" },
    { "line\n", "line " },
  };
  for (const Case& c : cases)
    EXPECT_EQ(Str(S(c.in).ToPlainLine()), c.out) << c.in;
  S plain("nothing to do");
  EXPECT_TRUE(SameBlock(plain.ToPlainLine(), plain));
}

TEST(XAString, ConcatenationSharesEmptyOperands)
{
  S a("ab");
  S b("cd");
  S empty;
  EXPECT_EQ(Str(S::Concat(a, b)), "abcd");
  EXPECT_TRUE(SameBlock(S::Concat(empty, b), b));
  EXPECT_TRUE(SameBlock(S::Concat(a, empty), a));
  EXPECT_TRUE(SameBlock(S::ConcatStringChars(a, ""), a));
  EXPECT_TRUE(SameBlock(S::ConcatCharsString(nullptr, b), b));
  EXPECT_EQ(Str(S::ConcatStringChars(empty, "xy")), "xy");
  EXPECT_EQ(Str(S::ConcatCharsString("xy", a)), "xyab");
  S c(a);
  c.AppendChars("!");
  EXPECT_EQ(Str(c), "ab!");
  EXPECT_EQ(Str(a), "ab"); // the shared operand never changes
}

TEST(XAString, WideStrings)
{
  XAString<char16_t> w(u"h\u00e9llo");
  EXPECT_EQ(w.Length(), 5);
  // Count is in characters, not bytes: five plus the NUL, as for char.
  EXPECT_EQ(w.Block().Count(), 6);
  EXPECT_TRUE(w.Sub(1, 3) == XAString<char16_t>(u"\u00e9l"));
  EXPECT_TRUE(XAString<char16_t>(static_cast<const char16_t*>(nullptr)).IsEmpty());
  char16_t* p = w.AllocBuffer(2);
  p[0] = u'o';
  p[1] = u'k';
  EXPECT_TRUE(w == XAString<char16_t>(u"ok"));
}
