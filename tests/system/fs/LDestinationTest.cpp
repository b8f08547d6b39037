#include "system/fs/LDestination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/fs/FileApi.h"
#include "platform/fs/NativeNames.h"
#include "platform/registry/RegistryStore.h"
#include "system/fs/LBesideFolders.h"
#include "system/fs/LWorkFileJournal.h"
#include "tests/system/fs/TempTree.h"

namespace destinationtest {

std::string ReadText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Entries(const std::string& folder)
{
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class Destination : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(tree.Ok());
    tree.Dir("shows");
    ASSERT_TRUE(LWorkFileJournal::SetJournalFolder(tree.Path("journal").c_str()));
  }
  void TearDown() override { LWorkFileJournal::SetJournalFolder(nullptr); }

  // A run that writes its result into the work file.
  static void Write(const LDestination& destination, const std::string& text)
  {
    std::ofstream(fs_utf8_from_ansi(destination.WorkPath().CStr()), std::ios::binary) << text;
  }
  std::size_t JournalEntries() const { return Entries(tree.Path("journal")).size(); }

  TempTree tree;
};


// Before the run: what the result could not replace is refused, naming the system's reason, and
// nothing is made.
TEST_F(Destination, ADestinationThatCannotBeReplacedIsRefusedBeforeTheRun)
{
  tree.File("shows/locked.nzq", "old");
  tree.ReadOnly("shows/locked.nzq");
  tree.Dir("shows/folder.nzq");
  struct Case {
    const char* path;
    const char* reason;
  };
  const Case cases[] = {
    { "shows/locked.nzq", "Permission denied" },
    { "shows/folder.nzq", "Permission denied" },
    { "nowhere/new.nzq", nullptr },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LDestination destination;
    EXPECT_FALSE(destination.Begin(XAString<char>(tree.Path(c.path).c_str()), "nzq"));
    EXPECT_TRUE(destination.Reason().IsError());
    if (c.reason) {
      EXPECT_EQ(std::string(destination.ReasonText().CStr()), c.reason);
    }
    EXPECT_TRUE(destination.WorkPath().IsEmpty());
  }
  EXPECT_EQ(Entries(tree.Path("shows")), (std::vector<std::string> { "folder.nzq", "locked.nzq" }));
  EXPECT_EQ(ReadText(tree.Path("shows/locked.nzq")), "old");
  EXPECT_EQ(JournalEntries(), 0u);
}

// A name held only with '?' for letters the code page lacks is refused before the run when it fits
// several files, or none for a new file: nothing is made or replaced.
TEST_F(Destination, ANameThatDoesNotNameOneFileIsRefusedBeforeTheRun)
{
  tree.File("shows/\u0444\u043e\u043d.nzq", "first");
  tree.File("shows/\u0448\u043e\u0443.nzq", "second");
  const char* names[] = { "shows/???.nzq", "shows/x?.nzq" };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    LDestination destination;
    EXPECT_FALSE(destination.Begin(XAString<char>(tree.Path(name).c_str()), "nzq"));
    EXPECT_NE(std::string(destination.ReasonText().CStr()).find("'?'"), std::string::npos);
    EXPECT_TRUE(destination.WorkPath().IsEmpty());
  }
  EXPECT_EQ(Entries(tree.Path("shows")).size(), 2u);
  EXPECT_EQ(ReadText(tree.Path("shows/\u0444\u043e\u043d.nzq")), "first");
  EXPECT_EQ(JournalEntries(), 0u);
}

// After the run: a complete result replaces the destination, one of value that cannot is kept
// beside it under a name of its own, anything else goes; the destination stays as it was unless
// replaced.
TEST_F(Destination, TheResultIsPlacedKeptBesideOrRemovedAndTheDestinationNeverHalfReplaced)
{
  enum class End { Place, Keep, Discard, PlaceIntoAFolder };
  struct Case {
    const char* what;
    End end;
    bool result;
    std::vector<std::string> shows;
    std::string destinationText; // empty: a folder now
  };
  const Case cases[] = {
    { "completed", End::Place, true, { "gala (unfinished).nzq", "gala.nzq" }, "new" },
    { "failed with something of value", End::Keep, true,
      { "gala (unfinished 2).nzq", "gala (unfinished).nzq", "gala.nzq" }, "old" },
    { "failed with nothing of value", End::Discard, false, { "gala (unfinished).nzq", "gala.nzq" }, "old" },
    { "the destination became a folder", End::PlaceIntoAFolder, false,
      { "gala (unfinished 2).nzq", "gala (unfinished).nzq", "gala.nzq" }, "" },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(tree.Path("shows"));
    tree.Dir("shows");
    tree.File("shows/gala.nzq", "old");
    tree.File("shows/gala (unfinished).nzq", "an older one"); // never replaced
    LDestination destination;
    ASSERT_TRUE(destination.Begin(XAString<char>(tree.Path("shows/gala.nzq").c_str()), "nzq"));
    EXPECT_EQ(JournalEntries(), 1u);
    Write(destination, "new");
    bool done = false;
    switch (c.end) {
    case End::Place:
      done = destination.Place();
      break;
    case End::Keep:
      done = destination.Keep();
      break;
    case End::Discard:
      destination.Discard();
      break;
    case End::PlaceIntoAFolder:
      std::filesystem::remove(tree.Path("shows/gala.nzq"));
      tree.Dir("shows/gala.nzq");
      tree.File("shows/gala.nzq/inside", "x");
      done = destination.Place();
      EXPECT_EQ(std::string(destination.ReasonText().CStr()), "Permission denied");
      break;
    }
    EXPECT_EQ(done, c.result);
    EXPECT_EQ(Entries(tree.Path("shows")), c.shows);
    if (!c.destinationText.empty()) {
      EXPECT_EQ(ReadText(tree.Path("shows/gala.nzq")), c.destinationText);
    }
    EXPECT_EQ(ReadText(tree.Path("shows/gala (unfinished).nzq")), "an older one");
    if (c.end == End::Keep || c.end == End::PlaceIntoAFolder) {
      EXPECT_EQ(std::string(destination.KeptPath().CStr()), tree.Path("shows/gala (unfinished 2).nzq"));
      EXPECT_EQ(ReadText(destination.KeptPath().CStr()), "new");
    } else {
      EXPECT_TRUE(destination.KeptPath().IsEmpty());
    }
    EXPECT_EQ(JournalEntries(), 0u) << "what is kept is the user's: no clean-up removes it";
  }
}

// Without a journal a recording's notes (both copies) lie beside its work file, with its entry;
// Journaled says whether a start would find them (the folder remembered in the settings). Placed
// or kept, the result leaves none of them behind.
TEST_F(Destination, ARecordingWithoutAJournalKeepsItsNotesBesideItsWorkFile)
{
  ASSERT_TRUE(LWorkFileJournal::SetJournalFolder(nullptr));
  setenv("NZQ_REGISTRY_DIR", tree.Path("settings").c_str(), 1);
  RegistryStore::Instance().ForgetLoaded();
  for (const bool remembered : { false, true }) {
    for (const bool place : { true, false }) {
      SCOPED_TRACE(testing::Message() << (remembered ? "remembered" : "not remembered")
                                      << (place ? ", placed" : ", kept"));
      LBesideFolders::SetKey(remembered ? "Nzq Creator\\Work Files" : nullptr);
      std::filesystem::remove_all(tree.Path("shows"));
      tree.Dir("shows");
      LDestination destination;
      ASSERT_TRUE(destination.Begin(XAString<char>(tree.Path("shows/gala.nzq").c_str()), "nzq", true));
      const std::string work = destination.WorkPath().CStr();
      EXPECT_EQ(std::string(destination.NotesPath().CStr()), work + ".notes");
      EXPECT_EQ(std::string(destination.TwinNotesPath().CStr()), work + ".notes2");
      EXPECT_EQ(destination.Journaled(), remembered);
      Write(destination, "new");
      std::ofstream(destination.NotesPath().CStr()) << "notes";
      std::ofstream(destination.TwinNotesPath().CStr()) << "notes2";
      EXPECT_TRUE(place ? destination.Place() : destination.Keep());
      EXPECT_EQ(Entries(tree.Path("shows")),
                std::vector<std::string>({ place ? "gala.nzq" : "gala (unfinished).nzq" }));
    }
  }
  LBesideFolders::SetKey(nullptr);
  RegistryStore::Instance().ForgetLoaded();
  unsetenv("NZQ_REGISTRY_DIR");
}

// Folders named in any alphabet, as on disk: plain, with a letter both character sets have, in
// Cyrillic (carried in the program), with letters the DSP character set lacks.
const char* const kFolderNames[] = { "Show", "caf\xC3\xA9", "\xD0\xA8\xD0\xBE\xD1\x83", "\xC5\xA0koda",
                                     "gala\xE2\x80\x93" "1", "\xC5\x92uvre" };

// Begin, place, keep and discard in every such folder, with the journal in a home named in
// Cyrillic: the result lands under its own name, nothing is made anywhere else.
TEST_F(Destination, FoldersNamedInAnyAlphabetTakeTheResult)
{
  const std::string home = "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"; // Иван
  tree.Dir(home);
  ASSERT_TRUE(LWorkFileJournal::SetJournalFolder(fs_ansi_from_utf8(tree.Path(home + "/state/journal").c_str()).c_str()));
  for (const char* folder : kFolderNames) {
    SCOPED_TRACE(folder);
    tree.Dir(folder);
    const std::string native = tree.Path(std::string(folder) + "/clip.avi");
    const XAString<char> held(fs_ansi_from_utf8(native.c_str()).c_str());
    const auto journalEntries = [&] { return Entries(tree.Path(home + "/state/journal")).size(); };

    LDestination placed;
    ASSERT_TRUE(placed.Begin(held, "tmp")) << placed.ReasonText().CStr();
    EXPECT_EQ(journalEntries(), 1u);
    Write(placed, "placed");
    EXPECT_TRUE(placed.Place());
    EXPECT_EQ(ReadText(native), "placed");

    LDestination kept;
    ASSERT_TRUE(kept.Begin(held, "tmp"));
    Write(kept, "kept");
    EXPECT_TRUE(kept.Keep());
    EXPECT_EQ(std::string(kept.KeptPath().CStr()),
              fs_ansi_from_utf8(tree.Path(std::string(folder) + "/clip (unfinished).avi").c_str()));

    LDestination discarded;
    ASSERT_TRUE(discarded.Begin(held, "tmp"));
    Write(discarded, "discarded");
    discarded.Discard();

    EXPECT_EQ(Entries(tree.Path(folder)), (std::vector<std::string> { "clip (unfinished).avi", "clip.avi" }));
    EXPECT_EQ(ReadText(tree.Path(std::string(folder) + "/clip (unfinished).avi")), "kept");
    EXPECT_EQ(journalEntries(), 0u);
  }
  std::vector<std::string> folders(std::begin(kFolderNames), std::end(kFolderNames));
  folders.push_back(home);
  folders.push_back("journal");
  folders.push_back("shows");
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(Entries(tree.Root()), folders) << "no folder under another name";
}

} // namespace destinationtest
