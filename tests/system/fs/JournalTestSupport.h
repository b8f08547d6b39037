#pragma once
// What the tests of the journal of work files share: a fixture with a journal folder and settings
// of its own, another running copy of the program with a work file (WorkingCopy, a helper run of
// the disabled test TmpFileJournalChild.DISABLED_MakesAWorkFileAndWaits), the completers the
// clean-up is handed in place of the show-file library's, and a folder made to look like a disk
// of its own (OtherDisk).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/NativeNames.h"
#include "platform/registry/RegistryStore.h"
#include "system/fs/LBesideFolders.h"
#include "system/fs/LKilledRecording.h"
#include "system/fs/LWorkFileJournal.h"
#include "system/modules/LRegistryKey.h"
#include "tests/system/fs/HelperProcess.h"
#include "tests/system/fs/TempTree.h"

namespace journaltest {

// The name part after the last separator.
inline std::string NameOf(const XAString<char>& path)
{
  std::string p = path.CStr();
  return p.substr(p.find_last_of("/\\") + 1);
}

inline void WriteText(const std::string& path, const std::string& text)
{
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// text with the value of its line tagged tag (not its first: a journal entry's "id ", say)
// changed by change.
inline std::string WithLine(std::string text, const std::string& tag,
                            const std::function<std::string(const std::string&)>& change)
{
  const std::size_t line = text.find("\n" + tag);
  if (line == std::string::npos)
    return text;
  const std::size_t at = line + 1 + tag.size();
  const std::size_t end = text.find('\n', at);
  return text.replace(at, end - at, change(text.substr(at, end - at)));
}

// The name as the program holds it.
inline std::string Held(const std::string& native) { return fs_ansi_from_utf8(native.c_str()); }

// Where a helper run makes its work file: the journal folder and the work folder, through the
// environment, what its journal is like (as it is, none at all, read-only (made so by the
// test), or full), and the folder it sees as a disk of its own (none when empty).
constexpr char kJournalVar[] = "NZQ_TEST_JOURNAL";
constexpr char kWorkFolderVar[] = "NZQ_TEST_WORK_FOLDER";
constexpr char kKeepForVar[] = "NZQ_TEST_KEEP_FOR";
constexpr char kJournalStateVar[] = "NZQ_TEST_JOURNAL_STATE";
constexpr char kBesideKeyVar[] = "NZQ_TEST_BESIDE_KEY";
constexpr char kOtherDiskVar[] = "NZQ_TEST_OTHER_DISK";
constexpr char kWorkLine[] = "WORK ";
// Where the tests remember folders with entries beside their files.
constexpr char kBesideKey[] = "Nzq Creator\\Work Files";

// Another running copy of the program with a work file: a process of its own that makes one and
// then waits, until it is killed (as by a power cut or kill -9) or gives up after a while.
class WorkingCopy : public HelperProcess {
public:
  WorkingCopy(const std::string& journal, const std::string& folder, const std::string& keepFor = "",
              const std::string& journalState = "", const std::string& otherDisk = "")
    : HelperProcess("TmpFileJournalChild.DISABLED_MakesAWorkFileAndWaits",
                    { { kJournalVar, journal },
                      { kWorkFolderVar, folder },
                      { kKeepForVar, keepFor },
                      { kJournalStateVar, journalState },
                      { kBesideKeyVar, kBesideKey },
                      { kOtherDiskVar, otherDisk } },
                    kWorkLine)
  {
  }
  const std::string& Path() const { return Said(); }
};

// A folder that this program's statvfs (the hook in LWorkFileJournalTest.cpp) shows on a disk of
// its own, with everything below it, for the scope: as a disk mounted there.
class OtherDisk {
public:
  explicit OtherDisk(const std::string& folder) { Set(folder); }
  ~OtherDisk() { Set(""); }
  OtherDisk(const OtherDisk&) = delete;
  OtherDisk& operator=(const OtherDisk&) = delete;

  // Whether native path lies on the disk.
  static bool Holds(const char* path)
  {
    std::lock_guard<std::mutex> lock(Mutex());
    const std::string& folder = Folder();
    const std::string text = path ? path : "";
    return !folder.empty() && text.compare(0, folder.size(), folder) == 0 &&
           (text.size() == folder.size() || text[folder.size()] == '/');
  }

private:
  static std::mutex& Mutex()
  {
    static std::mutex mutex;
    return mutex;
  }
  static std::string& Folder()
  {
    static std::string folder;
    return folder;
  }
  static void Set(const std::string& folder)
  {
    std::lock_guard<std::mutex> lock(Mutex());
    Folder() = folder;
  }
};

// A journal folder ("state/work files") and settings of the test's own, in a temporary tree with
// the folders "shows" and "other".
class WorkFileJournal : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(tree.Ok());
    tree.Dir("shows");
    tree.Dir("other");
    ASSERT_TRUE(LWorkFileJournal::SetJournalFolder(tree.Path("state/work files").c_str()));
    // The settings of this test (and of its helper runs, which inherit the variable) apart.
    setenv("NZQ_REGISTRY_DIR", tree.Path("settings").c_str(), 1);
    RegistryStore::Instance().ForgetLoaded();
    LBesideFolders::SetKey(kBesideKey);
  }
  void TearDown() override
  {
    LWorkFileJournal::SetJournalFolder(nullptr);
    LBesideFolders::SetKey(nullptr);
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
  // The folders remembered as holding entries beside their files, each without the serial
  // number of its disk before it ("<digits>|").
  static std::vector<std::string> RememberedFolders()
  {
    std::vector<std::string> folders;
    for (const auto& [folder, disk] : RememberedFoldersAndDisks())
      folders.push_back(folder);
    return folders;
  }
  static std::vector<std::pair<std::string, std::string>> RememberedFoldersAndDisks()
  {
    std::vector<std::pair<std::string, std::string>> folders;
    LRegistryKey key(kBesideKey, false);
    XAString<char> bytes;
    if (!key.ReadBinary("Folders", bytes))
      return folders;
    const std::string all(bytes.CStr(), std::size_t(bytes.Length()));
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = all.find('\0', at);
      const std::string item = all.substr(at, end - at);
      const std::size_t bar = item.find('|');
      const bool disk = bar != std::string::npos && bar > 0 && item.find_first_not_of("0123456789") == bar;
      folders.emplace_back(disk ? item.substr(bar + 1) : item, disk ? item.substr(0, bar) : "");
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

  TempTree tree;
};

// What the fake completers were handed: the work file's name and its notes' text, and the text
// of the notes' second copy.
inline std::vector<std::pair<std::string, std::string>> g_completed;
inline std::vector<std::string> g_completedTwins;

inline void ForgetCompleted()
{
  g_completed.clear();
  g_completedTwins.clear();
}

inline void Handed(const char* work, const char* notes, const char* twinNotes)
{
  g_completed.emplace_back(NameOf(XAString<char>(work)), ReadText(notes));
  g_completedTwins.push_back(ReadText(twinNotes));
}

// Completes the work file; asked for the show beside it, makes that beside it ("completed").
inline LKilledRecording::Completion RecordCompletion(const char* work, const char* notes, const char* twinNotes,
                                                     LKilledRecording::CompletionResult& result)
{
  Handed(work, notes, twinNotes);
  if (result.showBeside) {
    const std::string show = std::filesystem::path(work).parent_path() / "completed.nzq";
    WriteText(show, "completed");
    result.show = show.c_str();
  }
  return LKilledRecording::Completion::Completed;
}

// Asked whether it holds the recording (onlyIfAgrees), tells by what it holds: the file the test
// recorded ("recorded") agrees, any other does not; one that agrees is completed as
// RecordCompletion completes it. g_askedToAgree: what the last call was asked.
inline bool g_askedToAgree = false;
constexpr char kDoesNotAgree[] = "its records do not agree with its notes";

inline LKilledRecording::Completion CompleteWhereItAgrees(const char* work, const char* notes, const char* twinNotes,
                                                          LKilledRecording::CompletionResult& result)
{
  g_askedToAgree = result.onlyIfAgrees;
  if (result.onlyIfAgrees && ReadText(work) != "recorded") {
    Handed(work, notes, twinNotes);
    result.reason = kDoesNotAgree;
    return LKilledRecording::Completion::Disagrees;
  }
  return RecordCompletion(work, notes, twinNotes, result);
}

inline LKilledRecording::Completion NotNow(const char* work, const char* notes, const char* twinNotes,
                                           LKilledRecording::CompletionResult& result)
{
  Handed(work, notes, twinNotes);
  result.reason = "No space left on device";
  return LKilledRecording::Completion::Later;
}

// A completer that completes part of the file: it puts the show it made (prepared by the test)
// beside the work file.
inline std::string g_preparedShow;

inline LKilledRecording::Completion PlacePart(const char* work, const char* notes, const char* twinNotes,
                                              LKilledRecording::CompletionResult& result)
{
  Handed(work, notes, twinNotes);
  const std::string show = std::filesystem::path(work).parent_path() / "placed.nzq";
  std::filesystem::rename(g_preparedShow, show);
  result.show = show.c_str();
  result.reason = "The show holds 2.5 s of the 4.0 s recorded.";
  return LKilledRecording::Completion::Partly;
}

inline LKilledRecording::Completion Damaged(const char* work, const char* notes, const char* twinNotes,
                                            LKilledRecording::CompletionResult& result)
{
  Handed(work, notes, twinNotes);
  result.reason = "It does not read as a recording: Invalid format!";
  return LKilledRecording::Completion::AsItIs;
}

inline LKilledRecording::Completion HoldsNothing(const char* work, const char* notes, const char* twinNotes,
                                                 LKilledRecording::CompletionResult&)
{
  Handed(work, notes, twinNotes);
  return LKilledRecording::Completion::Nothing;
}

// The path of the one file in folder whose name ends with ending; empty when there is none or
// several.
inline std::string OneEndingWith(const std::string& folder, const std::string& ending)
{
  std::vector<std::string> found;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    const std::string name = file.path().filename().string();
    if (name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      found.push_back(file.path().string());
  }
  return found.size() == 1 ? found[0] : std::string();
}

} // namespace journaltest
