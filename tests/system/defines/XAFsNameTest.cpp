/*
 * Checks the path class XAFsName with tables of input and expected text, covering drive paths,
 * network shares and paths that start with a slash, with either separator. The first tests split
 * and join paths as plain text, and Validate is tested against strict naming limits. The last two
 * depend on the running process: its current folder and the name of its executable.
 */
#include "system/defines/XAFsName.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

using Path = XAFsName<char>;

namespace {

// Uses the stored length instead of looking for the terminator, so a wrong length shows up as a
// mismatch.
std::string Str(const XAString<char>& s) { return std::string(s.CStr(), std::size_t(s.Length())); }

struct UnaryCase {
  const char* path;
  const char* expected;
};

using UnaryOp = Path (Path::*)() const;

// Takes a pointer to member, so one loop serves each const method that has no arguments and
// returns a path.
void CheckTable(const char* what, UnaryOp op, std::initializer_list<UnaryCase> cases)
{
  for (const UnaryCase& c : cases)
    EXPECT_EQ(Str((Path(c.path).*op)()), c.expected) << what << " of '" << c.path << "'";
}

} // namespace

TEST(XAFsName, DirPartNamePartBaseNameExtension)
{
  // The separator stays with the folder, so DirPart followed by NamePart gives the path back. A
  // bare share counts wholly as folder.
  CheckTable("DirPart", &Path::DirPart,
    { { "C:\\dir\\file.txt", "C:\\dir\\" },
      { "file", "" },
      { "\\\\srv\\share", "\\\\srv\\share" },
      { "\\\\srv\\share\\x", "\\\\srv\\share\\" },
      { "C:x", "C:" },
      { "/home/u/a.nzq", "/home/u/" },
      { "a\\b/c", "a\\b/" } });
  CheckTable("NamePart", &Path::NamePart,
    { { "D:file.txt", "file.txt" },
      { "//srv/shr", "" },
      { "//srv/shr/a/b.txt", "b.txt" },
      { "b.txt", "b.txt" },
      { "dir/", "" },
      { "//srv", "" },
      { "/home/u/Show One.nzq", "Show One.nzq" } });
  // The last dot starts the extension, so ".profile" has an empty base name; "." and ".." are
  // exempt and stay whole.
  CheckTable("BaseName", &Path::BaseName,
    { { "x.tar.gz", "x.tar" },
      { ".", "." },
      { "..", ".." },
      { "x.", "x" },
      { ".profile", "" },
      { "noext", "noext" },
      { "C:\\a.b\\file", "file" },
      { "\\\\srv\\share", "" },
      { "dir/", "" } });
  // Dots in a folder or share name do not count, and the dot itself is not part of the result.
  CheckTable("Extension", &Path::Extension,
    { { "C:\\a.b\\file", "" }, { "file.TXT", "TXT" }, { "file.", "" }, { "x.tar.gz", "gz" }, { "\\\\srv\\sh.are", "" } });
}

TEST(XAFsName, BareShareDirPartIsSharedWithThePath)
{
  Path share("\\\\srv\\share");
  // Comparing blocks, not text, shows that no copy was made.
  EXPECT_TRUE(share.DirPart().Block() == share.Block());
}

TEST(XAFsName, CombineAndAddExtension)
{
  struct Case {
    const char* path;
    const char* name;
    const char* expected;
  };
  // Leading separators of the name are dropped, and one is added unless the path is empty, is a
  // bare drive or already ends in one. The added one is a slash for "/tmp/a" but a backslash for
  // "dir", and also for "C:/a\b", which mixes both.
  const Case combine[] = {
    { "C:", "x", "C:x" },
    { "C:\\dir", "x", "C:\\dir\\x" },
    { "C:\\dir\\", "\\x", "C:\\dir\\x" },
    { "C:\\dir", "\\\\x", "C:\\dir\\x" },
    { "C:\\dir", "\\x", "C:\\dir\\x" },
    { "", "x", "x" },
    { "C:\\dir", "", "C:\\dir" },
    { "/tmp/a/", "b", "/tmp/a/b" },
    { "/tmp/a", "//b", "/tmp/a/b" },
    { "/tmp/a", "b", "/tmp/a/b" },
    { "dir", "x", "dir\\x" },
    { "C:/a\\b", "x", "C:/a\\b\\x" },
  };
  for (const Case& c : combine)
    EXPECT_EQ(Str(Path(c.path).Combine(c.name)), c.expected) << c.path << " + " << c.name;
  EXPECT_EQ(Str(Path("dir").Combine(static_cast<const char*>(nullptr))), "dir");

  // Exactly one dot joins the parts, however many either side brings; an extension made of dots
  // alone adds nothing.
  const Case ext[] = {
    { "file", "txt", "file.txt" },
    { "file", "..txt", "file.txt" },
    { "file.", "txt", "file.txt" },
    { "file", "...", "file" },
    { "", "txt", ".txt" },
  };
  for (const Case& c : ext)
    EXPECT_EQ(Str(Path(c.path).AddExtension(c.name)), c.expected) << c.path << " + " << c.name;
  EXPECT_EQ(Str(Path("file").AddExtension(nullptr)), "file");
}

TEST(XAFsName, RootsDrivesAndTrailingSeparators)
{
  CheckTable("StripTrailingSeparators", &Path::StripTrailingSeparators,
    { { "D:/", "D:/" },
      { "//srv/shr/", "//srv/shr/" },
      { "D:/dir/", "D:/dir" },
      { "dir//", "dir" },
      { "/", "/" },
      { "///", "/" },
      { "", "" },
      { "D:", "D:" },
      { "D://", "D:/" },
      { "//srv/", "//srv/" },
      { "/home/u/", "/home/u" } });
  CheckTable("StripRoot", &Path::StripRoot,
    { { "D:/dir/x", "dir/x" },
      { "D:dir", "dir" },
      { "//srv/shr/dir", "dir" },
      { "//srv/shr", "" },
      { "/dir", "dir" },
      { "dir/x", "dir/x" } });
  // A share needs both server and share name to count as a drive, so "//srv/" gives an empty
  // result.
  CheckTable("GetDrive", &Path::GetDrive,
    { { "D:/dir", "D:" },
      { "//srv/shr/dir", "//srv/shr" },
      { "//srv/shr", "//srv/shr" },
      { "//srv/", "" },
      { "///shr", "" },
      { "/dir", "" },
      { "dir", "" } });
  EXPECT_TRUE(Path("a/*.nzq").HasWildcard());
  EXPECT_TRUE(Path("a?").HasWildcard());
  EXPECT_FALSE(Path("a/b.nzq").HasWildcard());
}

TEST(XAFsName, ValidateNamingRules)
{
  struct Case {
    const char* path;
    int expected;
  };
  // The limits are 14 characters for the base and 4 for the extension: the second row just fits,
  // and the next three each exceed one of them. A trailing separator and wildcards pass, but a
  // doubled separator inside the path does not.
  const Case cases[] = {
    { "", 0 },
    { "abcdefghijklmn.abcd", 0 },
    { "abcdefghijklmno.abc", Path::kValidBaseTooLong },
    { "abcdefghijklmno", Path::kValidBaseTooLong },
    { "abc.abcde", Path::kValidExtensionTooLong },
    { "my file", Path::kValidBadCharacter },
    { "a.b.c", Path::kValidBadCharacter },
    { "dir//x", Path::kValidEmptyComponent },
    { "dir/x/", 0 },
    { "D:/dir/x.txt", 0 },
    { "/dir/*.nzq", 0 },
    { "../x", 0 },
    { "x../y", Path::kValidBadCharacter },
    { "..x", Path::kValidBadCharacter },
    { "//srv/shr/x", 0 },
    { "//srv", Path::kValidBadShare },
    { "//srv/", Path::kValidBadShare },
    { "a|b", Path::kValidBadCharacter },
    { "M\xFCller", 0 },
  };
  for (const Case& c : cases)
    EXPECT_EQ(Path(c.path).Validate(), c.expected) << c.path;
}

TEST(XAFsName, FullPathJoinsTheCurrentFolderAndRefusesOverlongResults)
{
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // In the root folder cwd already ends in a slash, so adding another would spoil the expected
  // text. The blank in the name shows that FullPath does not apply the Validate rules.
  std::string expected = std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + "some name.nzq";
  EXPECT_EQ(Str(Path("some name.nzq").FullPath()), expected);
  EXPECT_EQ(Str(Path("/a/b/../c/./d").FullPath()), "/a/c/d");
  EXPECT_EQ(Str(Path("\\a\\b\\").FullPath()), "/a/b/");

  // One slash and 1019 letters make 1020 characters, the longest result accepted here; one more
  // gives an empty path, not a cut one.
  std::string longName = "/" + std::string(1019, 'x');
  EXPECT_EQ(Path(longName.c_str()).FullPath().Length(), 1020);
  longName += "y";
  EXPECT_TRUE(Path(longName.c_str()).FullPath().IsEmpty());
}

TEST(XAFsName, ModuleFileAndFolder)
{
  Path file = Path::ConstructModuleFileName(nullptr);
  Path dir = Path::ConstructModuleDir(nullptr);
  ASSERT_FALSE(file.IsEmpty());
  // This is the name of the test executable, so renaming that build target breaks the test.
  EXPECT_EQ(Str(file.NamePart()), "system_defines_tests");
  // The module folder comes without a trailing separator, unlike the result of DirPart.
  EXPECT_EQ(Str(dir) + "/system_defines_tests", Str(file));
  EXPECT_TRUE(Path::ConstructModuleFileName(reinterpret_cast<HMODULE>(1)).IsEmpty());
}
