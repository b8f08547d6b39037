#include "system/fs/FsServices.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/NativeNames.h"
#include "system/fs/CDirSearch.h"
#include "system/fs/FsErrors.h"
#include "system/fs/LSmbFsSearchHandle.h"
#include "tests/system/fs/TempTree.h"

namespace {

std::vector<std::string> Entries(const std::string& folder)
{
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

} // namespace

class FsServices : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(tree.Ok()); }
  std::string P(const std::string& relative) const { return tree.Path(relative); }

  TempTree tree;
};

TEST_F(FsServices, CreateDirPathMakesEveryMissingLevelOnce)
{
  EXPECT_EQ(fs_create_dir_path(P("a/b/c").c_str()), 0);
  EXPECT_TRUE(tree.Exists("a/b/c"));
  EXPECT_EQ(fs_create_dir_path((P("a/b/c") + "/").c_str()), 0);
  EXPECT_EQ(fs_create_dir_path((tree.Root() + "\\a\\b\\d").c_str()), 0);
  EXPECT_TRUE(tree.Exists("a/b/d"));

  tree.File("file");
  EXPECT_EQ(fs_create_dir_path(P("file/x/y").c_str()), kFsAccessDenied);
  EXPECT_EQ(fs_create_dir(P("a").c_str()), kFsAlreadyExists);
}

TEST_F(FsServices, CheckDirAndFindOne)
{
  tree.File("f.txt", "abc");
  tree.Dir("d");
  EXPECT_EQ(fs_check_dir("/"), 0);
  EXPECT_EQ(fs_check_dir(P("d").c_str()), 0);
  EXPECT_EQ(fs_check_dir((P("d") + "//").c_str()), 0);
  EXPECT_EQ(fs_check_dir(P("f.txt").c_str()), kFsAccessDenied);
  EXPECT_EQ(fs_check_dir(P("none").c_str()), kFsNotFound);
  EXPECT_EQ(fs_check_dir(P("none/deeper").c_str()), kFsNotFound);

  LSmbFsFindData record;
  EXPECT_EQ(fs_find_one(P("f?.txt").c_str(), record), kFsInvalidArgument);
  ASSERT_EQ(fs_find_one(P("f.txt").c_str(), record), 0);
  EXPECT_STREQ(record.m_name.CStr(), "f.txt");
  EXPECT_STREQ(record.m_shortName, "f.txt");
  EXPECT_EQ(record.m_size, 3u);
  EXPECT_EQ(record.m_attributes, kFsAttrArchive);

  LSmbFsSearchHandle search;
  EXPECT_EQ(search.Close(), kFsInvalidHandle);
  EXPECT_EQ(search.FindFirst((tree.Root() + "/").c_str(), record), 0);
  EXPECT_STREQ(record.m_name.CStr(), ".");
  EXPECT_TRUE(record.IsDirectory());
  EXPECT_EQ(search.Close(), 0);

  XAString<char> label("stale");
  EXPECT_EQ(fs_volume_label(P("f.txt").c_str(), label), 0);
  EXPECT_TRUE(label.IsEmpty());
}

TEST_F(FsServices, DeleteTreeStrictByName)
{
  tree.Dir("t");
  tree.File("t/a");
  tree.Dir("t/s");
  tree.File("t/s/b");
  tree.Dir("t/s/e");

  EXPECT_EQ(fs_delete(P("missing").c_str(), false), kFsNotFound);
  EXPECT_EQ(fs_delete((tree.Root() + "/").c_str(), true), kFsInvalidName);
  // Not recursive: a folder with entries is in the way.
  EXPECT_EQ(fs_delete(P("t").c_str(), false), kFsAccessDenied);

  int files = -1;
  int folders = -1;
  EXPECT_EQ(fs_delete_tree(P("t").c_str(), true, &files, &folders), 0);
  EXPECT_EQ(files, 2);
  EXPECT_EQ(folders, 3);
  EXPECT_FALSE(tree.Exists("t"));

  // A read-only file inside a folder given by name stops the deletion.
  tree.Dir("r");
  tree.File("r/a");
  tree.File("r/locked");
  tree.ReadOnly("r/locked");
  EXPECT_EQ(fs_delete_tree(P("r").c_str(), true, &files, &folders), kFsWriteProtected);
  EXPECT_EQ(files, 1);
  EXPECT_TRUE(tree.Exists("r/locked"));
}

TEST_F(FsServices, DeleteTreeByPatternSkipsWhatItMayNotDelete)
{
  tree.File("a.tmp");
  tree.File("b.tmp");
  tree.File("keep.txt");
  tree.File("locked.tmp");
  tree.ReadOnly("locked.tmp");
  tree.File(".hidden.tmp");
  tree.Dir("x.tmp");
  tree.File("x.tmp/inner");

  int files = -1;
  int folders = -1;
  EXPECT_EQ(fs_delete_tree(P("*.none").c_str(), false, &files, &folders), 0);
  EXPECT_EQ(files, 0);

  // Not recursive: the folder x.tmp is not empty and stays; the rest is deleted.
  EXPECT_EQ(fs_delete_tree(P("*.tmp").c_str(), false, &files, &folders), 0);
  EXPECT_EQ(files, 2);
  EXPECT_EQ(folders, 0);
  EXPECT_TRUE(tree.Exists("locked.tmp"));
  EXPECT_TRUE(tree.Exists(".hidden.tmp"));
  EXPECT_TRUE(tree.Exists("keep.txt"));
  EXPECT_TRUE(tree.Exists("x.tmp/inner"));

  EXPECT_EQ(fs_delete_tree(P("*.tmp").c_str(), true, &files, &folders), 0);
  EXPECT_EQ(files, 1);
  EXPECT_EQ(folders, 1);
  EXPECT_FALSE(tree.Exists("x.tmp"));
  EXPECT_TRUE(tree.Exists("locked.tmp"));
}

TEST_F(FsServices, FolderThatCannotBeListedStopsARecursiveDeletion)
{
  // Twenty levels of 250-character names: the deepest folders cannot be opened by path.
  tree.Dir("t");
  tree.File("t/a");
  ASSERT_TRUE(tree.DeepChain("t", 20, 250));
  int files = 0;
  int folders = 0;
  EXPECT_EQ(fs_delete_tree(P("t").c_str(), true, &files, &folders), kFsInvalidName);
  EXPECT_EQ(files, 1); // what came before the obstacle is gone
  EXPECT_TRUE(tree.Exists("t"));
}

TEST_F(FsServices, RecursiveDeletionRemovesLinksNotWhatTheyPointTo)
{
  tree.Dir("outside");
  tree.File("outside/precious");
  tree.Dir("t");
  ASSERT_EQ(symlink(P("outside").c_str(), P("t/folder-link").c_str()), 0);
  ASSERT_EQ(symlink(P("outside/precious").c_str(), P("t/file-link").c_str()), 0);
  int files = 0;
  int folders = 0;
  EXPECT_EQ(fs_delete_tree(P("t").c_str(), true, &files, &folders), 0);
  EXPECT_EQ(files, 1);
  EXPECT_EQ(folders, 2);
  EXPECT_FALSE(tree.Exists("t"));
  EXPECT_TRUE(tree.Exists("outside/precious"));
}

// Service paths are in the Windows character set as the program holds them; on disk the names
// are UTF-8. The short name of a record is the DSP character set's.
TEST_F(FsServices, AccentedNamesReachTheDiskAsUtf8)
{
  const char* windowsName = "M\xFCller";  // ü in the Windows character set
  const char* utf8Name = "M\xC3\xBCller"; // the same name on disk
  EXPECT_EQ(fs_create_dir_path((tree.Root() + "/" + windowsName + "/Gr\xFCn").c_str()), 0);
  EXPECT_TRUE(tree.Exists(std::string(utf8Name) + "/Gr\xC3\xBCn"));

  LSmbFsFindData record;
  ASSERT_EQ(fs_find_one((tree.Root() + "/" + windowsName).c_str(), record), 0);
  EXPECT_STREQ(record.m_name.CStr(), windowsName);
  EXPECT_STREQ(record.m_shortName, "M\x81ller");

  CDirSearch search((tree.Root() + "/m\xDCLLER").c_str(), kDirKindDirectory);
  EXPECT_FALSE(search.HasEntry()); // a plain name is looked up as written: the disk knows case
  search.Start((tree.Root() + "/m\xDC*").c_str(), kDirKindDirectory);
  ASSERT_TRUE(search.HasEntry());
  EXPECT_STREQ(search.Name().CStr(), windowsName);

  EXPECT_EQ(fs_delete((tree.Root() + "/" + windowsName).c_str(), true), 0);
  EXPECT_FALSE(tree.Exists(utf8Name));
}

// Every letter of a path reaches the disk: letters the DSP character set lacks (Š, Œ, the dash)
// and those the Windows character set lacks (carried) name their own folder, never another.
TEST_F(FsServices, FoldersNamedInAnyAlphabetAreMadeFoundAndDeletedUnderTheirOwnNames)
{
  for (const char* name : { "Show", "caf\xC3\xA9", "\xD0\xA8\xD0\xBE\xD1\x83", "\xC5\xA0koda", "gala\xE2\x80\x93" "1",
                            "\xC5\x92uvre" }) {
    SCOPED_TRACE(name);
    const std::string native = std::string(name) + "/inner";
    const std::string held = fs_ansi_from_utf8(P(native).c_str());
    EXPECT_EQ(fs_create_dir_path(held.c_str()), 0);
    EXPECT_TRUE(tree.Exists(native));
    EXPECT_EQ(fs_check_dir(held.c_str()), 0);
    LSmbFsFindData record;
    ASSERT_EQ(fs_find_one(fs_ansi_from_utf8(P(name).c_str()).c_str(), record), 0);
    EXPECT_EQ(std::string(record.m_name.CStr()), fs_ansi_from_utf8(name));
    tree.File(native + "/clip.avi");
    EXPECT_EQ(fs_delete(fs_ansi_from_utf8(P(name).c_str()).c_str(), true), 0);
    EXPECT_FALSE(tree.Exists(name));
    EXPECT_EQ(Entries(tree.Root()), std::vector<std::string>()) << "nothing made or left under another name";
  }
}

// A name on disk may hold '\', which the system reads as a separator: such an entry must never
// lead a deletion elsewhere ("..\sub" is not the sibling folder "sub").
TEST_F(FsServices, BackslashInANameOnDiskNeverLeadsOutOfTheTree)
{
  tree.File("precious", "keep");
  tree.Dir("sub");
  tree.File("sub/also-precious");
  tree.Dir("t");
  tree.File("t/..\\precious");
  tree.Dir("t/..\\sub");
  tree.File("t/..\\sub/inner");
  int files = 0;
  int folders = 0;
  EXPECT_EQ(fs_delete_tree(P("t").c_str(), true, &files, &folders), 0);
  EXPECT_EQ(files, 2);
  EXPECT_EQ(folders, 2);
  EXPECT_FALSE(tree.Exists("t"));
  EXPECT_TRUE(tree.Exists("precious"));
  EXPECT_TRUE(tree.Exists("sub/also-precious"));
}

// A folder whose full path is longer than the iterator can hold (1020 characters) must not turn
// the entries' paths relative: they would then name entries of the current folder.
TEST_F(FsServices, DeletionBelowAnOverlongPathNeverReachesTheCurrentFolder)
{
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  tree.Dir("here");
  tree.File("here/victim", "keep");
  tree.Dir("deep");
  ASSERT_TRUE(tree.DeepChain("deep", 5, 250));
  std::string deep = P("deep");
  for (int i = 0; i < 5; ++i)
    deep += "/" + std::string(250, 'd');
  std::ofstream(deep + "/victim") << "x";
  ASSERT_EQ(chdir(P("here").c_str()), 0);
  int r = fs_delete_tree((deep + "/*.*").c_str(), false, nullptr, nullptr);
  int named = fs_delete_tree((deep + "/victim").c_str(), false, nullptr, nullptr);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_TRUE(tree.Exists("here/victim"));
  EXPECT_EQ(r, kFsInvalidName);
  EXPECT_EQ(named, kFsInvalidName);
}

// A ':' inside a name is no drive here: deleting "12:30.txt" by name deletes that file, never
// one whose name repeats the text before the colon.
TEST_F(FsServices, ColonInANameDeletesThatEntry)
{
  tree.File("12:30.txt");
  tree.File("12:12:30.txt");
  tree.Dir("at 9:15");
  tree.File("at 9:15/inner");
  EXPECT_EQ(fs_delete(P("12:30.txt").c_str(), false), 0);
  EXPECT_FALSE(tree.Exists("12:30.txt"));
  EXPECT_TRUE(tree.Exists("12:12:30.txt"));
  EXPECT_EQ(fs_delete(P("at 9:15").c_str(), true), 0);
  EXPECT_FALSE(tree.Exists("at 9:15"));
}

// "link/.." is the link's folder for the paths of the entries; the listing must be of that same
// folder, not of the folder above the link's target.
TEST_F(FsServices, DotDotAfterALinkListsTheFolderItsPathsName)
{
  tree.Dir("a");
  tree.File("a/in-a.tmp");
  tree.File("a/both.tmp");
  tree.Dir("b");
  tree.Dir("b/real");
  tree.File("b/in-b.tmp");
  tree.File("b/both.tmp");
  ASSERT_EQ(symlink(P("b/real").c_str(), P("a/link").c_str()), 0);
  int files = 0;
  EXPECT_EQ(fs_delete_tree(P("a/link/../*.tmp").c_str(), false, &files, nullptr), 0);
  EXPECT_EQ(files, 2);
  EXPECT_FALSE(tree.Exists("a/in-a.tmp"));
  EXPECT_FALSE(tree.Exists("a/both.tmp"));
  EXPECT_TRUE(tree.Exists("b/in-b.tmp"));
  EXPECT_TRUE(tree.Exists("b/both.tmp"));
}
