#include "system/fs/LTmpFile.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fs/FileApi.h"
#include "platform/fs/NativeNames.h"
#include "tests/system/fs/JournalTestSupport.h"
#include "tests/system/fs/SyncedDisk.h"
#include "tests/system/fs/TempTree.h"

// Every sync of this test program, noted for a SyncedDisk, then the system's.
extern "C" int fsync(int fd)
{
  SyncedDisk::Note(fd);
  static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  return next(fd);
}
extern "C" int fdatasync(int fd)
{
  SyncedDisk::Note(fd);
  static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
  return next(fd);
}

// Every write, growth and rename, for the SmallDisks of the journal's tests.
#include "tests/platform/fs/SmallDiskHooks.h"

using namespace journaltest;

namespace {

bool IsHexName(const std::string& name, const std::string& extension)
{
  if (name.size() != 10 + extension.size() || name.compare(0, 2, "xy") != 0)
    return false;
  for (std::size_t i = 2; i < 10; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::islower(static_cast<unsigned char>(name[i])))
      return false;
  return name.compare(10, std::string::npos, extension) == 0;
}

// Makes the folder current for the scope, for names relative to it.
class CurrentDir {
public:
  explicit CurrentDir(const std::string& folder)
  {
    char buffer[PATH_MAX] = {};
    if (getcwd(buffer, sizeof buffer))
      m_previous = buffer;
    m_ok = chdir(folder.c_str()) == 0;
  }
  ~CurrentDir()
  {
    if (!m_previous.empty() && chdir(m_previous.c_str()) != 0)
      ADD_FAILURE() << "cannot return to " << m_previous;
  }
  bool Ok() const { return m_ok; }

private:
  std::string m_previous;
  bool m_ok { false };
};

} // namespace

class TmpFile : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(tree.Ok()); }
  TempTree tree;
};

TEST_F(TmpFile, CreatePicksAFreshNameWithoutMakingTheFile)
{
  LTmpFile tmp;
  ASSERT_TRUE(tmp.Create(true, tree.Root().c_str(), "nzq"));
  const std::string name = NameOf(tmp);
  EXPECT_TRUE(IsHexName(name, ".nzq")) << name;
  EXPECT_EQ(std::string(tmp.CStr()), tree.Path(name));
  EXPECT_FALSE(tree.Exists(name));
  EXPECT_TRUE(tmp.Owns());

  LTmpFile plain;
  ASSERT_TRUE(plain.Create(false, tree.Root().c_str(), ""));
  EXPECT_TRUE(IsHexName(NameOf(plain), "")) << plain.CStr();
  EXPECT_FALSE(plain.Owns());

  // In the current folder when none is given.
  CurrentDir here(tree.Root());
  ASSERT_TRUE(here.Ok());
  LTmpFile local;
  ASSERT_TRUE(local.Create(true, nullptr, "tmp"));
  EXPECT_EQ(std::string(local.CStr()), tree.Path(NameOf(local)));
}

TEST_F(TmpFile, NamesOfFilesCreatedMeanwhileAreNotGivenAgain)
{
  LTmpFile first;
  ASSERT_TRUE(first.Create(true, tree.Root().c_str(), "nzq"));
  tree.File(NameOf(first));
  LTmpFile second;
  ASSERT_TRUE(second.Create(true, tree.Root().c_str(), "nzq"));
  EXPECT_NE(NameOf(first), NameOf(second));
  EXPECT_FALSE(tree.Exists(NameOf(second)));
}

TEST_F(TmpFile, OwnedPathsAreDeletedUnlessDetached)
{
  tree.File("kept.nzq");
  tree.File("gone.nzq");
  tree.Dir("folder");
  tree.Dir("folder/sub");
  tree.File("folder/sub/a.bin");
  {
    LTmpFile kept(tree.Path("kept.nzq").c_str());
    LTmpFile gone(tree.Path("gone.nzq").c_str());
    LTmpFile folder(tree.Path("folder").c_str());
    kept.Detach();
    EXPECT_EQ(std::string(kept.CStr()), tree.Path("kept.nzq")); // the path stays readable
  }
  EXPECT_TRUE(tree.Exists("kept.nzq"));
  EXPECT_FALSE(tree.Exists("gone.nzq"));
  EXPECT_FALSE(tree.Exists("folder"));

  // Set and Create first remove what was owned before.
  tree.File("one");
  tree.File("two");
  LTmpFile tmp(tree.Path("one").c_str());
  tmp.Set(tree.Path("two").c_str());
  EXPECT_FALSE(tree.Exists("one"));
  ASSERT_TRUE(tmp.Create(true, tree.Root().c_str(), "x"));
  EXPECT_FALSE(tree.Exists("two"));
  tmp.Remove();
  EXPECT_TRUE(tmp.IsEmpty());
  EXPECT_FALSE(tmp.Owns());
}

TEST_F(TmpFile, CreateMakesMissingFoldersAndFailsWhereItCannot)
{
  LTmpFile tmp;
  ASSERT_TRUE(tmp.Create(true, tree.Path("a/b").c_str(), "nzq"));
  EXPECT_TRUE(tree.Exists("a/b"));

  tree.File("plain");
  LTmpFile blocked;
  EXPECT_FALSE(blocked.Create(true, tree.Path("plain/sub").c_str(), "nzq"));
  EXPECT_TRUE(blocked.IsEmpty());
  EXPECT_FALSE(blocked.Owns());
  EXPECT_TRUE(tree.Exists("plain"));
}

// Folders named in any alphabet, as on disk: plain, with a letter both character sets have, in
// Cyrillic (carried in the program), with letters the DSP character set lacks.
const char* const kFolderNames[] = { "Show", "caf\xC3\xA9", "\xD0\xA8\xD0\xBE\xD1\x83", "\xC5\xA0koda",
                                     "gala\xE2\x80\x93" "1", "\xC5\x92uvre" };

TEST_F(TmpFile, FilesInFoldersNamedInAnyAlphabetAreMadeAndRemovedThere)
{
  for (const char* folder : kFolderNames) {
    SCOPED_TRACE(folder);
    const std::string inner = std::string(folder) + "/new";
    LTmpFile made;
    ASSERT_TRUE(made.Create(true, Held(tree.Path(inner)).c_str(), "tmp"));
    EXPECT_TRUE(tree.Exists(inner)) << "the missing folders under their own names";
    std::ofstream(fs_utf8_from_ansi(made.CStr()), std::ios::binary) << "x";
    const std::string madeName = NameOf(made);
    EXPECT_TRUE(tree.Exists(inner + "/" + madeName));
    made.Remove();
    EXPECT_FALSE(tree.Exists(inner + "/" + madeName));

    tree.File(std::string(folder) + "/owned.tmp");
    LTmpFile owned(Held(tree.Path(std::string(folder) + "/owned.tmp")).c_str());
    owned.Remove();
    EXPECT_FALSE(tree.Exists(std::string(folder) + "/owned.tmp"));

    LTmpFile work;
    ASSERT_TRUE(work.CreateWork(Held(tree.Path(folder)).c_str(), "tmp"));
    const std::string workName = NameOf(work);
    EXPECT_TRUE(tree.Exists(std::string(folder) + "/" + workName));
    work.Remove();
    EXPECT_FALSE(tree.Exists(std::string(folder) + "/" + workName));
  }
  std::vector<std::string> folders(std::begin(kFolderNames), std::end(kFolderNames));
  std::sort(folders.begin(), folders.end());
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(tree.Root()))
    entries.push_back(entry.path().filename().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, folders) << "no folder under another name";
}

TEST_F(TmpFile, NothingIsOwnedThatWasNotNamed)
{
  // An empty path would otherwise stand for the current folder.
  tree.File("stay");
  {
    CurrentDir here(tree.Root());
    ASSERT_TRUE(here.Ok());
    LTmpFile empty("");
    EXPECT_FALSE(empty.Owns());
  }
  EXPECT_TRUE(tree.Exists("stay"));
  // A pattern would delete whatever it matches.
  tree.File("a1.nzq");
  tree.File("a2.nzq");
  {
    LTmpFile pattern(tree.Path("a*.nzq").c_str());
  }
  EXPECT_TRUE(tree.Exists("a1.nzq"));
  EXPECT_TRUE(tree.Exists("a2.nzq"));
}

// ---- work files

// Work files made in the test's journal.
class TmpFileWork : public WorkFileJournal {};

TEST_F(TmpFileWork, WorkFilesAreMadeOwnedAndLeaveTheJournalWhenDoneWith)
{
  LTmpFile removed;
  ASSERT_TRUE(removed.CreateWork(tree.Path("shows").c_str(), "nzq"));
  EXPECT_TRUE(IsHexName(NameOf(removed), ".nzq")) << removed.CStr();
  EXPECT_TRUE(tree.Exists("shows/" + NameOf(removed))) << "the name is taken at once";
  LTmpFile kept;
  ASSERT_TRUE(kept.CreateWork(tree.Path("shows").c_str(), "nzq"));
  EXPECT_EQ(JournalEntries(), 2u);

  const std::string removedName = NameOf(removed);
  removed.Remove();
  EXPECT_FALSE(tree.Exists("shows/" + removedName));
  const std::string keptName = NameOf(kept);
  kept.Detach(); // as when renamed into place, or kept on purpose
  EXPECT_EQ(JournalEntries(), 0u);
  EXPECT_EQ(LWorkFileJournal::CleanJournal(), 0);
  EXPECT_TRUE(tree.Exists("shows/" + keptName));

  // Work files go only where they are pointed: a folder is not made, and the reason is told.
  LTmpFile missing;
  EXPECT_FALSE(missing.CreateWork(tree.Path("nowhere").c_str(), "nzq"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(tree.Exists("nowhere"));
  EXPECT_TRUE(missing.IsEmpty());
  EXPECT_EQ(JournalEntries(), 0u);
}

// A work file to be kept (a recording's): before its run writes anything, what a power cut would
// leave holds its whole entry, "created" included, under the entry's name, and the file's own
// name in its folder; the start then finds it to complete.
TEST_F(TmpFileWork, AKeptWorkFileAndItsWholeEntryAreOnTheDiskBeforeItIsWritten)
{
  SyncedDisk disk;
  LTmpFile work;
  ASSERT_TRUE(work.CreateWork(tree.Path("shows").c_str(), "nzq", tree.Path("shows/gala.nzq").c_str()));
  std::string entry;
  for (const auto& file : std::filesystem::directory_iterator(tree.Path("state/work files")))
    if (file.path().extension() == ".entry")
      entry = file.path().string();
  ASSERT_FALSE(entry.empty());
  std::string synced;
  ASSERT_TRUE(disk.FileSynced(entry, synced)) << "the entry was never synced";
  EXPECT_EQ(synced, ReadText(entry));
  EXPECT_EQ(synced.substr(synced.size() - std::min<std::size_t>(synced.size(), 8)), "created\n") << synced;
  EXPECT_TRUE(disk.NameSynced(tree.Path("state/work files"), NameOf(XAString<char>(entry.c_str()))));
  EXPECT_TRUE(disk.NameSynced(tree.Path("shows"), NameOf(work)));
}

// Where a work file's entry went, its notes go with it, their second copy beside the work file;
// both go with the file. An entry is not made beside a work file whose notes' names a leftover
// holds. Journaled tells whether a start would find it: in the journal, or beside it in a folder
// that could be remembered.
TEST_F(TmpFileWork, NotesGoWhereverTheEntryCanAndJournaledSaysWhetherAStartFindsThem)
{
  {
    LTmpFile work;
    ASSERT_TRUE(work.CreateWork(tree.Path("shows").c_str(), "nzq", tree.Path("shows/gala.nzq").c_str()));
    EXPECT_TRUE(work.Journaled());
    EXPECT_EQ(std::string(work.NotesPath().CStr()), NotesOfEntry(JournalEntry()));
    const std::string path = work.CStr();
    EXPECT_EQ(std::string(work.TwinNotesPath().CStr()), path + ".notes2");
    WriteText(path + ".notes2", "notes2");
    work.Remove();
    EXPECT_FALSE(std::filesystem::exists(path + ".notes2"));
  }
  for (const char* extension : { ".notes", ".notes2" }) {
    const std::string work = tree.Path("shows/xy0000BEEF.nzq");
    WriteText(work + extension, "a leftover's");
    LWorkFileEntry entry;
    EXPECT_EQ(entry.MakeBeside(XAString<char>(work.c_str()), tree.Path("shows/gala.nzq").c_str()),
              LWorkFileEntry::Placed::NameTaken)
      << extension;
    EXPECT_FALSE(std::filesystem::exists(work + ".entry"));
    std::filesystem::remove(work + extension);
  }
  ASSERT_TRUE(LWorkFileJournal::SetJournalFolder(nullptr));
  for (const bool remembered : { true, false }) {
    SCOPED_TRACE(remembered);
    LBesideFolders::SetKey(remembered ? kBesideKey : nullptr);
    LTmpFile work;
    ASSERT_TRUE(work.CreateWork(tree.Path("shows").c_str(), "nzq", tree.Path("shows/gala.nzq").c_str()));
    EXPECT_EQ(work.Journaled(), remembered);
    const std::string path = work.CStr();
    EXPECT_EQ(std::string(work.NotesPath().CStr()), path + ".notes");
    EXPECT_EQ(std::string(work.TwinNotesPath().CStr()), path + ".notes2");
    EXPECT_TRUE(std::filesystem::exists(path + ".entry"));
    WriteText(path + ".notes", "notes");
    WriteText(path + ".notes2", "notes2");
    work.Remove();
    EXPECT_FALSE(std::filesystem::exists(path + ".entry"));
    EXPECT_FALSE(std::filesystem::exists(path + ".notes"));
    EXPECT_FALSE(std::filesystem::exists(path + ".notes2"));
  }
  LTmpFile conversion;
  ASSERT_TRUE(conversion.CreateWork(tree.Path("shows").c_str(), "nzq"));
  EXPECT_FALSE(conversion.Journaled());
  EXPECT_TRUE(conversion.NotesPath().IsEmpty());
  EXPECT_TRUE(conversion.TwinNotesPath().IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(std::string(conversion.CStr()) + ".entry"));
}

TEST_F(TmpFileWork, OnlyTheProgramsOwnExtensionsAreMade)
{
  LTmpFile work;
  EXPECT_FALSE(work.CreateWork(tree.Root().c_str(), "odt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  for (const char* extension : LTmpFile::kWorkExtensions)
    EXPECT_TRUE(work.CreateWork(tree.Root().c_str(), extension)) << extension;
}
