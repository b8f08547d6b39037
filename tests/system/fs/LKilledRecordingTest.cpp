// What becomes of the work file of a killed recording at the start: completed and kept beside
// its destination, partly with the whole recording beside the show, kept as it is with its
// notes, or put off; the box that tells the user; and a kept file opened later.

#include "system/fs/LKilledRecording.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "system/fs/LTmpFile.h"
#include "tests/platform/fs/SmallDisk.h"
#include "tests/system/fs/JournalTestSupport.h"

using namespace journaltest;

// Killed recordings settled through the test's journal.
class KilledRecording : public WorkFileJournal {};

// A killed run whose file is to be kept (a recording): a run in its folder leaves it, the next
// start completes it with both copies of its notes (which then go) and moves it beside its
// destination, never over a file.
TEST_F(KilledRecording, AKeptWorkFileIsCompletedAndMovedBesideItsDestinationAtTheStart)
{
  tree.File("shows/gala (interrupted).nzq", "an older one");
  WorkingCopy killed(tree.Path("state/work files"), tree.Path("shows"), tree.Path("shows/gala.nzq"));
  ASSERT_FALSE(killed.Path().empty());
  killed.Kill();
  const std::string work = NameOf(XAString<char>(killed.Path().c_str()));

  LTmpFile other;
  ASSERT_TRUE(other.CreateWork(tree.Path("shows").c_str(), "nzq"));
  EXPECT_EQ(LWorkFileJournal::CleanJournal(), 0);
  EXPECT_TRUE(tree.Exists("shows/" + work)) << "only the start takes it";

  ForgetCompleted();
  HArray<LKilledRecording::KeptFile> kept;
  EXPECT_EQ(LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &kept), 0);
  ASSERT_EQ(g_completed.size(), 1u);
  EXPECT_EQ(g_completed[0].first, work);
  EXPECT_EQ(g_completed[0].second, "notes");
  EXPECT_EQ(g_completedTwins[0], "notes2");
  EXPECT_FALSE(std::filesystem::exists(killed.Path() + ".notes2"));
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_EQ(std::string(kept[0].path.CStr()), tree.Path("shows/gala (interrupted 2).nzq"));
  EXPECT_EQ(std::string(kept[0].destination.CStr()), tree.Path("shows/gala.nzq"));
  EXPECT_TRUE(kept[0].completed);
  EXPECT_FALSE(tree.Exists("shows/" + work));
  EXPECT_EQ(ReadText(tree.Path("shows/gala (interrupted).nzq")), "an older one");
  EXPECT_EQ(JournalEntries(), 1u) << "the running work file's entry only";

  // Told once: the next start finds nothing.
  HArray<LKilledRecording::KeptFile> again;
  LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &again);
  EXPECT_EQ(again.GetSize(), 0);
}

// A completion that fails in a way that may pass (a full disk, a stick mounted read-only) is
// tried again at every start, with the notes, for as long as it takes: the first
// kMaxCompletionTries starts say so, later ones are silent, and the start that completes it says
// that.
TEST_F(KilledRecording, AFileThatCannotBeCompletedIsTriedAtEveryStartWithItsNotes)
{
  WorkingCopy killed(tree.Path("state/work files"), tree.Path("shows"), tree.Path("shows/gala.nzq"));
  ASSERT_FALSE(killed.Path().empty());
  killed.Kill();
  const std::string work = NameOf(XAString<char>(killed.Path().c_str()));
  const std::string entry = JournalEntry();
  ASSERT_FALSE(entry.empty());
  for (int start = 1; start <= LKilledRecording::kMaxCompletionTries + 2; ++start) {
    SCOPED_TRACE(start);
    ForgetCompleted();
    HArray<LKilledRecording::KeptFile> kept;
    LWorkFileJournal::CleanJournal(nullptr, NotNow, &kept);
    ASSERT_EQ(g_completed.size(), 1u);
    EXPECT_EQ(g_completed[0].second, "notes");
    if (start <= LKilledRecording::kMaxCompletionTries) {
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
  ForgetCompleted();
  HArray<LKilledRecording::KeptFile> kept;
  LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &kept);
  ASSERT_EQ(g_completed.size(), 1u);
  EXPECT_EQ(g_completed[0].second, "notes");
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_TRUE(kept[0].completed);
  EXPECT_EQ(std::string(kept[0].path.CStr()), tree.Path("shows/gala (interrupted).nzq"));
  EXPECT_EQ(JournalEntries(), 0u);
}

// A file at a killed recording's work file's path is the recording's by what it holds, not by
// the number the system gives its disk. The very file (its disk numbered anew, the disk's own
// serial the same) is completed as ever; the same file where nothing else tells its disk is the
// same, and a copy or restore (another file), only where its records agree with its notes: the
// first in place under the destination's name, the copy into a new show beside it, itself
// untouched with its notes. A file that does not agree is never touched: its notes and its
// destination go beside it and the start says why, once. Opened later, what is made of it is
// named after the destination.
TEST_F(KilledRecording, AFileAtTheWorkFilesPathIsTheRecordingsByWhatItHolds)
{
  enum class Becomes { InPlace, Beside, Untouched };
  struct Case {
    const char* what;
    bool renumbered; // the entry keeps another number of the file's disk
    bool serialKept; // and the disk's own serial as it is now
    bool copied;     // another file, a copy, under the work file's name
    const char* holds;
    bool asked; // to tell whether it agrees
    Becomes becomes;
  };
  const Case cases[] = {
    { "its disk numbered anew, its serial the same", true, true, false, "recorded", false, Becomes::InPlace },
    { "its disk numbered anew, no serial to tell", true, false, false, "recorded", true, Becomes::InPlace },
    { "its disk numbered anew, another file's records", true, false, false, "another's", true, Becomes::Untouched },
    { "a copy", false, true, true, "recorded", true, Becomes::Beside },
    { "a copy of another file", false, true, true, "another's", true, Becomes::Untouched },
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "shows/" + std::to_string(n++);
    tree.Dir(folder);
    const std::string destination = tree.Path(folder + "/gala.nzq");
    const std::string show = tree.Path(folder + "/gala (interrupted).nzq");
    WorkingCopy killed(tree.Path("state/work files"), tree.Path(folder), destination);
    ASSERT_FALSE(killed.Path().empty());
    killed.Kill();
    const std::string work = killed.Path();
    WriteText(work, c.holds);
    if (c.copied) {
      std::filesystem::copy_file(work, work + ".copy");
      std::filesystem::rename(work + ".copy", work);
    }
    const std::string entry = JournalEntry();
    ASSERT_FALSE(entry.empty());
    std::string text = ReadText(entry);
    // A disk that keeps no serial of its own is not known to be the same.
    std::string serial;
    WithLine(text, "volume ", [&serial](const std::string& kept) { return serial = kept; });
    const bool noSerial = serial.empty() || serial == "0";
    if (c.renumbered)
      text = WithLine(text, "id ", [](const std::string& id) { return (id[0] == '1' ? "2" : "1") + id.substr(1); });
    if (!c.serialKept)
      text = WithLine(text, "volume ", [](const std::string& serial) { return serial == "1" ? "2" : "1"; });
    WriteText(entry, text);

    ForgetCompleted();
    g_askedToAgree = false;
    HArray<LKilledRecording::KeptFile> kept;
    LWorkFileJournal::CleanJournal(nullptr, CompleteWhereItAgrees, &kept);
    EXPECT_EQ(g_askedToAgree, c.asked || noSerial);
    ASSERT_EQ(kept.GetSize(), 1);
    EXPECT_EQ(std::string(kept[0].destination.CStr()), destination);
    EXPECT_EQ(JournalEntries(), 0u) << "entry and notes gone from the journal";
    const std::string text0 = LKilledRecording::Text(kept).CStr();
    switch (c.becomes) {
    case Becomes::InPlace:
      EXPECT_TRUE(kept[0].completed);
      EXPECT_EQ(text0, destination + "\n\nThe recording was interrupted. What was recorded is kept as\n" + show);
      EXPECT_EQ(ReadText(show), "recorded");
      EXPECT_FALSE(std::filesystem::exists(work));
      EXPECT_FALSE(std::filesystem::exists(work + ".notes2"));
      continue;
    case Becomes::Beside:
      EXPECT_TRUE(kept[0].completed);
      EXPECT_EQ(text0, destination + "\n\nThe recording was interrupted. What was recorded is kept as\n" + show +
                         "\n\nThe whole recording is kept beside it, with its notes, as\n" + work);
      EXPECT_EQ(ReadText(show), "completed");
      break;
    case Becomes::Untouched:
      EXPECT_EQ(text0, destination + "\n\nThe recording was interrupted and could not be completed:\n" + kDoesNotAgree +
                         "\nIt is kept as it was left, with its notes, as\n" + work);
      EXPECT_FALSE(std::filesystem::exists(show));
      break;
    }
    EXPECT_EQ(ReadText(work), c.holds) << "never changed";
    EXPECT_EQ(ReadText(work + ".notes"), "notes");
    EXPECT_EQ(ReadText(work + ".notes2"), "notes2");
    HArray<LKilledRecording::KeptFile> again;
    LWorkFileJournal::CleanJournal(nullptr, CompleteWhereItAgrees, &again);
    EXPECT_EQ(again.GetSize(), 0) << "said once";

    ForgetCompleted();
    LKilledRecording::KeptFile opened;
    ASSERT_EQ(LWorkFileJournal::CompleteOpened(work.c_str(), CompleteWhereItAgrees, opened),
              LWorkFileJournal::Opened::Settled);
    EXPECT_EQ(std::string(opened.destination.CStr()), destination);
    EXPECT_EQ(std::string(opened.path.CStr()), show);
    EXPECT_EQ(opened.made, c.becomes == Becomes::Beside) << "the show made at the start";
    if (c.becomes == Becomes::Untouched) {
      ASSERT_EQ(g_completed.size(), 2u);
      EXPECT_EQ(g_completed[1].second, "") << "notes that do not agree are not used";
      EXPECT_EQ(ReadText(show), "completed");
    }
    EXPECT_EQ(ReadText(work), c.holds);
  }
}

// The count of starts cannot be written (the journal's disk full): the start says it could not
// complete the file, and leaves file, notes and entry as they were for the next start, which
// tries again with the notes.
TEST_F(KilledRecording, ACountThatCannotBeWrittenLeavesTheFileForTheNextStart)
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
      ForgetCompleted();
      HArray<LKilledRecording::KeptFile> kept;
      LWorkFileJournal::CleanJournal(nullptr, NotNow, &kept);
      ASSERT_EQ(g_completed.size(), 1u);
      EXPECT_EQ(g_completed[0].second, "notes");
      ASSERT_EQ(kept.GetSize(), 1);
      EXPECT_TRUE(kept[0].later);
      EXPECT_TRUE(tree.Exists("shows/" + work));
      EXPECT_EQ(ReadText(entry), before);
      EXPECT_EQ(ReadText(NotesOfEntry(entry)), "notes");
    }
  }
  ForgetCompleted();
  HArray<LKilledRecording::KeptFile> kept;
  LWorkFileJournal::CleanJournal(nullptr, RecordCompletion, &kept);
  ASSERT_EQ(kept.GetSize(), 1);
  EXPECT_TRUE(kept[0].completed);
  ASSERT_EQ(g_completed.size(), 1u);
  EXPECT_EQ(g_completed[0].second, "notes");
}

// What is kept uncompleted keeps its notes, both copies, beside it, so that the recording can
// still be completed later: partly completed, the show made is kept beside the destination, the
// work file whole beside it with its notes; kept as it is, the work file with its notes. Names
// are taken only where all are free. Where the notes cannot be put beside it (the show's disk
// full), everything stays as it was for the next start, and the show made goes (it is made again
// from the whole file).
TEST_F(KilledRecording, WhatIsKeptUncompletedKeepsItsNotesBesideIt)
{
  struct Case {
    const char* what;
    LKilledRecording::Completer completer;
    const char* oldNotes; // notes of an earlier recording, whose file the user removed, beside
    bool showsFull;      // the show's folder on a full disk of its own
    const char* kept;    // the kept file's name (the show, when partly); null: put off
    const char* whole;   // partly: the whole work file's name
  };
  const Case cases[] = {
    { "partly", PlacePart, nullptr, false, "gala (interrupted).nzq", "gala (interrupted, whole).nzq" },
    { "as it is", Damaged, nullptr, false, "gala (interrupted).nzq", nullptr },
    { "as it is, old notes beside", Damaged, ".notes", false, "gala (interrupted 2).nzq", nullptr },
    { "as it is, an old second copy beside", Damaged, ".notes2", false, "gala (interrupted 2).nzq", nullptr },
    { "partly, notes not beside", PlacePart, nullptr, true, nullptr, nullptr },
    { "as it is, notes not beside", Damaged, nullptr, true, nullptr, nullptr },
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "shows/" + std::to_string(n++);
    tree.Dir(folder);
    if (c.oldNotes)
      tree.File(folder + "/gala (interrupted).nzq" + c.oldNotes, "older notes");
    WorkingCopy killed(tree.Path("state/work files"), tree.Path(folder), tree.Path(folder + "/gala.nzq"));
    ASSERT_FALSE(killed.Path().empty());
    killed.Kill();
    WriteText(killed.Path(), "recorded");
    tree.File(folder + "/prepared", "placed");
    g_preparedShow = tree.Path(folder + "/prepared");
    const std::string entry = JournalEntry();
    ASSERT_FALSE(entry.empty());

    ForgetCompleted();
    HArray<LKilledRecording::KeptFile> kept;
    {
      std::optional<SmallDisk> full;
      if (c.showsFull)
        full.emplace(tree.Path(folder), 0);
      LWorkFileJournal::CleanJournal(nullptr, c.completer, &kept);
    }
    ASSERT_EQ(g_completed.size(), 1u);
    EXPECT_EQ(g_completed[0].second, "notes");
    ASSERT_EQ(kept.GetSize(), 1);
    const LKilledRecording::KeptFile& file = kept[0];
    EXPECT_FALSE(file.completed);
    if (!c.kept) {
      EXPECT_TRUE(file.later);
      EXPECT_EQ(std::string(file.reason.CStr()).rfind("its notes could not be kept beside it (", 0), 0u)
        << file.reason.CStr();
      EXPECT_EQ(ReadText(killed.Path()), "recorded");
      EXPECT_EQ(ReadText(NotesOfEntry(entry)), "notes");
      EXPECT_EQ(ReadText(killed.Path() + ".notes2"), "notes2");
      EXPECT_TRUE(std::filesystem::exists(entry));
      EXPECT_EQ(OneEndingWith(tree.Path(folder), ")"), "");
      EXPECT_EQ(OneEndingWith(tree.Path(folder), ").nzq"), "") << "nothing kept beside yet";
      EXPECT_FALSE(tree.Exists(folder + "/placed.nzq"));
      // The next start, with room, keeps it with its notes.
      if (c.completer == PlacePart)
        tree.File(folder + "/prepared", "placed");
      HArray<LKilledRecording::KeptFile> next;
      LWorkFileJournal::CleanJournal(nullptr, c.completer, &next);
      ASSERT_EQ(next.GetSize(), 1);
      EXPECT_FALSE(next[0].later);
      EXPECT_EQ(ReadText(std::string(next[0].notes.CStr())), "notes");
      EXPECT_EQ(ReadText(std::string(next[0].notes.CStr()) + "2"), "notes2");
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
    EXPECT_EQ(ReadText(uncompleted + ".notes2"), "notes2");
    EXPECT_FALSE(std::filesystem::exists(killed.Path()));
    EXPECT_FALSE(std::filesystem::exists(killed.Path() + ".notes2"));
    if (c.oldNotes) {
      EXPECT_EQ(ReadText(tree.Path(folder + "/gala (interrupted).nzq" + c.oldNotes)), "older notes");
    }
    EXPECT_EQ(JournalEntries(), 0u) << "entry and notes gone from the journal";
  }
}


// The box about killed recordings, per outcome: completed (from the notes, or from the
// images alone, which it says), partly (the show of what could be placed, how long it is, and
// the whole recording beside it), kept as it was left with the reason why (with its notes where
// they were kept), put off to the next start, or nothing kept; several recordings in one box.
TEST(KilledRecordingBox, SaysWhatBecameOfEach)
{
  struct Case {
    const char* what;
    bool completed, removed, later;
    const char* reason;
    const char* text;
    bool partly { false };
    bool notes { false };
  };
  const Case cases[] = {
    { "completed", true, false, false, "",
      "/s/gala.nzq\n\nThe recording was interrupted. What was recorded is kept as\n/s/gala (interrupted).nzq" },
    { "completed from its images alone", true, false, false, "Its notes were missing.",
      "/s/gala.nzq\n\nThe recording was interrupted. What was recorded is kept as\n/s/gala (interrupted).nzq\n\n"
      "Its notes were missing." },
    { "partly", false, false, false, "The show holds 2.5 s of the 4.0 s recorded.",
      "/s/gala.nzq\n\nThe recording was interrupted. What could be placed of it is kept as\n"
      "/s/gala (interrupted).nzq\n\n"
      "The show holds 2.5 s of the 4.0 s recorded.\n\nThe whole recording is kept beside it, with its notes, as\n"
      "/s/gala (interrupted, whole).nzq",
      true, true },
    { "partly, without notes", false, false, false, "The show holds 2.5 s of the 4.0 s recorded.",
      "/s/gala.nzq\n\nThe recording was interrupted. What could be placed of it is kept as\n"
      "/s/gala (interrupted).nzq\n\n"
      "The show holds 2.5 s of the 4.0 s recorded.\n\nThe whole recording is kept beside it as\n"
      "/s/gala (interrupted, whole).nzq",
      true, false },
    { "kept as it is, with the reason", false, false, false, "It does not read as a recording: Invalid format!",
      "/s/gala.nzq\n\nThe recording was interrupted and could not be completed:\nIt does not read as a recording: "
      "Invalid format!\nIt is kept as it was left, as\n/s/gala (interrupted).nzq" },
    { "kept as it is, with the reason and its notes", false, false, false,
      "It does not read as a recording: Invalid format!",
      "/s/gala.nzq\n\nThe recording was interrupted and could not be completed:\nIt does not read as a recording: "
      "Invalid format!\nIt is kept as it was left, with its notes, as\n/s/gala (interrupted).nzq",
      false, true },
    { "kept as it is", false, false, false, "",
      "/s/gala.nzq\n\nThe recording was interrupted and could not be completed. It is kept as it was left, as\n"
      "/s/gala (interrupted).nzq" },
    { "kept as it is, with its notes", false, false, false, "",
      "/s/gala.nzq\n\nThe recording was interrupted and could not be completed. It is kept as it was left, with its "
      "notes, as\n/s/gala (interrupted).nzq",
      false, true },
    { "later", false, false, true, "No space left on device",
      "/s/gala.nzq\n\nThe recording was interrupted and could not be completed now:\nNo space left on device\n"
      "It stays as\n/s/gala (interrupted).nzq\nand is completed at the next start." },
    { "nothing kept", false, true, false, "",
      "/s/gala.nzq\n\nThe recording was interrupted before any of its images could be kept. Nothing was kept." },
  };
  HArray<LKilledRecording::KeptFile> all;
  std::string allText;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LKilledRecording::KeptFile file;
    file.destination = "/s/gala.nzq";
    file.path = c.removed ? "" : "/s/gala (interrupted).nzq";
    file.completed = c.completed;
    file.removed = c.removed;
    file.later = c.later;
    file.partly = c.partly;
    if (c.partly)
      file.whole = "/s/gala (interrupted, whole).nzq";
    if (c.notes)
      file.notes = c.partly ? "/s/gala (interrupted, whole).nzq.notes" : "/s/gala (interrupted).nzq.notes";
    file.reason = c.reason;
    HArray<LKilledRecording::KeptFile> one;
    ASSERT_TRUE(one.Append(file));
    EXPECT_EQ(std::string(LKilledRecording::Text(one).CStr()), c.text);
    ASSERT_TRUE(all.Append(file));
    allText += (allText.empty() ? "" : "\n\n") + std::string(c.text);
  }
  EXPECT_EQ(std::string(LKilledRecording::Text(all).CStr()), allText);
}


// A file the program kept uncompleted that the user opens, no entry naming it, is never changed:
// the show made of it (completed, or of part of it) is a new file beside it, named after the
// destination its name tells, and the file and its notes (either copy, or both) stay as they
// were; else it is kept as it is, with the reason, also where nothing of it can be placed. A file
// that neither its name nor notes beside it tell for one the program kept is not handed to the
// completer.
TEST_F(KilledRecording, AKeptFileOpenedIsCompletedIntoANewShowBesideIt)
{
  struct Case {
    const char* what;
    const char* name;
    int notes; // beside it: 1 the notes, 2 their second copy, 3 both
    LKilledRecording::Completer completer;
    const char* destination; // null: none of the program's
    const char* path;
    const char* reason;
    const char* show; // what the show made holds; null: none is made
  };
  const Case cases[] = {
    { "whole, completed", "gala (interrupted, whole).nzq", 3, RecordCompletion, "gala.nzq",
      "gala (interrupted 2).nzq", "", "completed" },
    { "whole, a second one, partly", "gala (interrupted, whole 2).nzq", 3, PlacePart, "gala.nzq",
      "gala (interrupted 3).nzq", "The show holds 2.5 s of the 4.0 s recorded.", "placed" },
    { "kept as it is, damaged", "ball (interrupted).nzq", 0, Damaged, "ball.nzq", "ball (interrupted).nzq",
      "It does not read as a recording: Invalid format!", nullptr },
    { "a work file holding nothing", "xy0000ABCD.nzq", 0, HoldsNothing, "xy0000ABCD.nzq", "xy0000ABCD.nzq",
      "No image of it can be read.", nullptr },
    { "a work file no entry names", "xy0000ABCE.nzq", 0, RecordCompletion, "xy0000ABCE.nzq",
      "xy0000ABCE (interrupted).nzq", "", "completed" },
    { "renamed, its notes beside it", "take 3.nzq", 1, RecordCompletion, "take 3.nzq",
      "take 3 (interrupted).nzq", "", "completed" },
    { "renamed, the second copy of its notes beside it", "take 4.nzq", 2, Damaged, "take 4.nzq", "take 4.nzq",
      "It does not read as a recording: Invalid format!", nullptr },
    { "a user's show", "gala.nzq", 0, RecordCompletion, nullptr, nullptr, nullptr, nullptr },
    { "another mark", "gala (interrupted by rain).nzq", 0, RecordCompletion, nullptr, nullptr, nullptr, nullptr },
  };
  tree.File("shows/gala (interrupted).nzq", "the show an earlier start made");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = tree.Path(std::string("shows/") + c.name);
    tree.File(std::string("shows/") + c.name, "recorded");
    if (c.notes & 1)
      tree.File(std::string("shows/") + c.name + ".notes", "notes");
    if (c.notes & 2)
      tree.File(std::string("shows/") + c.name + ".notes2", "notes2");
    tree.File("shows/prepared", "placed");
    g_preparedShow = tree.Path("shows/prepared");
    ForgetCompleted();
    LKilledRecording::KeptFile kept;
    const bool isOne = LKilledRecording::CompleteKept(XAString<char>(file.c_str()), c.completer, kept);
    ASSERT_EQ(isOne, c.destination != nullptr);
    if (!isOne) {
      EXPECT_TRUE(g_completed.empty());
      continue;
    }
    ASSERT_EQ(g_completed.size(), 1u);
    EXPECT_EQ(g_completed[0].second, c.notes & 1 ? "notes" : "");
    EXPECT_EQ(g_completedTwins[0], c.notes & 2 ? "notes2" : "");
    EXPECT_EQ(std::string(kept.destination.CStr()), tree.Path(std::string("shows/") + c.destination));
    EXPECT_EQ(std::string(kept.path.CStr()), tree.Path(std::string("shows/") + c.path));
    EXPECT_EQ(std::string(kept.reason.CStr()), c.reason);
    EXPECT_FALSE(kept.later || kept.removed || kept.made) << "a file opened is never put off or removed";
    EXPECT_EQ(ReadText(file), "recorded");
    EXPECT_EQ(kept.partly, c.completer == PlacePart);
    EXPECT_EQ(kept.completed, c.completer == RecordCompletion);
    if (c.show) {
      EXPECT_EQ(std::string(kept.whole.CStr()), file);
      EXPECT_EQ(ReadText(kept.path.CStr()), c.show);
    }
    EXPECT_EQ(std::filesystem::exists(file + ".notes"), (c.notes & 1) != 0) << "the notes stay with the file";
    EXPECT_EQ(std::filesystem::exists(file + ".notes2"), (c.notes & 2) != 0);
    const std::string keptNotes = c.notes == 0 ? "" : file + (c.notes & 1 ? ".notes" : ".notes2");
    EXPECT_EQ(std::string(kept.notes.CStr()), keptNotes);
  }
  EXPECT_EQ(ReadText(tree.Path("shows/gala (interrupted).nzq")), "the show an earlier start made");
}

// Once is enough: a file kept whole beside the show of part of it, at the start or when opened,
// opens that show every time it is opened again, the completer not asked again, with what the
// show lacks to be told again; where that show has gone, or is another file by now, it is made
// again. A record beside the file that another file left (of the same name, deleted since) names
// nothing.
TEST_F(KilledRecording, AKeptWholeRecordingOpenedAgainOpensTheShowMadeOfIt)
{
  WorkingCopy killed(tree.Path("state/work files"), tree.Path("shows"), tree.Path("shows/gala.nzq"));
  ASSERT_FALSE(killed.Path().empty());
  killed.Kill();
  tree.File("shows/prepared", "placed");
  g_preparedShow = tree.Path("shows/prepared");
  HArray<LKilledRecording::KeptFile> started;
  LWorkFileJournal::CleanJournal(nullptr, PlacePart, &started);
  ASSERT_EQ(started.GetSize(), 1);
  ASSERT_TRUE(started[0].partly);
  const std::string whole = tree.Path("shows/gala (interrupted, whole).nzq");
  const std::string show = tree.Path("shows/gala (interrupted).nzq");
  ASSERT_EQ(std::string(started[0].whole.CStr()), whole);
  ASSERT_EQ(std::string(started[0].path.CStr()), show);

  const auto open = [&](int completions) {
    g_completed.clear();
    tree.File("shows/prepared", "placed");
    LKilledRecording::KeptFile kept;
    EXPECT_EQ(LWorkFileJournal::CompleteOpened(whole.c_str(), PlacePart, kept), LWorkFileJournal::Opened::Settled);
    EXPECT_EQ(g_completed.size(), std::size_t(completions));
    EXPECT_EQ(kept.made, completions == 0);
    EXPECT_TRUE(kept.partly);
    EXPECT_EQ(std::string(kept.reason.CStr()), "The show holds 2.5 s of the 4.0 s recorded.");
    EXPECT_EQ(std::string(kept.whole.CStr()), whole);
    return std::string(kept.path.CStr());
  };
  for (int again = 1; again <= 3; ++again) {
    SCOPED_TRACE(again);
    EXPECT_EQ(open(0), show);
  }
  EXPECT_EQ(OneEndingWith(tree.Path("shows"), "(interrupted).nzq"), show) << "one show, no second";
  EXPECT_EQ(OneEndingWith(tree.Path("shows"), " 2).nzq"), "");

  std::filesystem::remove(show);
  EXPECT_EQ(open(1), show) << "made again where it has gone";
  EXPECT_EQ(open(0), show);
  // Another file under the show's name is not the show made.
  std::filesystem::remove(show);
  tree.File("shows/gala (interrupted).nzq", "another show");
  EXPECT_EQ(open(1), tree.Path("shows/gala (interrupted 2).nzq"));

  // The file kept whole deleted, and another one kept under its name later: its record names
  // nothing.
  const std::string record = ReadText(whole + LKilledRecording::kMadeExtension);
  std::filesystem::remove(whole);
  tree.File("shows/gala (interrupted, whole).nzq", "recorded");
  WriteText(whole + LKilledRecording::kMadeExtension, record);
  EXPECT_EQ(open(1), tree.Path("shows/gala (interrupted 3).nzq"));
}
