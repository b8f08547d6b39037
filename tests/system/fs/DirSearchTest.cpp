#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/base/CodePage1252.h"
#include "platform/fs/NativeNames.h"
#include "system/fs/CDirItor.h"
#include "system/fs/CDirSearch.h"
#include "system/fs/FsErrors.h"
#include "system/modules/NumberText.h"
#include "tests/system/fs/TempTree.h"

namespace {

std::vector<std::string> Names(CDirSearch& search)
{
  std::vector<std::string> names;
  for (int guard = 0; search.HasEntry() && guard < 1000; ++guard, search.Next())
    names.emplace_back(search.Name().CStr());
  return names;
}

// Every reported path, relative to base.
std::vector<std::string> Walk(CDirItor& walk, const std::string& base)
{
  std::vector<std::string> paths;
  for (int guard = 0; walk.HasEntry() && guard < 1000; ++guard, walk.Next()) {
    std::string p = walk.CurrentPath().CStr();
    paths.push_back(p.compare(0, base.size(), base) == 0 ? p.substr(base.size()) : p);
  }
  return paths;
}

using List = std::vector<std::string>;

// A name, a pattern, and what CDirSearch::Match answers for them.
struct MatchCase {
  std::string name;
  std::string pattern;
  int expected;
};

void ExpectMatches(const std::vector<MatchCase>& cases)
{
  for (const MatchCase& c : cases)
    EXPECT_EQ(CDirSearch::Match(c.name.c_str(), c.pattern.c_str()), c.expected) << c.name << " ~ " << c.pattern;
}

} // namespace

TEST(CDirSearchMatch, DosPatterns)
{
  ExpectMatches({
    { "show.nzq", "*.nzq", 1 },
    { "SHOW.NZQ", "*.nzq", 1 },
    { "show.nzqx", "*.nzq", 0 },
    { "show", "*.nzq", 0 },
    { "show", "*", 1 },
    { "show.nzq", "*", 0 },
    { "show.nzq", "*.*", 1 },
    { "show", "*.*", 1 },
    { "ab", "ab?", 1 },  // a "?" at the end also matches the end of the part
    { "abc", "ab?", 1 },
    { "abcd", "ab?", 0 },
    { "a.b.c", "a.b", 0 },
    { "a.b.c", "a.b.c", 1 }, // the "." inside the base name matches itself
    { "a.b.c", "a.b.*", 1 },
    { "x.txt", "*.t?t", 1 },
    { "x.txt", "*.t?", 0 },
    { "..", "..", 1 },
    { ".", "..", 0 },
    { "...", "..", 0 },
    { ".", ".", 1 },
    { ".profile", ".", 0 },
    { ".profile", "*.profile", 1 },
    { "M\xFCller.nzq", "m\xDCLLER.*", 1 }, // accented letters fold through the system's table
    { "abc", "a*c", kSysErrBadPattern },
    { "x.abc", "*.a*c", kSysErrBadPattern },
    { "abc.d", "*.*x", kSysErrBadPattern },
    { "xbc", "a*c", 0 }, // decided before the bad "*" is reached
  });
}

// A carried character (a letter the code page lacks) is one character: equal only to itself,
// matched by one "?", and by a letter that is not known (a '?' cut from a carried one) as
// fs_resolve_name finds it.
TEST(CDirSearchMatch, CarriedCharactersAreOneCharacter)
{
  const std::string show = cp1252_from_utf8("шоу.nzq");
  const std::string cut = cp1252_from_utf8("шо") + char(kCarriedMark) + ".nzq";
  ExpectMatches({
    { cp1252_from_utf8("фон.nzq"), cp1252_from_utf8("шоу*.nzq"), 0 },
    { show, cp1252_from_utf8("шоу*.nzq"), 1 },
    { show, "*.nzq", 1 },
    { show, "???.nzq", 1 },
    { show, "??.nzq", 0 },
    { show, cp1252_from_utf8("шо?.nzq"), 1 },
    { cp1252_from_utf8("шоx.nzq"), cp1252_from_utf8("шоу.nzq"), 0 },
    { show, cut, 1 },
    { cp1252_from_utf8("шо.nzq"), cut, 0 }, // unlike "?", not the end of the part
    { cp1252_from_utf8("шоуу.nzq"), cut, 0 },
    { cut, cp1252_from_utf8("шо?.nzq"), 1 }, // a name too long for the listing keeps such letters
    { cp1252_from_utf8("Мüller.nzq"), cp1252_from_utf8("Мü*.NZQ"), 1 },
    { cp1252_from_utf8("Мüller.nzq"), cp1252_from_utf8("МÜ*.nzq"), 1 },
  });
}

// Plain letters are compared by their Windows-1252 characters: letters the DSP character set
// lacks (Š, Œ, the dash) are letters of their own, not blanks, and fold only onto their own
// capitals.
TEST(CDirSearchMatch, LettersTheDspsLackAreLettersOfTheirOwn)
{
  // A carried letter with its mark written as š instead: other bytes, another name.
  std::string carriedAsS = cp1252_from_utf8("шоу.nzq");
  for (char& c : carriedAsS)
    if (c == char(kCarriedMark))
      c = '\x9A';
  ExpectMatches({
    { cp1252_from_utf8("Škoda 2.nzq"), cp1252_from_utf8("Škoda*.nzq"), 1 },
    { cp1252_from_utf8(" koda 2.nzq"), cp1252_from_utf8("Škoda*.nzq"), 0 },
    { cp1252_from_utf8("Œkoda.nzq"), cp1252_from_utf8("Škoda*.nzq"), 0 },
    { cp1252_from_utf8("škoda.nzq"), cp1252_from_utf8("ŠKODA*.NZQ"), 1 },
    { cp1252_from_utf8("gala 1.nzq"), cp1252_from_utf8("gala–1.nzq"), 0 },
    { cp1252_from_utf8("gala—1.nzq"), cp1252_from_utf8("gala–?.nzq"), 0 },
    { cp1252_from_utf8("gala–1.nzq"), cp1252_from_utf8("GALA–?.nzq"), 1 },
    { carriedAsS, cp1252_from_utf8("шоу*.nzq"), 0 },
    { cp1252_from_utf8("Äpfel.nzq"), cp1252_from_utf8("äPFEL.nzq"), 1 },
    { "\x84.nzq", "\x8E.nzq", 0 }, // „ and Ž, a pair only in the DSPs' code page 850
  });
}

class DirSearchTree : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(tree.Ok());
    tree.File("a.nzq", "12345");
    tree.File("B.NZQ");
    tree.File("c.txt");
    tree.File("noext");
    tree.File(".hidden");
    tree.Dir("sub");
    tree.File("sub/inner.nzq");
  }
  std::string P(const std::string& relative) const { return tree.Path(relative); }

  TempTree tree;
};

TEST_F(DirSearchTree, PatternsAndKindsSelectTheEntries)
{
  CDirSearch nzq((P("*.nzq")).c_str(), kDirKindFile);
  EXPECT_EQ(Names(nzq), (List { "a.nzq", "B.NZQ" }));
  EXPECT_EQ(nzq.State(), kSysErrNotFound);

  CDirSearch all((tree.Root() + "/").c_str(), kDirKindFile);
  EXPECT_EQ(Names(all), (List { ".hidden", "a.nzq", "B.NZQ", "c.txt", "noext" }));

  CDirSearch bare(P("*").c_str(), kDirKindFile);
  EXPECT_EQ(Names(bare), (List { "noext" }));

  CDirSearch dirs;
  dirs.StartInDir(tree.Root().c_str(), kDirKindDirectory | kDirKindParent | kDirKindSelf);
  EXPECT_EQ(Names(dirs), (List { ".", "..", "sub" }));

  // Backslashes separate as well.
  CDirSearch back((tree.Root() + "\\sub\\*.*").c_str(), kDirKindFile);
  EXPECT_EQ(Names(back), (List { "inner.nzq" }));

  // A plain name is looked up directly.
  CDirSearch one(P("c.txt").c_str(), kDirKindFile);
  EXPECT_EQ(Names(one), (List { "c.txt" }));
}

// The existence checks before a file is written see the file that write would replace.
TEST_F(DirSearchTree, NamesWithCarriedCharactersAreFound)
{
  tree.File("шоу.nzq");
  tree.File("фон.nzq");
  CDirSearch wild(P(cp1252_from_utf8("шо?.nzq")).c_str(), kDirKindFile);
  EXPECT_EQ(Names(wild), (List { cp1252_from_utf8("шоу.nzq") }));
  CDirSearch cut(P(cp1252_from_utf8("шо") + char(kCarriedMark) + ".nzq").c_str(), kDirKindFile);
  EXPECT_EQ(Names(cut), (List { cp1252_from_utf8("шоу.nzq") }));
}

TEST_F(DirSearchTree, MissingFolderAndBadPatternEndTheSearch)
{
  CDirSearch missing(P("nowhere/*.nzq").c_str(), kDirKindFile);
  EXPECT_FALSE(missing.HasEntry());
  EXPECT_EQ(missing.State(), kSysErrNotFound);
  EXPECT_TRUE(missing.Pattern().IsEmpty());

  CDirSearch missingName(P("nothing.nzq").c_str(), kDirKindFile);
  EXPECT_FALSE(missingName.HasEntry());
  EXPECT_EQ(missingName.State(), kSysErrNotFound);

  // "." and ".." are not in the mask; the first file ends the search.
  CDirSearch bad(P("?*?").c_str(), kDirKindFile);
  EXPECT_FALSE(bad.HasEntry());
  EXPECT_EQ(bad.State(), kSysErrBadPattern);
}

TEST_F(DirSearchTree, EntryFlagsAttributesDateAndSize)
{
  tree.ReadOnly("c.txt");
  // 2021-03-04 05:06:08 UTC
  const std::int64_t unixTime = 1614834368;
  struct timeval times[2] = { { unixTime, 0 }, { unixTime, 0 } };
  ASSERT_EQ(utimes(P("a.nzq").c_str(), times), 0);

  CDirSearch search;
  search.StartInDir(tree.Root().c_str(), kDirKindFile | kDirKindDirectory | kDirKindSelf | kDirKindParent);
  int seen = 0;
  for (; search.HasEntry(); search.Next()) {
    std::string name = search.Name().CStr();
    if (name == ".") {
      EXPECT_EQ(search.EntryFlags(), kDirEntrySelf);
      EXPECT_EQ(search.CurrentKind(), kDirKindSelf);
    } else if (name == "..") {
      EXPECT_EQ(search.EntryFlags(), kDirEntryParent);
    } else if (name == "sub") {
      EXPECT_EQ(search.EntryFlags(), kDirEntryDirectory);
      EXPECT_EQ(search.AttributeBits(), kDirAttrStart);
    } else if (name == ".hidden") {
      EXPECT_EQ(search.AttributeBits(), kDirAttrStart | kDirAttrArchive | kDirAttrHidden);
    } else if (name == "c.txt") {
      EXPECT_EQ(search.AttributeBits(), 0x01 | kDirAttrArchive); // read-only keeps only 0x01
    } else if (name == "a.nzq") {
      EXPECT_EQ(search.EntryFlags(), 0);
      EXPECT_EQ(search.AttributeBits(), kDirAttrStart | kDirAttrArchive);
      EXPECT_EQ(search.Size(), 5u);
      std::int64_t local = unixTime - std::int64_t(tz_offset_seconds());
      auto days = std::chrono::sys_days(std::chrono::days(local / 86400 - (local % 86400 < 0 ? 1 : 0)));
      std::chrono::year_month_day ymd(days);
      int expectedDate = ((int(ymd.year()) - 1990) << 9) | (int(unsigned(ymd.month())) << 5) | int(unsigned(ymd.day()));
      EXPECT_EQ(search.Date(), std::uint16_t(expectedDate));
      EXPECT_EQ(search.Time(), std::uint16_t((((local % 86400) + 86400) % 86400) / 2));
    }
    ++seen;
  }
  EXPECT_EQ(seen, 8);
}

class DirItorTree : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(tree.Ok());
    tree.Dir("root");
    tree.File("root/f1.nzq");
    tree.Dir("root/s1");
    tree.File("root/s1/f2.nzq");
    tree.Dir("root/s1/s2");
    tree.File("root/s1/s2/f3.txt");
    tree.Dir("root/s3");
    base = tree.Root() + "/";
  }

  TempTree tree;
  std::string base;
};

TEST_F(DirItorTree, ContentsBeforeTheirFolderAndTheFolderLast)
{
  CDirItor walk(tree.Path("root").c_str(), 0x303);
  EXPECT_EQ(Walk(walk, base),
    (List { "root/f1.nzq", "root/s1/f2.nzq", "root/s1/s2/f3.txt", "root/s1/s2", "root/s1", "root/s3", "root" }));
  EXPECT_EQ(walk.State(), kSysErrNotFound);
  EXPECT_EQ(walk.Depth(), 0);
}

TEST_F(DirItorTree, FoldersBeforeTheirContents)
{
  CDirItor walk(tree.Path("root").c_str(), 0x103);
  EXPECT_EQ(Walk(walk, base),
    (List { "root", "root/f1.nzq", "root/s1", "root/s1/f2.nzq", "root/s1/s2", "root/s1/s2/f3.txt", "root/s3" }));
}

TEST_F(DirItorTree, WholeTreeMatchingReportsOnlyMatchingFiles)
{
  CDirItor walk(tree.Path("root/*.nzq").c_str(), 0x501);
  EXPECT_EQ(Walk(walk, base), (List { "root/f1.nzq", "root/s1/f2.nzq" }));

  // Without 0x400 only the top folder is filtered.
  CDirItor top(tree.Path("root/s*").c_str(), 0x103);
  EXPECT_EQ(Walk(top, base), (List { "root/s1", "root/s1/f2.nzq", "root/s1/s2", "root/s1/s2/f3.txt", "root/s3" }));
}

TEST_F(DirItorTree, FlatListingAndTheDotPattern)
{
  CDirItor flat((tree.Path("root") + "/").c_str(), kDirKindFile | kDirKindDirectory);
  EXPECT_EQ(Walk(flat, base), (List { "root/f1.nzq", "root/s1", "root/s3" }));

  CDirItor dot(tree.Path("root/s1/.").c_str(), kDirKindSelf);
  ASSERT_TRUE(dot.HasEntry());
  EXPECT_EQ(std::string(dot.DirPath().CStr()), tree.Path("root/s1"));

  CDirItor missing(tree.Path("nowhere").c_str(), 0x303);
  EXPECT_FALSE(missing.HasEntry());
  EXPECT_EQ(missing.State(), kSysErrNotFound);
}

TEST_F(DirItorTree, AbandoningAWalkClosesEverySavedLevel)
{
  {
    CDirItor walk(tree.Path("root").c_str(), 0x303);
    ASSERT_TRUE(walk.HasEntry());
    walk.Next();
    EXPECT_EQ(std::string(walk.Name().CStr()), "f2.nzq");
    EXPECT_EQ(walk.Depth(), 2);
  }
  // The saved find handles are gone: the folders can be removed at once (the sanitizer build
  // would also report a leaked listing).
  EXPECT_EQ(rmdir(tree.Path("root/s3").c_str()), 0);
}
