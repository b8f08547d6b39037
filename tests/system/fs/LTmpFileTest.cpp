#include "system/fs/LTmpFile.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fs/FileApi.h"
#include "platform/fs/NativeNames.h"
#include "tests/system/fs/HelperProcess.h"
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

namespace {

// The name part after the last separator.
std::string NameOf(const XAString<char>& path)
{
  std::string p = path.CStr();
  return p.substr(p.find_last_of("/\\") + 1);
}

bool IsHexName(const std::string& name, const std::string& extension)
{
  if (name.size() != 10 + extension.size() || name.compare(0, 2, "xy") != 0)
    return false;
  for (std::size_t i = 2; i < 10; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::islower(static_cast<unsigned char>(name[i])))
      return false;
  return name.compare(10, std::string::npos, extension) == 0;
}

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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

// The name as the program holds it.
std::string Held(const std::string& native) { return fs_ansi_from_utf8(native.c_str()); }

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

// ---- the journal of work files

namespace {

// Where a helper run (the disabled test below, started as a process of its own) makes its work
// file: the journal folder and the work folder, through the environment.
constexpr char kJournalVar[] = "NZQ_TEST_JOURNAL";
constexpr char kWorkFolderVar[] = "NZQ_TEST_WORK_FOLDER";
constexpr char kKeepForVar[] = "NZQ_TEST_KEEP_FOR";
constexpr char kWorkLine[] = "WORK ";

// Another running copy of the program with a work file: a process of its own that makes one and
// then waits, until it is killed (as by a power cut or kill -9) or gives up after a while.
class WorkingCopy : public HelperProcess {
public:
  WorkingCopy(const std::string& journal, const std::string& folder, const std::string& keepFor = "")
    : HelperProcess("TmpFileJournalChild.DISABLED_MakesAWorkFileAndWaits",
                    { { kJournalVar, journal }, { kWorkFolderVar, folder }, { kKeepForVar, keepFor } }, kWorkLine)
  {
  }
  const std::string& Path() const { return Said(); }
};

} // namespace

TEST(TmpFileJournalChild, DISABLED_MakesAWorkFileAndWaits)
{
  const char* journal = std::getenv(kJournalVar);
  const char* folder = std::getenv(kWorkFolderVar);
  ASSERT_TRUE(journal && folder);
  ASSERT_TRUE(LTmpFile::SetJournalFolder(journal));
  const char* keepFor = std::getenv(kKeepForVar);
  LTmpFile work;
  ASSERT_TRUE(work.CreateWork(folder, "nzq", keepFor && *keepFor ? keepFor : nullptr));
  if (!work.NotesPath().IsEmpty())
    WriteText(work.NotesPath().CStr(), "notes");
  std::printf("%s%s\n", kWorkLine, work.CStr());
  std::fflush(stdout);
  for (int i = 0; i < HelperProcess::kWaitMs / 100; ++i)
    usleep(100000);
}

class TmpFileJournal : public TmpFile {
protected:
  void SetUp() override
  {
    TmpFile::SetUp();
    tree.Dir("shows");
    tree.Dir("other");
    ASSERT_TRUE(LTmpFile::SetJournalFolder(tree.Path("state/work files").c_str()));
  }
  void TearDown() override { LTmpFile::SetJournalFolder(nullptr); }
  std::size_t JournalEntries() const
  {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(tree.Path("state/work files")))
      ++count;
    return count;
  }
};

TEST_F(TmpFileJournal, WorkFilesAreMadeOwnedAndLeaveTheJournalWhenDoneWith)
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
  EXPECT_EQ(LTmpFile::CleanJournal(), 0);
  EXPECT_TRUE(tree.Exists("shows/" + keptName));

  // Work files go only where they are pointed: a folder is not made, and the reason is told.
  LTmpFile missing;
  EXPECT_FALSE(missing.CreateWork(tree.Path("nowhere").c_str(), "nzq"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(tree.Exists("nowhere"));
  EXPECT_TRUE(missing.IsEmpty());
  EXPECT_EQ(JournalEntries(), 0u);
}

TEST_F(TmpFileJournal, LeftoversOfAKilledRunAreRemovedAndNothingElse)
{
  // A user's own files of the same name pattern, never in the journal.
  tree.File("shows/xy0123ABCD.nzq", "mine");
  tree.File("shows/xyFFFFFFFF", "mine too");
  LTmpFile mine;
  ASSERT_TRUE(mine.CreateWork(tree.Path("shows").c_str(), "nzq"));

  WorkingCopy running(tree.Path("state/work files"), tree.Path("shows"));
  ASSERT_FALSE(running.Path().empty());
  const std::string leftover = NameOf(XAString<char>(running.Path().c_str()));
  ASSERT_TRUE(tree.Exists("shows/" + leftover));

  // While its run goes on, neither a start nor a run in the same folder touches it.
  EXPECT_EQ(LTmpFile::CleanJournal(), 0);
  LTmpFile second;
  ASSERT_TRUE(second.CreateWork(tree.Path("shows").c_str(), "nzq"));
  EXPECT_TRUE(tree.Exists("shows/" + leftover));

  // Killed: its file stays, and so does its entry, until a run in that folder or the next start.
  running.Kill();
  EXPECT_TRUE(tree.Exists("shows/" + leftover));
  EXPECT_EQ(LTmpFile::CleanJournal(tree.Path("other").c_str()), 0) << "another folder's run leaves it";
  EXPECT_TRUE(tree.Exists("shows/" + leftover));
  ASSERT_TRUE(LTmpFile::SetJournalFolder(tree.Path("state/work files").c_str()));
  EXPECT_EQ(LTmpFile::CleanJournal(), 1);
  EXPECT_FALSE(tree.Exists("shows/" + leftover));

  WorkingCopy killed(tree.Path("state/work files"), tree.Path("shows"));
  ASSERT_FALSE(killed.Path().empty());
  killed.Kill();
  LTmpFile third;
  ASSERT_TRUE(third.CreateWork(tree.Path("shows").c_str(), "nzq"));
  EXPECT_FALSE(tree.Exists("shows/" + NameOf(XAString<char>(killed.Path().c_str()))));

  // This run's own work files and the user's are all still there.
  EXPECT_TRUE(tree.Exists("shows/" + NameOf(mine)));
  EXPECT_TRUE(tree.Exists("shows/" + NameOf(second)));
  EXPECT_TRUE(tree.Exists("shows/" + NameOf(third)));
  EXPECT_TRUE(tree.Exists("shows/xy0123ABCD.nzq"));
  EXPECT_TRUE(tree.Exists("shows/xyFFFFFFFF"));
  EXPECT_EQ(JournalEntries(), 3u);
}

// Entries a user edited, or that another machine sharing the home folder made: the clean-up
// removes only a plain work file, of a name and extension the program makes, of this machine.
TEST_F(TmpFileJournal, EntriesNamingALinkAnotherExtensionOrAnotherMachineTouchNothing)
{
  tree.File("shows/mine.nzq", "mine");
  tree.File("shows/xy20241231.odt", "a letter");
  ASSERT_EQ(symlink(tree.Path("shows/mine.nzq").c_str(), tree.Path("shows/xyAAAAAAAA.nzq").c_str()), 0);
  struct Case {
    const char* what;
    std::function<std::string(const std::string& entry, const std::string& work)> edit;
    const char* stays; // in shows/
    bool entryStays;
  };
  const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
  };
  const std::string odt = tree.Path("shows/xy20241231.odt");
  const std::string link = tree.Path("shows/xyAAAAAAAA.nzq");
  const Case cases[] = {
    { "another extension", [&](const std::string& e, const std::string& w) { return replaced(e, w, odt); },
      "xy20241231.odt", false },
    { "a link", [&](const std::string& e, const std::string& w) { return replaced(e, w, link); }, "xyAAAAAAAA.nzq",
      false },
    // Its run may still be going on the other machine, where the lock on the entry may not show.
    { "another machine",
      [&](const std::string& e, const std::string&) {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        return replaced(e, std::string("host ") + host + "\n", "host another-machine\n");
      },
      nullptr, true },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkingCopy killed(tree.Path("state/work files"), tree.Path("shows"));
    ASSERT_FALSE(killed.Path().empty());
    killed.Kill();
    std::string entry;
    for (const auto& file : std::filesystem::directory_iterator(tree.Path("state/work files")))
      if (file.path().extension() == ".entry")
        entry = file.path().string();
    ASSERT_FALSE(entry.empty());
    WriteText(entry, c.edit(ReadText(entry), killed.Path()));

    EXPECT_EQ(LTmpFile::CleanJournal(), 0);
    if (c.stays)
      EXPECT_TRUE(tree.Exists(std::string("shows/") + c.stays));
    else
      EXPECT_TRUE(std::filesystem::exists(killed.Path())) << "another machine's work file is that machine's to clean";
    EXPECT_EQ(std::filesystem::exists(entry), c.entryStays);
    std::filesystem::remove(entry);
    std::filesystem::remove(killed.Path());
  }
  EXPECT_EQ(ReadText(tree.Path("shows/mine.nzq")), "mine");
  EXPECT_EQ(ReadText(tree.Path("shows/xy20241231.odt")), "a letter");
}

// A work file to be kept (a recording's): before its run writes anything, what a power cut would
// leave holds its whole entry, "created" included, under the entry's name, and the file's own
// name in its folder; the start then finds it to complete.
TEST_F(TmpFileJournal, AKeptWorkFileAndItsWholeEntryAreOnTheDiskBeforeItIsWritten)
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

// A ".new" entry whose run was killed before it became an entry (empty, or cut short while it was
// written) is removed at the next start; one a running copy holds stays, and so does a whole
// one of another machine.
TEST_F(TmpFileJournal, NewEntriesThatNeverBecameEntriesGoAtTheStart)
{
  const std::string journal = tree.Path("state/work files");
  tree.File("state/work files/3039-0000ABCD.new", "");
  tree.File("state/work files/3039-0000ABCE.new", "work " + tree.Path("shows/xy00000001.nzq") + "\npid 12345\nho");
  tree.File("state/work files/3039-0000ABCF.new", "");
  tree.File("state/work files/3039-0000ABD0.new",
            "work " + tree.Path("shows/xy00000002.nzq") + "\npid 12345\nhost another-machine\n");
  const HANDLE held = CreateFileA((journal + "/3039-0000ABCF.new").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(LockFileEx(held, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr));

  EXPECT_EQ(LTmpFile::CleanJournal(tree.Path("shows").c_str()), 0);
  EXPECT_EQ(JournalEntries(), 4u) << "a run's clean-up of its folder leaves them";
  EXPECT_EQ(LTmpFile::CleanJournal(), 0);
  EXPECT_FALSE(tree.Exists("state/work files/3039-0000ABCD.new"));
  EXPECT_FALSE(tree.Exists("state/work files/3039-0000ABCE.new"));
  EXPECT_TRUE(tree.Exists("state/work files/3039-0000ABCF.new")) << "held by a running copy";
  EXPECT_TRUE(tree.Exists("state/work files/3039-0000ABD0.new")) << "another machine's";
  CloseHandle(held);
}

namespace {

std::vector<std::pair<std::string, std::string>> g_completed;

LTmpFile::Completion RecordCompletion(const char* work, const char* notes, LTmpFile::CompletionResult&)
{
  g_completed.emplace_back(NameOf(XAString<char>(work)), ReadText(notes));
  return LTmpFile::Completion::Completed;
}

} // namespace

// A killed run whose file is to be kept (a recording): a run in its folder leaves it, the next
// start completes it with its notes and moves it beside its destination, never over a file.
TEST_F(TmpFileJournal, AKeptWorkFileIsCompletedAndMovedBesideItsDestinationAtTheStart)
{
  tree.File("shows/gala (interrupted).nzq", "an older one");
  WorkingCopy killed(tree.Path("state/work files"), tree.Path("shows"), tree.Path("shows/gala.nzq"));
  ASSERT_FALSE(killed.Path().empty());
  killed.Kill();
  const std::string work = NameOf(XAString<char>(killed.Path().c_str()));

  LTmpFile other;
  ASSERT_TRUE(other.CreateWork(tree.Path("shows").c_str(), "nzq"));
  EXPECT_EQ(LTmpFile::CleanJournal(), 0);
  EXPECT_TRUE(tree.Exists("shows/" + work)) << "only the start takes it";

  g_completed.clear();
  HArray<LTmpFile::KeptFile> kept;
  EXPECT_EQ(LTmpFile::CleanJournal(nullptr, RecordCompletion, &kept), 0);
  ASSERT_EQ(g_completed.size(), 1u);
  EXPECT_EQ(g_completed[0].first, work);
  EXPECT_EQ(g_completed[0].second, "notes");
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_EQ(std::string(kept[0].path.CStr()), tree.Path("shows/gala (interrupted 2).nzq"));
  EXPECT_EQ(std::string(kept[0].destination.CStr()), tree.Path("shows/gala.nzq"));
  EXPECT_TRUE(kept[0].completed);
  EXPECT_FALSE(tree.Exists("shows/" + work));
  EXPECT_EQ(ReadText(tree.Path("shows/gala (interrupted).nzq")), "an older one");
  EXPECT_EQ(JournalEntries(), 1u) << "the running work file's entry only";

  // Told once: the next start finds nothing.
  HArray<LTmpFile::KeptFile> again;
  LTmpFile::CleanJournal(nullptr, RecordCompletion, &again);
  EXPECT_EQ(again.GetSize(), 0);
}

namespace {

LTmpFile::Completion NotNow(const char*, const char*, LTmpFile::CompletionResult& result)
{
  result.reason = "No space left on device";
  return LTmpFile::Completion::Later;
}

} // namespace

// A completion that fails in a way that may pass is tried again at the next start, but not for
// ever: the last of kMaxCompletionTries starts keeps the file as it is beside its destination,
// with the reason, and the start after it finds nothing.
TEST_F(TmpFileJournal, AFileThatCannotBeCompletedIsTriedAFewStartsThenKeptAsItIs)
{
  WorkingCopy killed(tree.Path("state/work files"), tree.Path("shows"), tree.Path("shows/gala.nzq"));
  ASSERT_FALSE(killed.Path().empty());
  killed.Kill();
  const std::string work = NameOf(XAString<char>(killed.Path().c_str()));
  for (int start = 1; start <= LTmpFile::kMaxCompletionTries; ++start) {
    SCOPED_TRACE(start);
    HArray<LTmpFile::KeptFile> kept;
    LTmpFile::CleanJournal(nullptr, NotNow, &kept);
    ASSERT_EQ(kept.GetSize(), 1);
    EXPECT_EQ(std::string(kept[0].reason.CStr()), "No space left on device");
    EXPECT_FALSE(kept[0].completed);
    EXPECT_FALSE(kept[0].removed);
    const bool last = start == LTmpFile::kMaxCompletionTries;
    EXPECT_EQ(kept[0].later, !last);
    EXPECT_EQ(tree.Exists("shows/" + work), !last);
    EXPECT_EQ(tree.Exists("shows/gala (interrupted).nzq"), last);
    if (last) {
      EXPECT_EQ(std::string(kept[0].path.CStr()), tree.Path("shows/gala (interrupted).nzq"));
    }
  }
  EXPECT_EQ(JournalEntries(), 0u);
  HArray<LTmpFile::KeptFile> again;
  LTmpFile::CleanJournal(nullptr, NotNow, &again);
  EXPECT_EQ(again.GetSize(), 0);
}

// With the state folder in a home named in Cyrillic, journaling works: a killed run's work file is
// removed at the next start, a killed recording's is completed and kept beside its destination,
// in folders named in other alphabets.
TEST_F(TmpFile, AJournalInAHomeNamedInCyrillicCleansUpAfterKilledRuns)
{
  const std::string journal = Held(tree.Path("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD/.local/state/work files")); // Иван
  const std::string shows = "\xD0\xA8\xD0\xBE\xD1\x83"; // Шоу
  const std::string cars = "\xC5\xA0koda";                  // Škoda
  tree.Dir(shows);
  tree.Dir(cars);
  ASSERT_TRUE(LTmpFile::SetJournalFolder(journal.c_str()));
  WorkingCopy removed(journal, Held(tree.Path(cars)));
  WorkingCopy recording(journal, Held(tree.Path(shows)), Held(tree.Path(shows + "/gala.nzq")));
  ASSERT_FALSE(removed.Path().empty());
  ASSERT_FALSE(recording.Path().empty());
  removed.Kill();
  recording.Kill();
  const std::string removedName = NameOf(XAString<char>(removed.Path().c_str()));
  const std::string recordingName = NameOf(XAString<char>(recording.Path().c_str()));
  EXPECT_TRUE(tree.Exists(cars + "/" + removedName));
  EXPECT_TRUE(tree.Exists(shows + "/" + recordingName));

  g_completed.clear();
  HArray<LTmpFile::KeptFile> kept;
  EXPECT_EQ(LTmpFile::CleanJournal(nullptr, RecordCompletion, &kept), 1);
  EXPECT_FALSE(tree.Exists(cars + "/" + removedName));
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_EQ(std::string(kept[0].path.CStr()), Held(tree.Path(shows + "/gala (interrupted).nzq")));
  EXPECT_TRUE(tree.Exists(shows + "/gala (interrupted).nzq"));
  EXPECT_FALSE(tree.Exists(shows + "/" + recordingName));
  LTmpFile::SetJournalFolder(nullptr);
}

TEST(TmpFileWork, OnlyTheProgramsOwnExtensionsAreMade)
{
  TempTree tree;
  LTmpFile work;
  EXPECT_FALSE(work.CreateWork(tree.Root().c_str(), "odt"));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  for (const char* extension : LTmpFile::kWorkExtensions)
    EXPECT_TRUE(work.CreateWork(tree.Root().c_str(), extension)) << extension;
}
