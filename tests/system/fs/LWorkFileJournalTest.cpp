// The journal of work files: entries of killed runs, of running copies and of other machines,
// damaged and planted entries, disks out of reach, and entries beside their work files in the
// folders the settings remember.

#include "system/fs/LWorkFileJournal.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/FileApi.h"
#include "system/fs/LTmpFile.h"
#include "tests/platform/fs/SmallDisk.h"
#include "tests/system/fs/JournalTestSupport.h"
#include "tests/system/fs/ModesHold.h"

using namespace journaltest;

// Every statvfs of this test program: below the folder of an OtherDisk, a disk of its own.
extern "C" int statvfs(const char* path, struct statvfs* info)
{
  static const auto next = reinterpret_cast<int (*)(const char*, struct statvfs*)>(dlsym(RTLD_NEXT, "statvfs"));
  const int result = next(path, info);
  if (result == 0 && OtherDisk::Holds(path))
    info->f_fsid ^= 0x5A5A5A5Au;
  return result;
}

TEST(TmpFileJournalChild, DISABLED_MakesAWorkFileAndWaits)
{
  const char* journal = std::getenv(kJournalVar);
  const char* folder = std::getenv(kWorkFolderVar);
  const char* state = std::getenv(kJournalStateVar);
  ASSERT_TRUE(journal && folder && state);
  // "unremembered": no journal, and settings that cannot take the folder of the entry beside
  // the work file (both read-only).
  const std::string journalState = state;
  if (journalState != "none" && journalState != "unremembered") {
    ASSERT_TRUE(LWorkFileJournal::SetJournalFolder(journal));
  }
  if (journalState != "unremembered")
    LBesideFolders::SetKey(std::getenv(kBesideKeyVar));
  const char* otherDisk = std::getenv(kOtherDiskVar);
  std::optional<OtherDisk> disk;
  if (otherDisk && *otherDisk)
    disk.emplace(otherDisk);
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
  if (!work.TwinNotesPath().IsEmpty())
    WriteText(work.TwinNotesPath().CStr(), "notes2");
  std::printf("%s%s\n", kWorkLine, work.CStr());
  std::fflush(stdout);
  for (int i = 0; i < HelperProcess::kWaitMs / 100; ++i)
    usleep(100000);
}

TEST_F(WorkFileJournal, LeftoversOfAKilledRunAreRemovedAndNothingElse)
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
  EXPECT_EQ(LWorkFileJournal::CleanJournal(), 0);
  LTmpFile second;
  ASSERT_TRUE(second.CreateWork(tree.Path("shows").c_str(), "nzq"));
  EXPECT_TRUE(tree.Exists("shows/" + leftover));

  // Killed: its file stays, and so does its entry, until a run in that folder or the next start.
  running.Kill();
  EXPECT_TRUE(tree.Exists("shows/" + leftover));
  EXPECT_EQ(LWorkFileJournal::CleanJournal(tree.Path("other").c_str()), 0) << "another folder's run leaves it";
  EXPECT_TRUE(tree.Exists("shows/" + leftover));
  ASSERT_TRUE(LWorkFileJournal::SetJournalFolder(tree.Path("state/work files").c_str()));
  EXPECT_EQ(LWorkFileJournal::CleanJournal(), 1);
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
TEST_F(WorkFileJournal, EntriesNamingALinkAnotherExtensionOrAnotherMachineTouchNothing)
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

    EXPECT_EQ(LWorkFileJournal::CleanJournal(), 0);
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

// A ".new" entry whose run was killed before it became an entry (empty, or cut short while it was
// written) is removed at the next start; one a running copy holds stays, and so does a whole
// one of another machine.
TEST_F(WorkFileJournal, NewEntriesThatNeverBecameEntriesGoAtTheStart)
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

  EXPECT_EQ(LWorkFileJournal::CleanJournal(tree.Path("shows").c_str()), 0);
  EXPECT_EQ(JournalEntries(), 4u) << "a run's clean-up of its folder leaves them";
  EXPECT_EQ(LWorkFileJournal::CleanJournal(), 0);
  EXPECT_FALSE(tree.Exists("state/work files/3039-0000ABCD.new"));
  EXPECT_FALSE(tree.Exists("state/work files/3039-0000ABCE.new"));
  EXPECT_TRUE(tree.Exists("state/work files/3039-0000ABCF.new")) << "held by a running copy";
  EXPECT_TRUE(tree.Exists("state/work files/3039-0000ABD0.new")) << "another machine's";
  CloseHandle(held);
}

// Counts of an older form of the journal, files of their own beside the entries: the start never
// reads or writes them, so that a link planted under such a name (to a user's file) and a FIFO
// (which would hold the start up) stay as they are; a regular one goes once its entry has gone.
TEST_F(WorkFileJournal, OldCountsAreNeitherWrittenThroughNorWaitedOn)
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

  HArray<LKilledRecording::KeptFile> later;
  LWorkFileJournal::CleanJournal(nullptr, NotNow, &later);
  EXPECT_EQ(later.GetSize(), 2);
  EXPECT_FALSE(tree.Exists("state/work files/3039-0000DEAD.tries"));
  HArray<LKilledRecording::KeptFile> completed;
  LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &completed);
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
// complete: it goes, with both copies of its notes, unsaid.
TEST_F(WorkFileJournal, AnEntryWhoseFolderCannotBeReachedStaysUntilItCan)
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

  ForgetCompleted();
  HArray<LKilledRecording::KeptFile> kept;
  EXPECT_EQ(LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &kept), 0);
  EXPECT_TRUE(g_completed.empty());
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_TRUE(kept[0].later);
  EXPECT_EQ(std::string(kept[0].path.CStr()), recording.Path());
  EXPECT_EQ(std::string(kept[0].reason.CStr()), "its folder '" + tree.Path("shows/stick") + "' cannot be reached");
  EXPECT_EQ(JournalEntries(), 3u) << "the two entries on the missing folder, with the recording's notes";
  EXPECT_FALSE(std::filesystem::exists(gone.Path() + ".notes2")) << "the second copy beside the file that is gone";

  std::filesystem::rename(tree.Path("unmounted"), tree.Path("shows/stick"));
  HArray<LKilledRecording::KeptFile> back;
  EXPECT_EQ(LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &back), 1);
  ASSERT_EQ(back.GetSize(), 1);
  EXPECT_TRUE(back[0].completed);
  ASSERT_EQ(g_completed.size(), 1u);
  EXPECT_EQ(g_completed[0].second, "notes");
  EXPECT_EQ(g_completedTwins[0], "notes2");
  EXPECT_TRUE(tree.Exists("shows/stick/gala (interrupted).nzq"));
  EXPECT_FALSE(std::filesystem::exists(recording.Path() + ".notes2"));
  EXPECT_FALSE(std::filesystem::exists(converting.Path()));
  EXPECT_EQ(JournalEntries(), 0u);
}

// A disk that is not mounted leaves its mount point behind, an empty folder on the disk above:
// the folder is there, the file not, yet the file is not gone. The recording stays until its
// disk is back. (The entry is made to name another disk than the one the folder is on, as it
// would when the file was made on the stick.)
TEST_F(WorkFileJournal, AnEmptyMountPointIsNotTheFolderTheFileWasIn)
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
  HArray<LKilledRecording::KeptFile> away;
  LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &away);
  ASSERT_EQ(away.GetSize(), 1);
  EXPECT_TRUE(away[0].later);
  EXPECT_EQ(std::string(away[0].reason.CStr()), "its folder '" + stick + "' cannot be reached");
  EXPECT_EQ(JournalEntries(), 2u);

  ASSERT_EQ(rmdir(stick.c_str()), 0);
  std::filesystem::rename(tree.Path("unmounted"), stick);
  HArray<LKilledRecording::KeptFile> back;
  LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &back);
  ASSERT_EQ(back.GetSize(), 1);
  EXPECT_TRUE(back[0].completed);
  EXPECT_TRUE(std::filesystem::exists(stick + "/gala (interrupted).nzq"));
}

// Where the journal cannot take a recording's entry (there is no journal folder, or it is
// read-only or full), entry and notes (both copies) lie beside the work file and the folder is
// remembered: a start leaves them while the run goes on, and once it was killed completes the
// recording with its notes, as one of the journal's own, and forgets the folder.
TEST_F(WorkFileJournal, ARecordingWhoseJournalCannotTakeItsEntryIsFoundAtTheNextStart)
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
    EXPECT_EQ(ReadText(running.Path() + ".notes2"), "notes2");
    EXPECT_EQ(RememberedFolders(), std::vector<std::string>({ full }));

    HArray<LKilledRecording::KeptFile> whileRunning;
    LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &whileRunning);
    EXPECT_EQ(whileRunning.GetSize(), 0);
    EXPECT_TRUE(std::filesystem::exists(running.Path() + ".entry"));
    EXPECT_EQ(RememberedFolders(), std::vector<std::string>({ full }));

    running.Kill();
    ForgetCompleted();
    HArray<LKilledRecording::KeptFile> kept;
    LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &kept);
    ASSERT_EQ(kept.GetSize(), 1);
    EXPECT_TRUE(kept[0].completed);
    EXPECT_EQ(std::string(kept[0].path.CStr()), tree.Path(folder + "/gala (interrupted).nzq"));
    ASSERT_EQ(g_completed.size(), 1u);
    EXPECT_EQ(g_completed[0].second, "notes");
    EXPECT_EQ(g_completedTwins[0], "notes2");
    EXPECT_FALSE(std::filesystem::exists(running.Path() + ".entry"));
    EXPECT_FALSE(std::filesystem::exists(running.Path() + ".notes"));
    EXPECT_FALSE(std::filesystem::exists(running.Path() + ".notes2"));
    EXPECT_TRUE(RememberedFolders().empty());
  }
}

// With the state folder in a home named in Cyrillic, journaling works: a killed run's work file is
// removed at the next start, a killed recording's is completed and kept beside its destination,
// in folders named in other alphabets.
TEST_F(WorkFileJournal, AJournalInAHomeNamedInCyrillicCleansUpAfterKilledRuns)
{
  const std::string journal = Held(tree.Path("\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD/.local/state/work files")); // Иван
  const std::string shows = "\xD0\xA8\xD0\xBE\xD1\x83"; // Шоу
  const std::string cars = "\xC5\xA0koda";                  // Škoda
  tree.Dir(shows);
  tree.Dir(cars);
  ASSERT_TRUE(LWorkFileJournal::SetJournalFolder(journal.c_str()));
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

  ForgetCompleted();
  HArray<LKilledRecording::KeptFile> kept;
  EXPECT_EQ(LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &kept), 1);
  EXPECT_FALSE(tree.Exists(cars + "/" + removedName));
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_EQ(std::string(kept[0].path.CStr()), Held(tree.Path(shows + "/gala (interrupted).nzq")));
  EXPECT_TRUE(tree.Exists(shows + "/gala (interrupted).nzq"));
  EXPECT_FALSE(tree.Exists(shows + "/" + recordingName));
  LWorkFileJournal::SetJournalFolder(nullptr);
}


// A folder remembered for the entries beside their work files is kept by its disk, as an entry
// is: a start that finds it on another disk (the empty mount point of its disk not mounted)
// keeps it, and a start that finds it on its own disk again completes what lies in it and only
// then forgets it.
TEST_F(WorkFileJournal, ARememberedFolderIsKeptByItsDisk)
{
  const std::string stick = tree.Path("stick");
  tree.Dir("stick");
  const std::string full = XAFsName<char>(stick.c_str()).FullPath().CStr();
  {
    OtherDisk mounted(stick);
    WorkingCopy killed(tree.Path("state/work files"), stick, stick + "/gala.nzq", "none", stick);
    ASSERT_FALSE(killed.Path().empty());
    killed.Kill();
  }
  ASSERT_EQ(RememberedFolders(), std::vector<std::string>({ full }));

  std::filesystem::rename(stick, tree.Path("unmounted"));
  tree.Dir("stick");
  ForgetCompleted();
  HArray<LKilledRecording::KeptFile> away;
  LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &away);
  EXPECT_EQ(away.GetSize(), 0);
  EXPECT_EQ(RememberedFolders(), std::vector<std::string>({ full })) << "kept for its disk";

  ASSERT_EQ(rmdir(stick.c_str()), 0);
  std::filesystem::rename(tree.Path("unmounted"), stick);
  OtherDisk mounted(stick);
  HArray<LKilledRecording::KeptFile> back;
  LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &back);
  ASSERT_EQ(back.GetSize(), 1);
  EXPECT_TRUE(back[0].completed);
  ASSERT_EQ(g_completed.size(), 1u);
  EXPECT_EQ(g_completed[0].second, "notes");
  EXPECT_TRUE(std::filesystem::exists(stick + "/gala (interrupted).nzq"));
  EXPECT_TRUE(RememberedFolders().empty());
}

// A work file the user opens where it did not open as a show: the entry of a killed recording
// that names it in the journal has it settled as the start settles it, told every time it is
// put off; a conversion's work file is no recording, and stays as it is.
TEST_F(WorkFileJournal, AWorkFileOpenedIsSettledAsTheStartWouldSettleIt)
{
  const std::string journal = tree.Path("state/work files");
  WorkingCopy recording(journal, tree.Path("shows"), tree.Path("shows/gala.nzq"));
  WorkingCopy putOff(journal, tree.Path("other"), tree.Path("other/ball.nzq"));
  WorkingCopy conversion(journal, tree.Path("shows"));
  ASSERT_FALSE(recording.Path().empty());
  ASSERT_FALSE(putOff.Path().empty());
  ASSERT_FALSE(conversion.Path().empty());
  recording.Kill();
  putOff.Kill();
  conversion.Kill();

  ForgetCompleted();
  LKilledRecording::KeptFile kept;
  ASSERT_EQ(LWorkFileJournal::CompleteOpened(recording.Path().c_str(), RecordCompletion, kept),
            LWorkFileJournal::Opened::Settled);
  EXPECT_TRUE(kept.completed);
  EXPECT_EQ(std::string(kept.path.CStr()), tree.Path("shows/gala (interrupted).nzq"));
  EXPECT_EQ(std::string(kept.destination.CStr()), tree.Path("shows/gala.nzq"));
  ASSERT_EQ(g_completed.size(), 1u);
  EXPECT_EQ(g_completed[0].second, "notes");
  EXPECT_FALSE(std::filesystem::exists(recording.Path()));
  EXPECT_EQ(JournalEntries(), 3u) << "the other two entries and the put-off one's notes";

  for (int open = 1; open <= LKilledRecording::kMaxCompletionTries + 1; ++open) {
    SCOPED_TRACE(open);
    ASSERT_EQ(LWorkFileJournal::CompleteOpened(putOff.Path().c_str(), NotNow, kept),
              LWorkFileJournal::Opened::Settled);
    EXPECT_TRUE(kept.later);
    EXPECT_EQ(std::string(kept.reason.CStr()), "No space left on device");
    EXPECT_EQ(std::string(kept.path.CStr()), putOff.Path());
  }

  ForgetCompleted();
  EXPECT_EQ(LWorkFileJournal::CompleteOpened(conversion.Path().c_str(), RecordCompletion, kept),
            LWorkFileJournal::Opened::NotARecording);
  EXPECT_TRUE(g_completed.empty());
  EXPECT_TRUE(std::filesystem::exists(conversion.Path()));
  EXPECT_EQ(JournalEntries(), 3u);
}

// Opened while the run that records it still holds its entry (beside it, where neither the
// journal nor the settings could take it): nothing is touched, and the folder is remembered, so
// that the start after the run was killed completes it.
TEST_F(WorkFileJournal, AWorkFileStillRecordedIsLeftAndFoundByTheNextStart)
{
  WorkingCopy running(tree.Path("state/work files"), tree.Path("shows"), tree.Path("shows/gala.nzq"), "unremembered");
  ASSERT_FALSE(running.Path().empty());
  ASSERT_TRUE(std::filesystem::exists(running.Path() + ".entry"));
  ASSERT_TRUE(RememberedFolders().empty());
  const std::string entry = ReadText(running.Path() + ".entry");

  ForgetCompleted();
  LKilledRecording::KeptFile kept;
  EXPECT_EQ(LWorkFileJournal::CompleteOpened(running.Path().c_str(), RecordCompletion, kept),
            LWorkFileJournal::Opened::Recording);
  EXPECT_TRUE(g_completed.empty());
  EXPECT_EQ(ReadText(running.Path() + ".entry"), entry);
  EXPECT_EQ(ReadText(running.Path() + ".notes"), "notes");
  EXPECT_TRUE(std::filesystem::exists(running.Path()));
  const std::string shows = XAFsName<char>(tree.Path("shows").c_str()).FullPath().CStr();
  EXPECT_EQ(RememberedFolders(), std::vector<std::string>({ shows }));

  running.Kill();
  HArray<LKilledRecording::KeptFile> started;
  LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &started);
  ASSERT_EQ(started.GetSize(), 1);
  EXPECT_TRUE(started[0].completed);
  ASSERT_EQ(g_completed.size(), 1u);
  EXPECT_EQ(g_completed[0].second, "notes");
  EXPECT_FALSE(std::filesystem::exists(running.Path() + ".entry"));
  EXPECT_TRUE(RememberedFolders().empty());
}

// Another copy of the program records (its work file locked by it, its entry in its journal):
// this copy opens the work file through a link to its folder, with that journal and with a
// journal of its own that has no entry for it (another user's settings), and starts: the file
// is left as it is, said to be still recorded, and nothing is completed. Once that copy is gone,
// the file reached through the link is settled by its entry, as the start would settle it.
TEST_F(WorkFileJournal, AWorkFileStillRecordedIsLeftWhicheverPathAndJournalReachIt)
{
  const std::string journal = tree.Path("state/work files");
  const std::string ownJournal = tree.Path("state/another user's work files");
  WorkingCopy running(journal, tree.Path("shows"), tree.Path("shows/gala.nzq"));
  ASSERT_FALSE(running.Path().empty());
  WriteText(running.Path(), "recorded so far");
  ASSERT_EQ(symlink(tree.Path("shows").c_str(), tree.Path("link").c_str()), 0);
  const std::string viaLink = tree.Path("link/" + NameOf(XAString<char>(running.Path().c_str())));

  for (const std::string& folder : { journal, ownJournal }) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(LWorkFileJournal::SetJournalFolder(folder.c_str()));
    g_completed.clear();
    LKilledRecording::KeptFile kept;
    EXPECT_EQ(LWorkFileJournal::CompleteOpened(viaLink.c_str(), RecordCompletion, kept),
              LWorkFileJournal::Opened::Recording);
    HArray<LKilledRecording::KeptFile> started;
    LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &started);
    EXPECT_EQ(started.GetSize(), 0);
    EXPECT_TRUE(g_completed.empty());
    EXPECT_EQ(ReadText(running.Path()), "recorded so far");
    EXPECT_EQ(ReadText(NotesOfEntry(OneEndingWith(journal, ".entry"))), "notes");
  }
  EXPECT_EQ(OneEndingWith(tree.Path("shows"), ".nzq"), running.Path()) << "nothing made beside it";

  running.Kill();
  ASSERT_TRUE(LWorkFileJournal::SetJournalFolder(journal.c_str()));
  g_completed.clear();
  LKilledRecording::KeptFile kept;
  ASSERT_EQ(LWorkFileJournal::CompleteOpened(viaLink.c_str(), RecordCompletion, kept),
            LWorkFileJournal::Opened::Settled);
  EXPECT_TRUE(kept.completed);
  EXPECT_EQ(std::string(kept.path.CStr()), tree.Path("shows/gala (interrupted).nzq"));
  ASSERT_EQ(g_completed.size(), 1u);
  EXPECT_EQ(g_completed[0].second, "notes");
  EXPECT_EQ(OneEndingWith(journal, ".entry"), "");
}
