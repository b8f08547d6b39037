// The playlist of the visualisation window: dropped files and folders, shortcuts and link loops,
// natural order, replacing and appending, wrap-around, unreadable shows, and the open dialog.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <unistd.h>

#include "platform/fs/NativeNames.h"
#include "platform/ui/controls/FileDialog.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/WinCtrl.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "system/archive/BlockCipher.h"
#include "system/archive/LArchiveCrypt.h"
#include "system/defines/XAFsName.h"
#include "system/fs/LBesideFolders.h"
#include "system/fs/LDestination.h"
#include "system/fs/LWorkFileJournal.h"
#include "tests/beamscape/window/BeamscapeFilesTestSupport.h"
#include "tests/beamscape/window/PlaybackTestSupport.h"
#include "tests/system/fs/TempTree.h"

using namespace playtest;

namespace {

std::vector<std::string> Names(const LBeamscape& w)
{
  std::vector<std::string> names;
  for (int i = 0; i < w.playlist.GetSize(); ++i)
    names.push_back(XAFsName<char>(w.playlist[i].path).NamePart().CStr());
  return names;
}

std::string CurrentName(const LBeamscape& w) { return XAFsName<char>(w.currentPath).NamePart().CStr(); }

class PlaylistTest : public PlaybackTest {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_tree.Ok());
    PlaybackTest::SetUp();
  }
  void Show(const std::string& relative) const { WriteShow(m_tree.Path(relative), kSecond / 2); }
  // Drops native paths on the middle of the window, with a key held when given.
  void Drop(const std::vector<std::string>& paths, int key = 0)
  {
    if (key) {
      ui_input_key(key, true);
      PumpMessages();
    }
    const POINT middle { ScriptedParent::kLeft + 80, ScriptedParent::kTop + 60 };
    ASSERT_NE(ui_input_drop_files(m_parent.m_hWnd, middle, paths), nullptr);
    PumpMessages();
    if (key) {
      ui_input_key(key, false);
      PumpMessages();
    }
  }
  TempTree m_tree;
};

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Image k of a recording: one DSP on image channel 0, every 42 ms by its clock (in units of
// 48 us), a dot of its own.
AMem<LDspImage> RecordedImage(int k)
{
  AMem<LDspImage> image;
  if (image.Alloc(1))
    showtest::SetWords(*image, showtest::Cat({ showtest::TimeWord(250000 + std::int64_t(k) * 875),
                                               showtest::Header(0x0F0000, 0, 1),
                                               showtest::MoveColour(100 * (k % 40) - 2000, 500, 0x3060C0u, 3, false) }));
  return image;
}

// Records images into work as Record does, its notes (when notes is given, with their second copy
// at twin) naming all of them, and leaves in killed what a kill at the end leaves: the records,
// no index. holeAt: the images from there on are behind a cipher block of zeros, as a power cut
// leaves one (negative: none).
void RecordKilled(const std::string& work, const std::string& killed, const std::string& notes, int images,
                  int holeAt = -1, const std::string& twin = "")
{
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(work.c_str()));
  LQuillonRecoveryNotes noted;
  ASSERT_TRUE(notes.empty() || noted.Open(notes.c_str(), twin.c_str()));
  for (int k = 0; k < images; ++k)
    stream.OnImage(0, 0, RecordedImage(k), 0, k + 1);
  if (!notes.empty()) {
    ASSERT_TRUE(noted.Write(stream));
  }
  ASSERT_TRUE(stream.Layer().WriteOut());
  std::filesystem::copy_file(work, killed, std::filesystem::copy_options::overwrite_existing);
  if (holeAt >= 0) {
    ASSERT_LT(holeAt, stream.SlotList(0).GetSize());
    const std::int64_t at =
      LArchiveCrypt::kDataOffset + stream.SlotList(0)[holeAt].position / kBlockCipherBlockBytes * kBlockCipherBlockBytes;
    std::fstream file(killed, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(std::streamoff(at));
    file.write(std::string(std::size_t(kBlockCipherBlockBytes), '\0').data(), kBlockCipherBlockBytes);
  }
  stream.Close(true);
  noted.Close();
}

} // namespace

TEST_F(PlaylistTest, ADroppedFolderPlaysItsShowsInNaturalOrder)
{
  m_tree.Dir("drop");
  m_tree.Dir("drop/sub");
  Show("drop/b10.nzq");
  Show("drop/b9.nzq");
  Show("drop/sub/B9a.NZQ");
  m_tree.File("drop/look.nzp", "parameters");
  m_tree.File("drop/notes.txt", "text");
  message_box_preset_answers({ IDOK });
  Drop({ m_tree.Path("drop") });
  // Whole paths in natural order: b9 before b10, the subfolder after both.
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "b9.nzq", "b10.nzq", "B9a.NZQ" }));
  EXPECT_EQ(W().currentEntry, 0);
  EXPECT_EQ(CurrentName(W()), "b9.nzq");
  EXPECT_TRUE(W().stream.IsOpen());
  EXPECT_FALSE(W().paused);
  // The parameter file was read: this one is damaged, which is said once and stops nothing.
  const std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Load failed!");
  EXPECT_EQ(boxes[0].text.rfind(m_tree.Path("drop/look.nzp") + "\n\n", 0), 0u) << boxes[0].text;

  // A good one changes nothing in the playlist and says nothing.
  ASSERT_TRUE(W().SaveParameters(XAString<char>(m_tree.Path("drop/look.nzp").c_str())));
  Drop({ m_tree.Path("drop") });
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "b9.nzq", "b10.nzq", "B9a.NZQ" }));
  EXPECT_EQ(CurrentName(W()), "b9.nzq");
}

TEST_F(PlaylistTest, DroppingReplacesUnlessShiftOrCtrlIsHeldAndPicturesAloneKeepThePlaylist)
{
  Show("a.nzq");
  Show("b.nzq");
  files_test::MakeBmpFile(m_tree.Path("back.bmp"), 4, 4, 0x336699);
  struct Case {
    const char* what;
    std::string dropped;
    int key;
    std::vector<std::string> playlist;
  };
  const Case cases[] = {
    { "plain drop replaces", m_tree.Path("b.nzq"), 0, { "b.nzq" } },
    { "Ctrl appends", m_tree.Path("b.nzq"), VK_CONTROL, { "a.nzq", "b.nzq" } },
    { "Shift appends", m_tree.Path("b.nzq"), VK_SHIFT, { "a.nzq", "b.nzq" } },
    { "a picture keeps the playlist", m_tree.Path("back.bmp"), 0, { "a.nzq" } },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(W().OpenPaths(m_tree.Path("a.nzq").c_str(), true));
    Drop({ c.dropped }, c.key);
    EXPECT_EQ(Names(W()), c.playlist);
  }
  // A command-line path appends.
  ASSERT_TRUE(W().OpenPaths(m_tree.Path("b.nzq").c_str(), false));
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "a.nzq", "b.nzq" }));
  EXPECT_EQ(W().currentEntry, 0);
  // The picture went into background 0, a parameter every later window would inherit.
  EXPECT_TRUE(W().ClearBackground(0));
}

TEST_F(PlaylistTest, NothingDroppedOrNamedOpensWhileAFlowIsBusy)
{
  Show("a.nzq");
  Show("b.nzq");
  files_test::MakeBmpFile(m_tree.Path("back.bmp"), 4, 4, 0x336699);
  ASSERT_TRUE(W().OpenPaths(m_tree.Path("a.nzq").c_str(), true));

  W().busy = true;
  Drop({ m_tree.Path("b.nzq"), m_tree.Path("back.bmp") });
  Drop({ m_tree.Path("b.nzq") }, VK_CONTROL);
  EXPECT_FALSE(W().OpenPaths(m_tree.Path("b.nzq").c_str(), false));
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "a.nzq" }));
  EXPECT_EQ(CurrentName(W()), "a.nzq");
  EXPECT_TRUE(W().pars.Backgrounds().fileName[0]->IsEmpty()) << "no picture became a background";
  W().ClearBackground(0);
  W().busy = false;

  Drop({ m_tree.Path("b.nzq") });
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "b.nzq" }));
}

TEST_F(PlaylistTest, ShortcutsToFoldersAddTheirFilesAndLoopsEnd)
{
  m_tree.Dir("linked");
  Show("linked/x.nzq");
  m_tree.File("toLinked.lnk", ShortcutTo(m_tree.Path("linked")));
  Drop({ m_tree.Path("toLinked.lnk") });
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "x.nzq" }));

  // A folder holding a shortcut to itself, a subfolder with a shortcut back up, and a link to
  // itself; given through a link.
  m_tree.Dir("loop");
  m_tree.Dir("loop/inner");
  Show("loop/y.nzq");
  Show("loop/inner/z.nzq");
  m_tree.File("loop/back.lnk", ShortcutTo(m_tree.Path("loop")));
  m_tree.File("loop/inner/up.lnk", ShortcutTo(m_tree.Path("loop")));
  ASSERT_EQ(symlink(m_tree.Path("loop").c_str(), m_tree.Path("loop/self").c_str()), 0);
  ASSERT_EQ(symlink(m_tree.Path("loop").c_str(), m_tree.Path("loopLink").c_str()), 0);
  ASSERT_TRUE(W().OpenPaths(m_tree.Path("loopLink").c_str(), true));
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "z.nzq", "y.nzq" }));
}

TEST_F(PlaylistTest, AnUnreadableShowIsReportedOnceRemovedAndTheNextOpens)
{
  m_tree.Dir("three");
  Show("three/a.nzq");
  Show("three/b.nzq");
  Show("three/c.nzq");
  ASSERT_TRUE(W().OpenPaths(m_tree.Path("three").c_str(), true));
  ASSERT_EQ(W().playlist.GetSize(), 3);

  // The second goes bad: one box, it leaves the playlist, the third opens in its place.
  m_tree.File("three/b.nzq", "not a show");
  message_box_preset_answers({ IDOK });
  EXPECT_FALSE(W().NextFile()) << "the entry asked for did not open";
  std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "OpenNzq failed!");
  EXPECT_EQ(boxes[0].text.rfind(m_tree.Path("three/b.nzq") + "\n\n", 0), 0u) << boxes[0].text;
  EXPECT_GT(boxes[0].text.size(), m_tree.Path("three/b.nzq").size() + 2) << "the reason follows";
  EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONERROR));
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "a.nzq", "c.nzq" }));
  EXPECT_EQ(CurrentName(W()), "c.nzq");

  // All go bad: one box for the whole run, and nothing is left.
  m_tree.File("three/a.nzq", "x");
  m_tree.File("three/c.nzq", "y");
  m_status.Take();
  message_box_preset_answers({ IDOK });
  EXPECT_FALSE(W().PreviousFile());
  EXPECT_EQ(message_box_take_log().size(), 1u);
  EXPECT_EQ(W().playlist.GetSize(), 0);
  EXPECT_FALSE(W().IsShowOpen());
  PassMs(10);
  EXPECT_FALSE(W().fileOpen);
}

TEST_F(PlaylistTest, EntriesWrapAroundAndClosingOpensTheNext)
{
  m_tree.Dir("wrap");
  for (const char* name : { "p1.nzq", "p2.nzq", "p3.nzq" })
    Show(std::string("wrap/") + name);
  ASSERT_TRUE(W().OpenPaths(m_tree.Path("wrap").c_str(), true));
  ASSERT_TRUE(W().OpenPlaylistEntry(-1, false, true, nullptr, true));
  EXPECT_EQ(CurrentName(W()), "p3.nzq");
  ASSERT_TRUE(W().OpenPlaylistEntry(3, false, true, nullptr, true));
  EXPECT_EQ(CurrentName(W()), "p1.nzq");
  ASSERT_TRUE(W().PreviousFile());
  EXPECT_EQ(CurrentName(W()), "p3.nzq");
  ASSERT_TRUE(W().NextFile());
  EXPECT_EQ(CurrentName(W()), "p1.nzq");

  // Close: the entry goes and the one now in its place opens (the first after the last).
  ASSERT_TRUE(W().OpenPlaylistEntry(1, false, true, nullptr, true));
  W().CloseCurrent();
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "p1.nzq", "p3.nzq" }));
  EXPECT_EQ(CurrentName(W()), "p3.nzq");
  W().CloseCurrent();
  EXPECT_EQ(CurrentName(W()), "p1.nzq");
  W().CloseAllAndRedraw();
  EXPECT_EQ(W().playlist.GetSize(), 0);
  EXPECT_FALSE(W().IsShowOpen());
}

TEST_F(PlaylistTest, TheOpenDialogReplacesOrAppendsAndRefusesWhileBusy)
{
  Show("one.nzq");
  Show("two.nzq");
  Show("three.nzq");
  std::vector<std::string> types;
  const auto choose = [&](const std::string& names) {
    m_parent.script = [names, &types](HWND dialog) {
      HWND list = GetDlgItem(dialog, int(FileDialogItem::Types));
      types.clear();
      const int n = int(SendMessageA(list, CB_GETCOUNT, 0, 0));
      for (int i = 0; i < n; ++i) {
        char text[128] {};
        SendMessageA(list, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        types.push_back(text);
      }
      SetWindowTextA(GetDlgItem(dialog, int(FileDialogItem::FileName)), names.c_str());
      SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    };
  };

  choose("\"" + m_tree.Path("two.nzq") + "\" \"" + m_tree.Path("one.nzq") + "\"");
  ASSERT_TRUE(W().OnOpen(false));
  EXPECT_EQ(types, (std::vector<std::string> { "Nzq Files (*.nzq)", "All Files (*.*)" }));
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "two.nzq", "one.nzq" })) << "in the dialog's order";
  EXPECT_EQ(CurrentName(W()), "two.nzq");
  EXPECT_FALSE(W().busy);

  choose("\"" + m_tree.Path("three.nzq") + "\"");
  ASSERT_TRUE(W().OnOpen(true));
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "two.nzq", "one.nzq", "three.nzq" }));
  choose("\"" + m_tree.Path("three.nzq") + "\"");
  ASSERT_TRUE(W().OnOpen(false));
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "three.nzq" }));

  // Cancelled: nothing changes.
  EXPECT_FALSE(W().OnOpen(false));
  EXPECT_EQ(Names(W()), (std::vector<std::string> { "three.nzq" }));
  // Busy: no dialog at all.
  const int dialogs = m_parent.dialogs;
  W().busy = true;
  EXPECT_FALSE(W().OnOpen(false));
  EXPECT_EQ(m_parent.dialogs, dialogs);
  W().busy = false;
}

// Shows named with 60 Cyrillic and 120 Greek letters, found in the open dialog by their first
// letter typed in small, open with every letter of their names in the title.
TEST_F(PlaylistTest, ALongNameInAnotherAlphabetIsOpenedAndTitledWhole)
{
  const auto repeat = [](const std::string& letters, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
      out += letters;
    return out;
  };
  struct Case {
    std::string name;  // UTF-8
    const char* typed; // its first letter in small
  };
  const Case cases[] = {
    { repeat("\xD0\x9B\xD0\xB0\xD0\xB7\xD0\xB5\xD1\x80", 12) + ".nzq", "\xD0\xBB" }, // "Лазер" 12 times, л
    { repeat("\xCE\xA6\xCF\x89\xCF\x84\xCE\xB1", 30) + ".nzq", "\xCF\x86" },         // "Φωτα" 30 times, φ
  };
  for (const Case& c : cases)
    WriteShow(m_tree.Path(fs_ansi_from_utf8(c.name.c_str())), kSecond / 2);
  ui_input_set_text_input(true);
  for (const Case& c : cases) {
    m_parent.script = [this, &c](HWND dialog) {
      // The folder typed into the folder box is shown; a letter typed in the list picks the show.
      HWND folder = GetDlgItem(dialog, int(FileDialogItem::Folder));
      SetFocus(folder);
      SetWindowTextA(folder, m_tree.Root().c_str());
      SendMessageA(dialog, WM_COMMAND, IDOK, 0);
      SetFocus(GetDlgItem(dialog, int(FileDialogItem::List)));
      ui_input_text(c.typed);
      m_parent.script = [](HWND) {
        ui_input_key(VK_RETURN, true);
        ui_input_key(VK_RETURN, false);
      };
    };
    EXPECT_TRUE(W().OnOpen(false)) << c.typed;
    EXPECT_EQ(utf8_from_cp1252(W().currentPath.CStr()), m_tree.Path(c.name));
    const std::string title = utf8_from_cp1252(W().title.CStr());
    ASSERT_GE(title.size(), c.name.size());
    EXPECT_EQ(title.substr(title.size() - c.name.size()), c.name);
  }
  ui_input_set_text_input(false);
}

// A recording kept whole, no entry naming it, opened: it is never changed; the show made of it
// (completed, or of what can be placed before a doubt) is a new file beside it, which plays.
// Opened again, and again, the show made of it plays and no other is made: a whole one without a
// word, one of what could be placed before a doubt with the same box every time (what it lacks,
// where the whole lies).
TEST_F(PlaylistTest, AKeptWholeRecordingOpenedIsCompletedBesideItOnceAndPlays)
{
  constexpr int kImages = 120;
  struct Case {
    const char* what;
    bool notes;
    int holeAt;
  };
  const Case cases[] = {
    { "with its notes", true, -1 },
    { "without notes", false, -1 },
    { "with a doubt", false, kImages / 2 },
  };
  const std::string destination = m_tree.Path("gala.nzq");
  const std::string whole = m_tree.Path("gala (interrupted, whole).nzq");
  const std::string notes = whole + ".notes";
  const std::string show = m_tree.Path("gala (interrupted).nzq");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string& left : { show, notes, whole + ".notes2", whole + ".made" })
      std::filesystem::remove(left);
    RecordKilled(m_tree.Path("xy00000001.nzq"), whole, c.notes ? notes : "", kImages, c.holeAt,
                 c.notes ? whole + ".notes2" : "");
    const std::string left = ReadFile(whole);
    LQuillonStream unfinished;
    ASSERT_FALSE(unfinished.Open(whole.c_str())) << "it does not open as a show";

    message_box_preset_answers({ IDOK });
    ASSERT_TRUE(W().OpenPaths(whole.c_str(), true));
    const std::vector<MessageBoxRecord> boxes = message_box_take_log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Record Nzq");
    EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONWARNING));
    const std::string& text = boxes[0].text;
    const std::string beside =
      (c.notes ? "\n\nThe whole recording is kept beside it, with its notes, as\n" : "\n\nThe whole recording is kept beside it as\n") +
      whole;
    const std::string opening = destination +
                                (c.holeAt < 0 ? "\n\nThe recording was interrupted. What was recorded is kept as\n"
                                              : "\n\nThe recording was interrupted. What could be placed of it is kept as\n") +
                                show;
    EXPECT_EQ(text.substr(0, opening.size()), opening);
    ASSERT_GE(text.size(), opening.size() + beside.size());
    EXPECT_EQ(text.substr(text.size() - beside.size()), beside);
    if (c.notes)
      EXPECT_EQ(text, opening + beside);
    else
      EXPECT_GT(text.size(), opening.size() + beside.size()) << "that it was completed from its images alone";
    EXPECT_EQ(std::filesystem::exists(notes), c.notes);
    EXPECT_EQ(std::filesystem::exists(whole + ".notes2"), c.notes);

    const std::int32_t images = kImages + 1;
    for (int open = 1; open <= 3; ++open) {
      SCOPED_TRACE(open);
      if (open > 1) {
        W().CloseAll(true);
        message_box_preset_answers({ IDOK });
        ASSERT_TRUE(W().OpenPaths(whole.c_str(), true));
        const std::vector<MessageBoxRecord> again = message_box_take_log();
        if (c.holeAt < 0) {
          EXPECT_TRUE(again.empty()) << "the whole show made before opens without a word";
        } else {
          ASSERT_EQ(again.size(), 1u) << "the part made before is never opened silently";
          EXPECT_EQ(again[0].text, text);
          EXPECT_EQ(again[0].type, UINT(MB_OK | MB_ICONWARNING));
        }
      }
      EXPECT_TRUE(ReadFile(whole) == left) << "the whole recording as it was";
      EXPECT_EQ(Names(W()), std::vector<std::string>({ "gala (interrupted).nzq" }));
      EXPECT_EQ(std::string(W().currentPath.CStr()), show);
      EXPECT_TRUE(W().stream.IsOpen());
      EXPECT_FALSE(W().paused);
      // Every image up to the end (or the hole), and the empty one that closes the slot.
      const std::int32_t played = W().stream.SlotList(0).GetSize();
      if (c.holeAt < 0)
        EXPECT_EQ(played, images);
      else
        EXPECT_TRUE(played > 1 && played <= c.holeAt + 1) << played;
      EXPECT_FALSE(std::filesystem::exists(m_tree.Path("gala (interrupted 2).nzq"))) << "one show only";
    }
    W().CloseAll(true);
  }
}

// The work file of a recording whose journal entry and notes lie beside it (no journal, and
// settings that could not remember its folder: no start finds it), opened: while its run records
// it, nothing is touched and a box says why; once the run was killed, it is settled as a start
// settles it: completed, kept beside its destination, and played, its entry and notes gone.
TEST_F(PlaylistTest, ARecordingsWorkFileOpenedIsSettledOnceItsRunIsGone)
{
  constexpr int kImages = 60;
  LWorkFileJournal::SetJournalFolder(nullptr);
  LBesideFolders::SetKey(nullptr);
  const std::string destination = m_tree.Path("ball.nzq");
  LDestination recording;
  ASSERT_TRUE(recording.Begin(XAString<char>(destination.c_str()), "nzq", true));
  ASSERT_FALSE(recording.Journaled());
  const std::string work = recording.WorkPath().CStr();
  const std::string entry = work + ".entry";
  const std::string notes = recording.NotesPath().CStr();
  ASSERT_EQ(notes, work + ".notes");
  const std::string twin = recording.TwinNotesPath().CStr();
  const std::string saved = m_tree.Path("saved");
  RecordKilled(work, saved, notes, kImages, -1, twin);
  std::filesystem::copy_file(saved, work, std::filesystem::copy_options::overwrite_existing);
  const std::string entryText = ReadFile(entry);
  const std::string notesText = ReadFile(notes);

  message_box_preset_answers({ IDOK });
  EXPECT_TRUE(W().OpenPaths(work.c_str(), true));
  std::vector<MessageBoxRecord> boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "OpenNzq failed!");
  EXPECT_EQ(boxes[0].text.rfind(work + "\n\nThis recording is still being made", 0), 0u) << boxes[0].text;
  EXPECT_EQ(W().playlist.GetSize(), 0);
  EXPECT_TRUE(ReadFile(work) == ReadFile(saved));
  EXPECT_EQ(ReadFile(entry), entryText);
  EXPECT_EQ(ReadFile(notes), notesText);

  // Killed: its run lets go of the entry and leaves the four files as they are (the work file
  // the very file it was, kept by a second name while the run's own removal goes).
  const std::string savedEntry = m_tree.Path("saved.entry");
  const std::string savedNotes = m_tree.Path("saved.notes");
  const std::string savedTwin = m_tree.Path("saved.notes2");
  std::filesystem::copy_file(entry, savedEntry);
  std::filesystem::copy_file(notes, savedNotes);
  std::filesystem::remove(saved);
  std::filesystem::create_hard_link(work, saved);
  std::filesystem::copy_file(twin, savedTwin);
  recording.Discard();
  std::filesystem::rename(saved, work);
  std::filesystem::rename(savedEntry, entry);
  std::filesystem::rename(savedNotes, notes);
  std::filesystem::rename(savedTwin, twin);

  message_box_preset_answers({ IDOK });
  EXPECT_TRUE(W().OpenPaths(work.c_str(), true));
  boxes = message_box_take_log();
  ASSERT_EQ(boxes.size(), 1u);
  const std::string kept = m_tree.Path("ball (interrupted).nzq");
  EXPECT_EQ(boxes[0].caption, "Record Nzq");
  EXPECT_EQ(boxes[0].text, destination + "\n\nThe recording was interrupted. What was recorded is kept as\n" + kept);
  EXPECT_EQ(std::string(W().currentPath.CStr()), kept);
  EXPECT_TRUE(W().stream.IsOpen());
  EXPECT_EQ(W().stream.SlotList(0).GetSize(), kImages + 1) << "every image, and the one that closes the slot";
  EXPECT_FALSE(std::filesystem::exists(work));
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(std::filesystem::exists(notes));
  EXPECT_FALSE(std::filesystem::exists(twin));
  W().CloseAll(true);
}
