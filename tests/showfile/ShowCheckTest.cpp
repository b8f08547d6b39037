// The desktop test's check of a killed recording's show (showcheck::NotedMissing, as show_check
// runs it): an image the notes name may be missing from the show only where the kill kept its
// record from the work file in the turn it interrupted.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "showfile/LQuillonRecordFeed.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "showfile/LQuillonStream.h"
#include "system/archive/LArchiveCrypt.h"
#include "tests/showfile/ShowFileCheck.h"
#include "tests/showfile/ShowfileTestUtil.h"

using namespace showtest;

namespace {

namespace fs = std::filesystem;

// Image k of DSP srv, 40 ms after the one before.
AMem<LDspImage> SmallImage(int srv, int k)
{
  AMem<LDspImage> image;
  if (image.Alloc(1))
    SetWords(*image, Cat({ TimeWord(250000 + std::int64_t(k) * 833 + srv * 100), Header(0x0F0000, srv, 1),
                           Move(srv * 1000 + k, k) }));
  return image;
}

// The start of the file at from, as far as the layer's data reaches and a little beyond, copied to
// to: the room the recording set aside behind is zeros, and large.
void CopyHead(const std::string& from, const std::string& to, std::int64_t layerEnd)
{
  std::ifstream in(from, std::ios::binary);
  std::string head(std::size_t(LArchiveCrypt::kDataOffset + layerEnd + 4096), '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(std::size_t(in.gcount()));
  std::ofstream(to, std::ios::binary).write(head.data(), std::streamsize(head.size()));
}

// The show the completion would keep where every record the notes name reached it.
showcheck::Show ShowOf(const LQuillonRecoveryNotes::State& notes)
{
  showcheck::Show show;
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    if (notes.slots[slot].entries.empty())
      continue;
    showcheck::Slot kept { slot, notes.slots[slot].server, {} };
    for (const LQuillonRecoveryNotes::Entry& entry : notes.slots[slot].entries)
      kept.images.push_back({ entry.position, entry.time, false });
    show.slots.push_back(kept);
  }
  return show;
}

// The image of the slot named at the given place of its entries, taken out of the show.
void Drop(showcheck::Show& show, int slot, std::size_t entry)
{
  for (showcheck::Slot& s : show.slots)
    if (s.slot == slot)
      s.images.erase(s.images.begin() + std::ptrdiff_t(entry));
}

TEST(ShowCheck, ANamedImageMayBeMissingOnlyWhereTheKillKeptItsRecordFromTheWorkFile)
{
  const fs::path dir = fs::temp_directory_path() / ("nzq_show_check_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string show = (dir / "show.nzq").string();
  const std::string notesPath = (dir / "notes").string();
  const std::string twinPath = (dir / "show.nzq.notes2").string();

  // Five turns of two images from each of two DSPs. The work file is copied before each turn's
  // Write: as a kill between the block that names the turn's records and their hand-over leaves
  // it (the small records wait in the layer's buffer until then).
  LQuillonStream stream;
  LQuillonRecoveryNotes notes;
  ASSERT_TRUE(stream.Create(show.c_str()));
  ASSERT_TRUE(notes.Open(notesPath.c_str(), twinPath.c_str(), 100));
  std::vector<std::string> before;
  std::int32_t lastTurnFrom = 0;
  {
    LQuillonRecordFeed feed(stream, &notes);
    for (int turn = 0; turn < 5; ++turn) {
      if (turn == 4)
        lastTurnFrom = std::int32_t(stream.Layer().Tell());
      for (int srv = 0; srv < 2; ++srv)
        for (int k = 2 * turn; k < 2 * turn + 2; ++k)
          feed.OnImage(srv, 0, SmallImage(srv, k), 0, k + 1);
      before.push_back((dir / ("before-" + std::to_string(turn) + ".nzq")).string());
      CopyHead(show, before.back(), stream.Layer().Tell());
      ASSERT_TRUE(notes.Write(stream));
    }
  }
  const std::string after = (dir / "after.nzq").string();
  CopyHead(show, after, stream.Layer().Tell());
  LQuillonRecoveryNotes::State noted;
  ASSERT_TRUE(LQuillonRecoveryNotes::Read(notesPath.c_str(), twinPath.c_str(), noted));
  const std::int32_t turnStart = showcheck::LastTurnStart(showcheck::NotesDataEnds(notesPath, twinPath));
  EXPECT_EQ(turnStart, lastTurnFrom);
  ASSERT_EQ(noted.slots[0].entries.size(), 10u);
  ASSERT_EQ(noted.slots[1].entries.size(), 10u);

  // A work file whose blocks under image 4 of slot 1 (the third turn's) were never written: a hole.
  const std::string holed = (dir / "holed.nzq").string();
  fs::copy_file(before[4], holed);
  {
    std::fstream file(holed, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(LArchiveCrypt::kDataOffset + noted.slots[1].entries[4].position / 8 * 8);
    file.write(std::string(16, '\0').data(), 16);
  }

  struct Case {
    const char* what;
    const std::string& work;
    std::vector<std::pair<int, std::size_t>> dropped; // slot, entry (from the back first)
    bool passes;
  };
  const Case cases[] = {
    { "every named image kept", before[4], {}, true },
    { "the interrupted turn's images missing", before[4], { { 0, 9 }, { 0, 8 }, { 1, 9 }, { 1, 8 } }, true },
    { "one of them missing", before[4], { { 1, 9 } }, true },
    { "an image in the middle missing, its record whole", before[4], { { 0, 3 } }, false },
    { "an image in the middle missing, its record in a hole", holed, { { 1, 4 } }, false },
    { "two turns' images missing, the work file two turns short", before[3],
      { { 0, 9 }, { 0, 8 }, { 0, 7 }, { 0, 6 }, { 1, 9 }, { 1, 8 }, { 1, 7 }, { 1, 6 } }, false },
    { "the last image missing, its record whole", after, { { 0, 9 } }, false },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    showcheck::WrittenData work;
    ASSERT_TRUE(work.Read(c.work));
    showcheck::Show kept = ShowOf(noted);
    for (const auto& [slot, entry] : c.dropped)
      Drop(kept, slot, entry);
    const std::string why = showcheck::NotedMissing(kept, noted, &work, turnStart);
    EXPECT_EQ(why.empty(), c.passes) << why;
  }
  // The show numbers its slots in its own order: a slot is known by its DSP and its images.
  showcheck::Show kept = ShowOf(noted);
  std::swap(kept.slots[0].slot, kept.slots[1].slot);
  EXPECT_EQ(showcheck::NotedMissing(kept, noted, nullptr, turnStart), "");
  // Without the work file every named image must be there.
  Drop(kept, 1, 9);
  EXPECT_FALSE(showcheck::NotedMissing(kept, noted, nullptr, turnStart).empty());

  stream.Close(true);
  notes.Close();
  fs::remove_all(dir);
}

} // namespace
