#include "system/fs/LTmpFile.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/FileApi.h"
#include "platform/fs/NativeNames.h"
#include "platform/registry/RegistryStore.h"
#include "system/modules/LRegistryKey.h"
#include "tests/platform/fs/SmallDisk.h"
#include "tests/system/fs/HelperProcess.h"
#include "tests/system/fs/ModesHold.h"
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

#include "tests/platform/fs/SmallDiskHooks.h"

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
// file: the journal folder and the work folder, through the environment, and what its journal
// is like: as it is, none at all, read-only (made so by the test), or full.
constexpr char kJournalVar[] = "NZQ_TEST_JOURNAL";
constexpr char kWorkFolderVar[] = "NZQ_TEST_WORK_FOLDER";
constexpr char kKeepForVar[] = "NZQ_TEST_KEEP_FOR";
constexpr char kJournalStateVar[] = "NZQ_TEST_JOURNAL_STATE";
constexpr char kBesideKeyVar[] = "NZQ_TEST_BESIDE_KEY";
constexpr char kWorkLine[] = "WORK ";
// Where the tests remember folders with entries beside their files.
constexpr char kBesideKey[] = "Nzq Creator\\Work Files";

// Another running copy of the program with a work file: a process of its own that makes one and
// then waits, until it is killed (as by a power cut or kill -9) or gives up after a while.
class WorkingCopy : public HelperProcess {
public:
  WorkingCopy(const std::string& journal, const std::string& folder, const std::string& keepFor = "",
              const std::string& journalState = "")
    : HelperProcess("TmpFileJournalChild.DISABLED_MakesAWorkFileAndWaits",
                    { { kJournalVar, journal },
                      { kWorkFolderVar, folder },
                      { kKeepForVar, keepFor },
                      { kJournalStateVar, journalState },
                      { kBesideKeyVar, kBesideKey } },
                    kWorkLine)
  {
  }
  const std::string& Path() const { return Said(); }
};

} // namespace

TEST(TmpFileJournalChild, DISABLED_MakesAWorkFileAndWaits)
{
  const char* journal = std::getenv(kJournalVar);
  const char* folder = std::getenv(kWorkFolderVar);
  const char* state = std::getenv(kJournalStateVar);
  ASSERT_TRUE(journal && folder && state);
  const std::string journalState = state;
  if (journalState != "none") {
    ASSERT_TRUE(LTmpFile::SetJournalFolder(journal));
  }
  LTmpFile::SetBesideFoldersKey(std::getenv(kBesideKeyVar));
  std::optional<ModesHold> modes;
  if (journalState == "read-only") {
    modes.emplace();
    ASSERT_TRUE(modes->Ok());
  }
  std::optional<SmallDisk> full;
  if (journalState == "full") {
    full.emplace(journal, 0);
    ASSERT_TRUE(full->Ok());
  }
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
    // The settings of this test (and of its helper runs, which inherit the variable) apart.
    setenv("NZQ_REGISTRY_DIR", tree.Path("settings").c_str(), 1);
    RegistryStore::Instance().ForgetLoaded();
    LTmpFile::SetBesideFoldersKey(kBesideKey);
  }
  void TearDown() override
  {
    LTmpFile::SetJournalFolder(nullptr);
    LTmpFile::SetBesideFoldersKey(nullptr);
    RegistryStore::Instance().ForgetLoaded();
    unsetenv("NZQ_REGISTRY_DIR");
  }
  // The one entry in the journal (empty when there is none, or several).
  std::string JournalEntry() const
  {
    std::vector<std::string> entries;
    for (const auto& file : std::filesystem::directory_iterator(tree.Path("state/work files")))
      if (file.path().extension() == ".entry")
        entries.push_back(file.path().string());
    return entries.size() == 1 ? entries[0] : std::string();
  }
  static std::string NotesOfEntry(const std::string& entry)
  {
    return entry.substr(0, entry.size() - std::strlen(".entry")) + ".notes";
  }
  // The folders remembered as holding entries beside their files.
  static std::vector<std::string> RememberedFolders()
  {
    std::vector<std::string> folders;
    LRegistryKey key(kBesideKey, false);
    XAString<char> bytes;
    if (!key.ReadBinary("Folders", bytes))
      return folders;
    const std::string all(bytes.CStr(), std::size_t(bytes.Length()));
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = all.find('\0', at);
      folders.push_back(all.substr(at, end - at));
      at = end == std::string::npos ? all.size() : end + 1;
    }
    return folders;
  }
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

// What the fake completers were handed: the work file's name and its notes' text.
std::vector<std::pair<std::string, std::string>> g_completed;

LTmpFile::Completion RecordCompletion(const char* work, const char* notes, LTmpFile::CompletionResult&)
{
  g_completed.emplace_back(NameOf(XAString<char>(work)), ReadText(notes));
  return LTmpFile::Completion::Completed;
}

LTmpFile::Completion NotNow(const char* work, const char* notes, LTmpFile::CompletionResult& result)
{
  g_completed.emplace_back(NameOf(XAString<char>(work)), ReadText(notes));
  result.reason = "No space left on device";
  return LTmpFile::Completion::Later;
}

// The path of the one file in folder whose name ends with ending; empty when there is none or
// several.
std::string OneEndingWith(const std::string& folder, const std::string& ending)
{
  std::vector<std::string> found;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    const std::string name = file.path().filename().string();
    if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      found.push_back(file.path().string());
  }
  return found.size() == 1 ? found[0] : std::string();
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

// A completion that fails in a way that may pass (a full disk, a stick mounted read-only) is
// tried again at every start, with the notes, for as long as it takes: the first
// kMaxCompletionTries starts say so, later ones are silent, and the start that completes it says
// that.
TEST_F(TmpFileJournal, AFileThatCannotBeCompletedIsTriedAtEveryStartWithItsNotes)
{
  WorkingCopy killed(tree.Path("state/work files"), tree.Path("shows"), tree.Path("shows/gala.nzq"));
  ASSERT_FALSE(killed.Path().empty());
  killed.Kill();
  const std::string work = NameOf(XAString<char>(killed.Path().c_str()));
  const std::string entry = JournalEntry();
  ASSERT_FALSE(entry.empty());
  for (int start = 1; start <= LTmpFile::kMaxCompletionTries + 2; ++start) {
    SCOPED_TRACE(start);
    g_completed.clear();
    HArray<LTmpFile::KeptFile> kept;
    LTmpFile::CleanJournal(nullptr, NotNow, &kept);
    ASSERT_EQ(g_completed.size(), 1u);
    EXPECT_EQ(g_completed[0].second, "notes");
    if (start <= LTmpFile::kMaxCompletionTries) {
      ASSERT_EQ(kept.GetSize(), 1);
      EXPECT_TRUE(kept[0].later);
      EXPECT_EQ(std::string(kept[0].reason.CStr()), "No space left on device");
      EXPECT_EQ(std::string(kept[0].path.CStr()), tree.Path("shows/" + work));
    } else {
      EXPECT_EQ(kept.GetSize(), 0) << "said at the first starts only";
    }
    EXPECT_TRUE(tree.Exists("shows/" + work));
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_EQ(ReadText(NotesOfEntry(entry)), "notes");
    EXPECT_FALSE(tree.Exists("shows/gala (interrupted).nzq"));
  }
  g_completed.clear();
  HArray<LTmpFile::KeptFile> kept;
  LTmpFile::CleanJournal(nullptr, RecordCompletion, &kept);
  ASSERT_EQ(g_completed.size(), 1u);
  EXPECT_EQ(g_completed[0].second, "notes");
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_TRUE(kept[0].completed);
  EXPECT_EQ(std::string(kept[0].path.CStr()), tree.Path("shows/gala (interrupted).nzq"));
  EXPECT_EQ(JournalEntries(), 0u);
}

// The count of starts cannot be written (the journal's disk full): the start says it could not
// complete the file, and leaves file, notes and entry as they were for the next start, which
// tries again with the notes.
TEST_F(TmpFileJournal, ACountThatCannotBeWrittenLeavesTheFileForTheNextStart)
{
  WorkingCopy killed(tree.Path("state/work files"), tree.Path("shows"), tree.Path("shows/gala.nzq"));
  ASSERT_FALSE(killed.Path().empty());
  killed.Kill();
  const std::string work = NameOf(XAString<char>(killed.Path().c_str()));
  const std::string entry = JournalEntry();
  ASSERT_FALSE(entry.empty());
  const std::string before = ReadText(entry);
  {
    SmallDisk full(tree.Path("state/work files"), 0);
    ASSERT_TRUE(full.Ok());
    for (int start = 1; start <= 2; ++start) {
      SCOPED_TRACE(start);
      g_completed.clear();
      HArray<LTmpFile::KeptFile> kept;
      LTmpFile::CleanJournal(nullptr, NotNow, &kept);
      ASSERT_EQ(g_completed.size(), 1u);
      EXPECT_EQ(g_completed[0].second, "notes");
      ASSERT_EQ(kept.GetSize(), 1);
      EXPECT_TRUE(kept[0].later);
      EXPECT_TRUE(tree.Exists("shows/" + work));
      EXPECT_EQ(ReadText(entry), before);
      EXPECT_EQ(ReadText(NotesOfEntry(entry)), "notes");
    }
  }
  g_completed.clear();
  HArray<LTmpFile::KeptFile> kept;
  LTmpFile::CleanJournal(nullptr, RecordCompletion, &kept);
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_TRUE(kept[0].completed);
  ASSERT_EQ(g_completed.size(), 1u);
  EXPECT_EQ(g_completed[0].second, "notes");
}

// Counts of an older form of the journal, files of their own beside the entries: the start never
// reads or writes them, so that a link planted under such a name (to a user's file) and a FIFO
// (which would hold the start up) stay as they are; a regular one goes once its entry has gone.
TEST_F(TmpFileJournal, OldCountsAreNeitherWrittenThroughNorWaitedOn)
{
  const std::string journal = tree.Path("state/work files");
  tree.File("mine.txt", "1");
  WorkingCopy linked(journal, tree.Path("shows"), tree.Path("shows/gala.nzq"));
  ASSERT_FALSE(linked.Path().empty());
  linked.Kill();
  const std::string linkedEntry = JournalEntry();
  ASSERT_FALSE(linkedEntry.empty());
  WorkingCopy piped(journal, tree.Path("other"), tree.Path("other/ball.nzq"));
  ASSERT_FALSE(piped.Path().empty());
  piped.Kill();
  std::string pipedEntry;
  for (const auto& file : std::filesystem::directory_iterator(journal))
    if (file.path().extension() == ".entry" && file.path().string() != linkedEntry)
      pipedEntry = file.path().string();
  ASSERT_FALSE(pipedEntry.empty());
  const auto countOf = [](const std::string& entry) { return entry.substr(0, entry.size() - 6) + ".tries"; };
  ASSERT_EQ(symlink(tree.Path("mine.txt").c_str(), countOf(linkedEntry).c_str()), 0);
  ASSERT_EQ(mkfifo(countOf(pipedEntry).c_str(), 0600), 0);
  // Held open here for reading and writing, with a count in it: a start that opened it would
  // neither wait to open it nor find it empty.
  const int fifo = open(countOf(pipedEntry).c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  ASSERT_EQ(::write(fifo, "1\n", 2), 2);
  // Counts whose entries have gone: the regular one goes, the link stays.
  tree.File("state/work files/3039-0000DEAD.tries", "2\n");
  ASSERT_EQ(symlink(tree.Path("mine.txt").c_str(), tree.Path("state/work files/3039-0000BEEF.tries").c_str()), 0);

  HArray<LTmpFile::KeptFile> later;
  LTmpFile::CleanJournal(nullptr, NotNow, &later);
  EXPECT_EQ(later.GetSize(), 2);
  EXPECT_FALSE(tree.Exists("state/work files/3039-0000DEAD.tries"));
  HArray<LTmpFile::KeptFile> completed;
  LTmpFile::CleanJournal(nullptr, RecordCompletion, &completed);
  EXPECT_EQ(completed.GetSize(), 2);

  EXPECT_EQ(ReadText(tree.Path("mine.txt")), "1");
  struct stat st {};
  ASSERT_EQ(lstat(countOf(linkedEntry).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat(tree.Path("state/work files/3039-0000BEEF.tries").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat(countOf(pipedEntry).c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  char held[8] = {};
  EXPECT_EQ(::read(fifo, held, sizeof held), 2);
  EXPECT_STREQ(held, "1\n");
  close(fifo);
}

// An entry whose work file's folder cannot be reached (a disk not mounted) stays with its notes,
// and the start says so; once the folder is back, the file is completed (or removed, for one not
// to be kept). An entry whose folder is there but whose file is gone has nothing left to
// complete: it goes, with its notes, unsaid.
TEST_F(TmpFileJournal, AnEntryWhoseFolderCannotBeReachedStaysUntilItCan)
{
  tree.Dir("shows/stick");
  WorkingCopy recording(tree.Path("state/work files"), tree.Path("shows/stick"), tree.Path("shows/stick/gala.nzq"));
  WorkingCopy converting(tree.Path("state/work files"), tree.Path("shows/stick"));
  WorkingCopy gone(tree.Path("state/work files"), tree.Path("shows"), tree.Path("shows/ball.nzq"));
  ASSERT_FALSE(recording.Path().empty());
  ASSERT_FALSE(converting.Path().empty());
  ASSERT_FALSE(gone.Path().empty());
  recording.Kill();
  converting.Kill();
  gone.Kill();
  std::filesystem::remove(gone.Path());
  std::filesystem::rename(tree.Path("shows/stick"), tree.Path("unmounted"));

  g_completed.clear();
  HArray<LTmpFile::KeptFile> kept;
  EXPECT_EQ(LTmpFile::CleanJournal(nullptr, RecordCompletion, &kept), 0);
  EXPECT_TRUE(g_completed.empty());
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_TRUE(kept[0].later);
  EXPECT_EQ(std::string(kept[0].path.CStr()), recording.Path());
  EXPECT_EQ(std::string(kept[0].reason.CStr()), "its folder '" + tree.Path("shows/stick") + "' cannot be reached");
  EXPECT_EQ(JournalEntries(), 3u) << "the two entries on the missing folder, with the recording's notes";

  std::filesystem::rename(tree.Path("unmounted"), tree.Path("shows/stick"));
  HArray<LTmpFile::KeptFile> back;
  EXPECT_EQ(LTmpFile::CleanJournal(nullptr, RecordCompletion, &back), 1);
  ASSERT_EQ(back.GetSize(), 1);
  EXPECT_TRUE(back[0].completed);
  ASSERT_EQ(g_completed.size(), 1u);
  EXPECT_EQ(g_completed[0].second, "notes");
  EXPECT_TRUE(tree.Exists("shows/stick/gala (interrupted).nzq"));
  EXPECT_FALSE(std::filesystem::exists(converting.Path()));
  EXPECT_EQ(JournalEntries(), 0u);
}

// A disk that is not mounted leaves its mount point behind, an empty folder on the disk above:
// the folder is there, the file not, yet the file is not gone. The recording stays until its
// disk is back. (The entry is made to name another disk than the one the folder is on, as it
// would when the file was made on the stick.)
TEST_F(TmpFileJournal, AnEmptyMountPointIsNotTheFolderTheFileWasIn)
{
  const std::string stick = tree.Path("stick");
  tree.Dir("stick");
  WorkingCopy killed(tree.Path("state/work files"), stick, stick + "/gala.nzq");
  ASSERT_FALSE(killed.Path().empty());
  killed.Kill();
  const std::string entry = JournalEntry();
  ASSERT_FALSE(entry.empty());
  std::string text = ReadText(entry);
  const std::size_t volume = text.find("\nvolume ");
  ASSERT_NE(volume, std::string::npos) << text;
  const std::size_t serial = volume + std::strlen("\nvolume ");
  text.replace(serial, text.find('\n', serial) - serial, text.compare(serial, 1, "1") == 0 ? "2" : "1");
  WriteText(entry, text);

  std::filesystem::rename(stick, tree.Path("unmounted"));
  tree.Dir("stick");
  HArray<LTmpFile::KeptFile> away;
  LTmpFile::CleanJournal(nullptr, RecordCompletion, &away);
  ASSERT_EQ(away.GetSize(), 1);
  EXPECT_TRUE(away[0].later);
  EXPECT_EQ(std::string(away[0].reason.CStr()), "its folder '" + stick + "' cannot be reached");
  EXPECT_EQ(JournalEntries(), 2u);

  ASSERT_EQ(rmdir(stick.c_str()), 0);
  std::filesystem::rename(tree.Path("unmounted"), stick);
  HArray<LTmpFile::KeptFile> back;
  LTmpFile::CleanJournal(nullptr, RecordCompletion, &back);
  ASSERT_EQ(back.GetSize(), 1);
  EXPECT_TRUE(back[0].completed);
  EXPECT_TRUE(std::filesystem::exists(stick + "/gala (interrupted).nzq"));
}

namespace {

// A completer that completes part of the file: it puts the show it made (prepared by the test)
// beside the work file.
std::string g_preparedShow;

LTmpFile::Completion PlacePart(const char* work, const char* notes, LTmpFile::CompletionResult& result)
{
  g_completed.emplace_back(NameOf(XAString<char>(work)), ReadText(notes));
  const std::string show = std::filesystem::path(work).parent_path() / "placed.nzq";
  std::filesystem::rename(g_preparedShow, show);
  result.show = show.c_str();
  result.reason = "The show holds 2.5 s of the 4.0 s recorded.";
  return LTmpFile::Completion::Partly;
}

LTmpFile::Completion Damaged(const char* work, const char* notes, LTmpFile::CompletionResult& result)
{
  g_completed.emplace_back(NameOf(XAString<char>(work)), ReadText(notes));
  result.reason = "It does not read as a recording: Invalid format!";
  return LTmpFile::Completion::AsItIs;
}

} // namespace

// What is kept uncompleted keeps its notes, beside it, so that the recording can still be
// completed later: partly completed, the show made is kept beside the destination, the work file
// whole beside it with its notes; kept as it is, the work file with its notes. A pair of names
// is taken only where both are free. Where the notes cannot be put beside it (the show's disk
// full), everything stays in the journal for the next start, and the show made goes (it is made
// again from the whole file).
TEST_F(TmpFileJournal, WhatIsKeptUncompletedKeepsItsNotesBesideIt)
{
  struct Case {
    const char* what;
    LTmpFile::Completer completer;
    bool oldNotes;       // notes of an earlier recording, whose file the user removed, beside
    bool showsFull;      // the show's folder on a full disk of its own
    const char* kept;    // the kept file's name (the show, when partly); null: put off
    const char* whole;   // partly: the whole work file's name
  };
  const Case cases[] = {
    { "partly", PlacePart, false, false, "gala (interrupted).nzq", "gala (interrupted, whole).nzq" },
    { "as it is", Damaged, false, false, "gala (interrupted).nzq", nullptr },
    { "as it is, old notes beside", Damaged, true, false, "gala (interrupted 2).nzq", nullptr },
    { "partly, notes not beside", PlacePart, false, true, nullptr, nullptr },
    { "as it is, notes not beside", Damaged, false, true, nullptr, nullptr },
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "shows/" + std::to_string(n++);
    tree.Dir(folder);
    if (c.oldNotes)
      tree.File(folder + "/gala (interrupted).nzq.notes", "older notes");
    WorkingCopy killed(tree.Path("state/work files"), tree.Path(folder), tree.Path(folder + "/gala.nzq"));
    ASSERT_FALSE(killed.Path().empty());
    killed.Kill();
    WriteText(killed.Path(), "recorded");
    tree.File(folder + "/prepared", "placed");
    g_preparedShow = tree.Path(folder + "/prepared");
    const std::string entry = JournalEntry();
    ASSERT_FALSE(entry.empty());

    g_completed.clear();
    HArray<LTmpFile::KeptFile> kept;
    {
      std::optional<SmallDisk> full;
      if (c.showsFull)
        full.emplace(tree.Path(folder), 0);
      LTmpFile::CleanJournal(nullptr, c.completer, &kept);
    }
    ASSERT_EQ(g_completed.size(), 1u);
    EXPECT_EQ(g_completed[0].second, "notes");
    ASSERT_EQ(kept.GetSize(), 1);
    const LTmpFile::KeptFile& file = kept[0];
    EXPECT_FALSE(file.completed);
    if (!c.kept) {
      EXPECT_TRUE(file.later);
      EXPECT_EQ(std::string(file.reason.CStr()).rfind("its notes could not be kept beside it (", 0), 0u)
        << file.reason.CStr();
      EXPECT_EQ(ReadText(killed.Path()), "recorded");
      EXPECT_EQ(ReadText(NotesOfEntry(entry)), "notes");
      EXPECT_TRUE(std::filesystem::exists(entry));
      EXPECT_EQ(OneEndingWith(tree.Path(folder), ")"), "");
      EXPECT_EQ(OneEndingWith(tree.Path(folder), ").nzq"), "") << "nothing kept beside yet";
      EXPECT_FALSE(tree.Exists(folder + "/placed.nzq"));
      // The next start, with room, keeps it with its notes.
      if (c.completer == PlacePart)
        tree.File(folder + "/prepared", "placed");
      HArray<LTmpFile::KeptFile> next;
      LTmpFile::CleanJournal(nullptr, c.completer, &next);
      ASSERT_EQ(next.GetSize(), 1);
      EXPECT_FALSE(next[0].later);
      EXPECT_EQ(ReadText(std::string(next[0].notes.CStr())), "notes");
      EXPECT_EQ(JournalEntries(), 0u);
      continue;
    }
    EXPECT_FALSE(file.later);
    EXPECT_EQ(file.partly, c.whole != nullptr);
    EXPECT_EQ(std::string(file.path.CStr()), tree.Path(folder + "/" + c.kept));
    const std::string uncompleted = c.whole ? tree.Path(folder + "/" + c.whole) : tree.Path(folder + "/" + c.kept);
    if (c.whole) {
      EXPECT_EQ(std::string(file.whole.CStr()), uncompleted);
      EXPECT_EQ(ReadText(tree.Path(folder + "/" + c.kept)), "placed");
      EXPECT_EQ(std::string(file.reason.CStr()), "The show holds 2.5 s of the 4.0 s recorded.");
    }
    EXPECT_EQ(ReadText(uncompleted), "recorded");
    EXPECT_EQ(std::string(file.notes.CStr()), uncompleted + ".notes");
    EXPECT_EQ(ReadText(uncompleted + ".notes"), "notes");
    EXPECT_FALSE(std::filesystem::exists(killed.Path()));
    if (c.oldNotes) {
      EXPECT_EQ(ReadText(tree.Path(folder + "/gala (interrupted).nzq.notes")), "older notes");
    }
    EXPECT_EQ(JournalEntries(), 0u) << "entry and notes gone from the journal";
  }
}

// Where the journal cannot take a recording's entry (there is no journal folder, or it is
// read-only or full), entry and notes lie beside the work file and the folder is remembered: a
// start leaves them while the run goes on, and once it was killed completes the recording with
// its notes, as one of the journal's own, and forgets the folder.
TEST_F(TmpFileJournal, ARecordingWhoseJournalCannotTakeItsEntryIsFoundAtTheNextStart)
{
  const std::string journal = tree.Path("state/work files");
  for (const char* state : { "none", "read-only", "full" }) {
    SCOPED_TRACE(state);
    const std::string folder = std::string("shows/") + state;
    tree.Dir(folder);
    const std::string full = XAFsName<char>(tree.Path(folder).c_str()).FullPath().CStr();
    if (std::string(state) == "read-only")
      chmod(journal.c_str(), 0555);
    WorkingCopy running(journal, tree.Path(folder), tree.Path(folder + "/gala.nzq"), state);
    chmod(journal.c_str(), 0755);
    ASSERT_FALSE(running.Path().empty());
    EXPECT_EQ(JournalEntries(), 0u);
    EXPECT_TRUE(std::filesystem::exists(running.Path() + ".entry"));
    EXPECT_EQ(ReadText(running.Path() + ".notes"), "notes");
    EXPECT_EQ(RememberedFolders(), std::vector<std::string>({ full }));

    HArray<LTmpFile::KeptFile> whileRunning;
    LTmpFile::CleanJournal(nullptr, RecordCompletion, &whileRunning);
    EXPECT_EQ(whileRunning.GetSize(), 0);
    EXPECT_TRUE(std::filesystem::exists(running.Path() + ".entry"));
    EXPECT_EQ(RememberedFolders(), std::vector<std::string>({ full }));

    running.Kill();
    g_completed.clear();
    HArray<LTmpFile::KeptFile> kept;
    LTmpFile::CleanJournal(nullptr, RecordCompletion, &kept);
    ASSERT_EQ(kept.GetSize(), 1);
    EXPECT_TRUE(kept[0].completed);
    EXPECT_EQ(std::string(kept[0].path.CStr()), tree.Path(folder + "/gala (interrupted).nzq"));
    ASSERT_EQ(g_completed.size(), 1u);
    EXPECT_EQ(g_completed[0].second, "notes");
    EXPECT_FALSE(std::filesystem::exists(running.Path() + ".entry"));
    EXPECT_FALSE(std::filesystem::exists(running.Path() + ".notes"));
    EXPECT_TRUE(RememberedFolders().empty());
  }
}

// Where a work file's entry went, its notes go with it; Journaled tells whether a start would
// find it: in the journal, or beside it in a folder that could be remembered.
TEST_F(TmpFileJournal, NotesGoWhereverTheEntryCanAndJournaledSaysWhetherAStartFindsThem)
{
  {
    LTmpFile work;
    ASSERT_TRUE(work.CreateWork(tree.Path("shows").c_str(), "nzq", tree.Path("shows/gala.nzq").c_str()));
    EXPECT_TRUE(work.Journaled());
    EXPECT_EQ(std::string(work.NotesPath().CStr()), NotesOfEntry(JournalEntry()));
  }
  ASSERT_TRUE(LTmpFile::SetJournalFolder(nullptr));
  for (const bool remembered : { true, false }) {
    SCOPED_TRACE(remembered);
    LTmpFile::SetBesideFoldersKey(remembered ? kBesideKey : nullptr);
    LTmpFile work;
    ASSERT_TRUE(work.CreateWork(tree.Path("shows").c_str(), "nzq", tree.Path("shows/gala.nzq").c_str()));
    EXPECT_EQ(work.Journaled(), remembered);
    const std::string path = work.CStr();
    EXPECT_EQ(std::string(work.NotesPath().CStr()), path + ".notes");
    EXPECT_TRUE(std::filesystem::exists(path + ".entry"));
    WriteText(path + ".notes", "notes");
    work.Remove();
    EXPECT_FALSE(std::filesystem::exists(path + ".entry"));
    EXPECT_FALSE(std::filesystem::exists(path + ".notes"));
  }
  LTmpFile conversion;
  ASSERT_TRUE(conversion.CreateWork(tree.Path("shows").c_str(), "nzq"));
  EXPECT_FALSE(conversion.Journaled());
  EXPECT_TRUE(conversion.NotesPath().IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(std::string(conversion.CStr()) + ".entry"));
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
