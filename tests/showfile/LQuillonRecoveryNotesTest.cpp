// The recovery notes a recording keeps beside its show file: every turn names the records it
// hands to the system, every record is named before any of its bytes reach the file, the notes
// are kept twice and a copy that cannot be written stops not the other, the syncs and their
// failures, and notes damaged anywhere read on at the next sound block, from either copy.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Clock.h"
#include "showfile/LQuillonRecordFeed.h"
#include "showfile/LQuillonRecordProgressInterface.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "showfile/LQuillonStream.h"
#include "system/archive/LArchiveCrypt.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/Crc32.h"
#include "system/modules/SysTime.h"
#include "tests/showfile/ShowfileTestUtil.h"
#include "tests/platform/fs/SmallDisk.h"
#include "tests/platform/fs/SmallDiskHooks.h"
#include "tests/showfile/SyncGate.h"
#include "tests/system/fs/ModesHold.h"

using namespace showtest;

namespace recoverytest {
// A notes block whose one slot part puts entries into the slot from its entry from on, with a
// serial (LQuillonRecoveryTest.cpp, of the same program).
std::string NotesBlock(std::int32_t dataEnd, int slot, int srv, std::int32_t from,
                       const std::vector<LQuillonRecoveryNotes::Entry>& entries, std::int32_t serial);
} // namespace recoverytest

namespace notestest {

namespace fs = std::filesystem;
using State = LQuillonRecoveryNotes::State;

// Image k of a DSP on Ch srv, SubCh 1, 40 ms after the one before (times in units of 48 us),
// named by its move (srv * 1000 + k), filled up to words words.
AMem<LDspImage> Image(int srv, int k, int words = 0)
{
  AMem<LDspImage> image;
  if (image.Alloc(1)) {
    std::vector<std::uint32_t> w =
      Cat({ TimeWord(250000 + std::int64_t(k) * 833 + srv * 100), Header(0x0F0000, srv, 1), Move(srv * 1000 + k, k) });
    while (int(w.size()) < words)
      w.push_back(Hold(1)[0]);
    SetWords(*image, w);
  }
  return image;
}

std::string ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the show file holds, written, every cipher block of its layer's bytes from begin to end
// (exclusive; one byte where end is not given): the room set aside ahead of the records is zeros
// until they are handed to the system.
bool WrittenAt(const std::string& show, std::int32_t begin, std::int32_t end = -1)
{
  if (end < 0)
    end = begin + 1;
  std::ifstream in(show, std::ios::binary);
  in.seekg(LArchiveCrypt::kDataOffset + begin / 8 * 8);
  for (std::int32_t at = begin / 8 * 8; at < end; at += 8) {
    char block[8] {};
    if (!in.read(block, sizeof block) || std::string(block, sizeof block) == std::string(sizeof block, '\0'))
      return false;
  }
  return true;
}

// What notes say that name everything the stream holds, parameters aside.
State StateOf(LQuillonStream& stream)
{
  State state;
  state.startTime = stream.StartTime();
  state.endTime = stream.EndTime();
  state.dataEnd = stream.Layer().Tell();
  for (int slot = 0; slot < stream.SlotsUsed(); ++slot) {
    state.slots[slot].server = stream.SlotServer(slot);
    const LQuillonIndex& list = stream.SlotList(slot);
    for (int i = 0; i < list.GetSize(); ++i)
      state.slots[slot].entries.push_back({ list[i].position, list[i].time });
  }
  return state;
}

void ExpectSame(const State& read, const State& expected)
{
  EXPECT_EQ(read.startTime, expected.startTime);
  EXPECT_EQ(read.endTime, expected.endTime);
  EXPECT_EQ(read.dataEnd, expected.dataEnd);
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(read.slots[slot].server, expected.slots[slot].server);
    const auto& a = read.slots[slot].entries;
    const auto& b = expected.slots[slot].entries;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].position, b[i].position) << i;
      EXPECT_EQ(a[i].time, b[i].time) << i;
    }
  }
  ASSERT_EQ(read.gaps.size(), expected.gaps.size());
  for (std::size_t i = 0; i < read.gaps.size(); ++i) {
    EXPECT_EQ(read.gaps[i].from, expected.gaps[i].from) << "gap " << i;
    EXPECT_EQ(read.gaps[i].to, expected.gaps[i].to) << "gap " << i;
  }
}

// A recording into show.nzq with its notes beside it, both copies, delivered through the feed as
// Record delivers.
class QuillonNotes : public ::testing::Test {
protected:
  static fs::path Folder()
  {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return fs::temp_directory_path() / (std::string("nzq_notes_") + info->name() + "_" + std::to_string(getpid()));
  }
  void SetUp() override
  {
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override
  {
    m_stream.Close(true);
    m_notes.Close();
    fs::remove_all(m_dir);
  }
  // Creates the show and opens its notes, synced at most every syncTicks.
  void Start(std::int32_t syncTicks)
  {
    ASSERT_TRUE(m_stream.Create(m_show.c_str()));
    ASSERT_TRUE(m_notes.Open(m_notesPath.c_str(), m_twinPath.c_str(), syncTicks));
  }
  // What the notes say: both copies (copy 0, 1: that one alone).
  State Noted(int copy = -1) const
  {
    State state;
    EXPECT_TRUE(LQuillonRecoveryNotes::Read(copy == 1 ? "" : m_notesPath.c_str(), copy == 0 ? "" : m_twinPath.c_str(),
                                            state));
    return state;
  }

  const fs::path m_dir { Folder() };
  const std::string m_show { (m_dir / "show.nzq").string() };
  const std::string m_notesPath { (m_dir / "notes").string() };
  const std::string m_twinPath { (m_dir / "show.nzq.notes2").string() };
  LQuillonStream m_stream;
  LQuillonRecoveryNotes m_notes;
  LQuillonRecordFeed m_feed { m_stream, &m_notes };
};

// Every turn's Write names exactly the records it hands to the system: after each turn the notes,
// each copy alone and both, say what the stream holds, every slot with its DSP and entries, up to
// the data end, and the file holds the last record they name. Two DSPs from the start, a third
// joining in the fifth turn, and an image of the same time as its slot's last in the ninth (its
// entry replaced); the syncs come once a second, so all but the first turn are named by blocks
// never synced.
TEST_F(QuillonNotes, EveryTurnsBlockNamesExactlyTheRecordsHandedToTheSystem)
{
  ASSERT_NO_FATAL_FAILURE(Start(100));
  for (int turn = 0; turn < 12; ++turn) {
    SCOPED_TRACE(turn);
    for (int srv = 0; srv < 3; ++srv) {
      for (int k = 2 * turn; k < 2 * turn + 2 && (srv < 2 || turn >= 4); ++k)
        m_feed.OnImage(srv, 0, Image(srv, k), 0, k + 1);
    }
    if (turn == 8)
      m_feed.OnImage(0, 0, Image(0, 2 * turn + 1), 0, 2 * turn + 2);
    ASSERT_TRUE(m_notes.Write(m_stream));
    for (const int copy : { -1, 0, 1 }) {
      SCOPED_TRACE(copy);
      const State noted = Noted(copy);
      ExpectSame(noted, StateOf(m_stream));
      EXPECT_TRUE(WrittenAt(m_show, noted.dataEnd - 1)) << "the last record named is not in the file";
    }
  }
}

// Watches the deliveries from inside: the stream reports progress under its lock right after it
// wrote an image's record, when the layer may have handed any part of it to the system. At every
// report, every record any of whose bytes is in the file must be named by each copy of the notes
// (its slot, DSP, position and time). At the report after the record of copyAt's image, the
// show file and both copies are copied as a kill leaves them, with what the stream held then.
struct NamedAheadWatch : LQuillonRecordProgressInterface {
  LQuillonStream* stream { nullptr };
  std::string show, notes, twin;
  std::string killedShow, killedNotes, killedTwin;
  int reports { 0 };
  int copyAt { -1 };
  State atTheKill;
  // Records in the file at a report, and those of them the notes did not name.
  int inFile { 0 };
  std::vector<std::string> unnamed;

  void OnRecordProgress(std::int64_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
  {
    State copies[2];
    LQuillonRecoveryNotes::Read(notes.c_str(), "", copies[0]);
    LQuillonRecoveryNotes::Read("", twin.c_str(), copies[1]);
    for (int slot = 0; slot < stream->SlotsUsed(); ++slot) {
      const LQuillonIndex& list = stream->SlotList(slot);
      for (int i = 0; i < list.GetSize(); ++i) {
        // The record's first cipher block may hold the end of the record before it, written out
        // with the last turn: its second holds its own bytes only (each is longer than a block).
        if (!WrittenAt(show, (list[i].position / 8 + 1) * 8))
          continue;
        ++inFile;
        for (const State& state : copies) {
          const auto& named = state.slots[slot].entries;
          const bool found = state.slots[slot].server == stream->SlotServer(slot) && std::size_t(i) < named.size() &&
                             named[std::size_t(i)].position == list[i].position && named[std::size_t(i)].time == list[i].time;
          if (!found)
            unnamed.push_back("slot " + std::to_string(slot) + " entry " + std::to_string(i));
        }
      }
    }
    if (reports++ == copyAt) {
      for (const auto& [from, to] : { std::pair { &show, &killedShow }, { &notes, &killedNotes }, { &twin, &killedTwin } })
        fs::copy_file(*from, *to, fs::copy_options::overwrite_existing);
      atTheKill = StateOf(*stream);
    }
  }
  bool OnCompressProgress(const char*, float) override { return true; }
};

// The layer hands records to the system whenever its buffers fill, in any delivery: an image of
// 10,000 words fills the block buffer, one of 20,000 goes out in pieces of its own, and small
// ones follow them; DSPs begin slots on the way. No byte of a record reaches the file before the
// notes name it, so a kill in the middle of a delivery (here the files copied in the second turn,
// right after a small image that followed one that went out in pieces) leaves no record the
// notes do not name: the completion places every record written whole as the stream held it,
// guesses none and leaves none out; those named but not yet written are simply absent.
TEST_F(QuillonNotes, EveryRecordIsNamedBeforeAnyOfItsBytesReachesTheFile)
{
  ASSERT_NO_FATAL_FAILURE(Start(0));
  const std::string killed = (m_dir / "killed.nzq").string();
  NamedAheadWatch watch;
  watch.stream = &m_stream;
  watch.show = m_show;
  watch.notes = m_notesPath;
  watch.twin = m_twinPath;
  watch.killedShow = killed;
  watch.killedNotes = (m_dir / "killed.notes").string();
  watch.killedTwin = (m_dir / "killed.nzq.notes2").string();
  // The report after a small image that followed a large one (see the turn below).
  watch.copyAt = 13;
  m_stream.SetRecordProgress(&watch, 0);
  const int sizes[] = { 0, 10000, 0, 20000, 0, 0 };
  for (int turn = 0; turn < 3; ++turn) {
    for (int k = 0; k < 6; ++k) {
      for (int srv = 0; srv <= std::min(turn, 2); ++srv)
        m_feed.OnImage(srv, 0, Image(srv, 6 * turn + k, sizes[(k + srv) % 6]), 0, 6 * turn + k + 1);
    }
    ASSERT_TRUE(m_notes.Write(m_stream));
  }
  m_stream.SetRecordProgress(nullptr, 0);
  EXPECT_GT(watch.inFile, 0) << "no record reached the file within a delivery: the fixture does not hold";
  EXPECT_TRUE(watch.unnamed.empty()) << watch.unnamed.size() << " records in the file unnamed, the first "
                                     << watch.unnamed.front();
  ASSERT_FALSE(watch.killedShow.empty());
  ASSERT_TRUE(fs::exists(killed)) << "the kill's copy was not made";

  // What the kill left: every record written whole, as the stream held it.
  std::vector<std::int32_t> positions;
  for (const LQuillonRecoveryNotes::Slot& slot : watch.atTheKill.slots)
    for (const LQuillonRecoveryNotes::Entry& entry : slot.entries)
      positions.push_back(entry.position);
  std::sort(positions.begin(), positions.end());
  auto recordEnd = [&](std::int32_t position) {
    const auto next = std::upper_bound(positions.begin(), positions.end(), position);
    return next == positions.end() ? watch.atTheKill.dataEnd : *next;
  };
  std::vector<std::int64_t> expected[LQuillonStream::kMaxSlots];
  int torn = 0;
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    for (const LQuillonRecoveryNotes::Entry& entry : watch.atTheKill.slots[slot].entries) {
      // The compressed index keeps milliseconds.
      if (WrittenAt(killed, entry.position, recordEnd(entry.position)))
        expected[slot].push_back(entry.time / 1000);
      else
        ++torn;
    }
  }
  LQuillonStream::RecoveryResult result {};
  const CError said = LQuillonStream::CompleteInterrupted(killed.c_str(), watch.killedNotes.c_str(),
                                                          watch.killedTwin.c_str(), &result);
  ASSERT_EQ(int(result), int(LQuillonStream::RecoveryResult::Completed)) << said.GetAnyText().CStr();
  EXPECT_TRUE(said.GetAnyText().IsEmpty()) << said.GetAnyText().CStr();
  LQuillonStream show;
  ASSERT_TRUE(show.Open(killed.c_str())) << show.GetError().GetErrorText().CStr();
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    SCOPED_TRACE(slot);
    std::vector<std::int64_t> got;
    if (slot < show.SlotsUsed()) {
      const LQuillonIndex& list = show.SlotList(slot);
      // Behind the slot's last image, the closing image Stop writes too.
      for (int i = 0; i + 1 < list.GetSize(); ++i)
        got.push_back(list[i].time / 1000);
    }
    EXPECT_EQ(got, expected[slot]);
  }
  EXPECT_GT(torn, 0) << "every record was whole at the kill: the fixture does not hold";
}

// A sync of the show that fails (the disk answers with an error; the notes' two copies, synced
// first, pass) is said, and what a crash would keep is what the last synced block names. It holds
// back no block: the four turns after it, before the sync is tried again a second later, name in
// both copies every record they hand to the system, those the layer hands over within a delivery
// (large images) too. The first sync that succeeds clears the failure. Stepped on the virtual
// clock; then once on the real one, syncing at every turn that has passed a tick, where the
// failure may be cleared at any turn.
TEST_F(QuillonNotes, AFailedSyncOfTheShowIsSaidAndHoldsBackNoBlock)
{
  struct Restore {
    ~Restore()
    {
      g_syncGate.Fail(0);
      clock_set_real();
    }
  } restore;
  for (const bool stepped : { true, false }) {
    SCOPED_TRACE(stepped ? "virtual clock" : "real clock");
    if (stepped)
      clock_set_virtual(clock_now_us());
    else
      clock_set_real();
    const std::string show = (m_dir / (stepped ? "stepped.nzq" : "real.nzq")).string();
    NamedAheadWatch watch;
    watch.show = show;
    watch.notes = show + ".notes";
    watch.twin = show + ".notes2";
    LQuillonStream stream;
    LQuillonRecoveryNotes notes;
    ASSERT_TRUE(stream.Create(show.c_str()));
    ASSERT_TRUE(notes.Open(watch.notes.c_str(), watch.twin.c_str(), stepped ? 100 : 1));
    LQuillonRecordFeed feed(stream, &notes);
    watch.stream = &stream;
    stream.SetRecordProgress(&watch, 0);
    int k = 0;
    // A turn of an image; on the real clock, a tick after the one before.
    const auto turn = [&] {
      if (!stepped)
        SysSleepTicks(1);
      feed.OnImage(0, 0, Image(0, k), 0, k + 1);
      ++k;
      return notes.Write(stream);
    };
    ASSERT_TRUE(turn());
    const std::int64_t synced = notes.ProtectedUntil();
    EXPECT_EQ(synced, stream.EndTime());

    // A turn whose sync fails: on the real clock, the first turn that syncs again (a tick later).
    g_syncGate.Fail(EIO, 2);
    if (stepped)
      clock_advance_us(1000000);
    const int syncsBefore = g_syncGate.Passed();
    for (int i = 0; i < 100 && g_syncGate.Passed() < syncsBefore + 3; ++i)
      turn();
    ASSERT_EQ(g_syncGate.Passed(), syncsBefore + 3) << "no sync of the show failed";
    g_syncGate.Fail(0);
    if (stepped) {
      EXPECT_EQ(notes.LastFailure(), LQuillonRecoveryNotes::Failure::SyncShow);
      EXPECT_NE(notes.FailureCode(), 0u);
      EXPECT_TRUE(notes.AnyBlock());
      EXPECT_EQ(notes.ProtectedUntil(), synced);
    }

    const int sizes[] = { 0, 10000, 0, 20000, 0, 0 };
    for (int t = 0; t < 4; ++t) {
      SCOPED_TRACE(t);
      for (int i = 0; i < 6; ++i, ++k)
        for (int srv = 0; srv < 2; ++srv)
          feed.OnImage(srv, 0, Image(srv, k, sizes[(i + srv) % 6]), 0, k + 1);
      const bool written = notes.Write(stream);
      if (stepped) {
        EXPECT_FALSE(written) << "the sync is tried again only a second later";
        EXPECT_EQ(notes.LastFailure(), LQuillonRecoveryNotes::Failure::SyncShow);
      }
      for (const std::string& copy : { watch.notes, watch.twin }) {
        SCOPED_TRACE(copy);
        State noted;
        ASSERT_TRUE(LQuillonRecoveryNotes::Read(copy.c_str(), "", noted));
        ExpectSame(noted, StateOf(stream));
        EXPECT_TRUE(WrittenAt(show, noted.dataEnd - 1)) << "the last record named is not in the file";
      }
    }
    EXPECT_GT(watch.inFile, 0);
    EXPECT_TRUE(watch.unnamed.empty()) << watch.unnamed.size() << " records in the file unnamed, the first "
                                       << watch.unnamed.front();

    if (stepped)
      clock_advance_us(1000000);
    int i = 0;
    do
      EXPECT_TRUE(turn() || !stepped) << "a second later";
    while (++i < 100 && notes.LastFailure() != LQuillonRecoveryNotes::Failure::None);
    EXPECT_EQ(notes.LastFailure(), LQuillonRecoveryNotes::Failure::None);
    EXPECT_EQ(notes.ProtectedUntil(), stream.EndTime());
    stream.Close(true);
  }
}

// A block that a full disk takes only part of (the journal's copy, on a disk of its own) leaves
// its bytes behind the last whole block; once there is room again, the next block goes in their
// place, every block before staying as it was. The other copy holds the block meanwhile: the two
// read every image named, without a damaged stretch.
TEST_F(QuillonNotes, ABlockTakenPartWayIsWrittenAgainInItsPlace)
{
  struct Restore {
    ~Restore() { clock_set_real(); }
  } restore;
  clock_set_virtual(clock_now_us());
  const fs::path journal = m_dir / "journal";
  fs::create_directories(journal);
  const std::string notes = (journal / "notes").string();
  ASSERT_TRUE(m_stream.Create(m_show.c_str()));
  ASSERT_TRUE(m_notes.Open(notes.c_str(), m_twinPath.c_str(), 100));
  const auto read = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  m_feed.OnImage(0, 0, Image(0, 0), 0, 1);
  ASSERT_TRUE(m_notes.Write(m_stream));
  const std::string before = read(notes);

  clock_advance_us(1000000);
  {
    SmallDisk full(journal.string(), off_t(before.size() + 5));
    ASSERT_TRUE(full.Ok());
    m_feed.OnImage(0, 0, Image(0, 1), 0, 2);
    EXPECT_TRUE(m_notes.Write(m_stream)) << "the other copy takes it";
  }
  EXPECT_EQ(fs::file_size(notes), before.size() + 5) << "part of the block";

  clock_advance_us(1000000);
  m_feed.OnImage(0, 0, Image(0, 2), 0, 3);
  ASSERT_TRUE(m_notes.Write(m_stream));
  const std::string after = read(notes);
  EXPECT_EQ(after.substr(0, before.size()), before) << "the blocks before, as they were";
  EXPECT_EQ(after.substr(before.size(), 4), before.substr(0, 4))
    << "the next block where the one taken part way began, none of its bytes left";
  State noted;
  ASSERT_TRUE(LQuillonRecoveryNotes::Read(notes.c_str(), m_twinPath.c_str(), noted));
  EXPECT_EQ(noted.slots[0].entries.size(), 3u);
  EXPECT_TRUE(noted.gaps.empty());
}

// A block as the notes hold it: magic, length, payload and CRC.
std::string Framed(const std::string& payload)
{
  LArchiveXString<XAString<char>> block(int(payload.size()) + 12);
  block.WriteRaw(LQuillonRecoveryNotes::kMagic, int(sizeof LQuillonRecoveryNotes::kMagic));
  block.WriteInt32(std::int32_t(payload.size()));
  block.WriteRaw(payload.data(), int(payload.size()));
  block.WriteInt32(std::int32_t(crc32_calc(payload.data(), int(payload.size()))));
  return std::string(block.GetString().CStr(), std::size_t(block.GetString().Length()));
}

// Serials read as any up to the last of their range: the blocks follow one another, no gap
// between them (only the one of the serials before them, lost), in either copy.
TEST_F(QuillonNotes, SerialsAtTheTopOfTheirRangeReadWithoutAGap)
{
  const std::string notes = recoverytest::NotesBlock(200, 0, 0, 0, { { 100, 1000 } }, INT32_MAX - 1) +
                            recoverytest::NotesBlock(300, 0, 0, 1, { { 200, 2000 } }, INT32_MAX);
  for (const int copy : { 0, 1 }) {
    SCOPED_TRACE(copy);
    std::ofstream(copy == 0 ? m_notesPath : m_twinPath, std::ios::binary | std::ios::trunc) << notes;
    State expected;
    expected.startTime = expected.endTime = 2000;
    expected.dataEnd = 300;
    expected.slots[0].server = 0;
    expected.slots[0].entries = { { 100, 1000 }, { 200, 2000 } };
    expected.gaps = { { 0, 200 } };
    ExpectSame(Noted(copy), expected);
    fs::remove(copy == 0 ? m_notesPath : m_twinPath);
  }
}

// The same notes as earlier versions wrote them: without the serials at the end of each block
// (strip 8 bytes), or without the flags count before them too (0 here: one byte; strip 9).
std::string Older(const std::string& notes, std::size_t strip)
{
  std::string old;
  for (std::size_t at = 0; at + 12 <= notes.size();) {
    LArchiveXString<XAString<char>> head(notes.data() + at + 4, 4, false);
    const std::size_t length = std::size_t(head.ReadInt32());
    old += Framed(notes.substr(at + 8, length - strip));
    at += 12 + length;
  }
  return old;
}

// Six turns of two DSPs, their parameters in the first turn's block alone: per turn where its
// block ends in the notes (each copy has the same blocks), and what the notes said after it.
struct SixTurns {
  static constexpr int kTurns = 6;
  std::string written;
  std::vector<std::size_t> ends;
  std::vector<State> after;

  std::int32_t DataEnd(int turn) const { return turn < 0 ? 0 : after[std::size_t(turn)].dataEnd; }
  std::size_t BlockStart(int turn) const { return turn == 0 ? 0 : ends[std::size_t(turn - 1)]; }
  // What the notes say when the blocks of the turns lost could be read from neither copy
  // (neither the last turn's, nor two apart).
  State Expected(const std::vector<int>& lost) const
  {
    State expected = after.back();
    for (int slot = 0; slot < 2; ++slot) {
      std::vector<LQuillonRecoveryNotes::Entry> kept;
      for (const LQuillonRecoveryNotes::Entry& entry : expected.slots[slot].entries) {
        const bool gone = std::any_of(lost.begin(), lost.end(), [&](int turn) {
          return entry.position >= DataEnd(turn - 1) && entry.position < DataEnd(turn);
        });
        if (!gone)
          kept.push_back(entry);
      }
      expected.slots[slot].entries = kept;
    }
    for (std::size_t i = 0; i < lost.size(); ++i) {
      if (i > 0 && lost[i] == lost[i - 1] + 1)
        expected.gaps.back().to = DataEnd(lost[i] + 1);
      else
        expected.gaps.push_back({ DataEnd(lost[i] - 1), DataEnd(lost[i] + 1) });
    }
    return expected;
  }
};

// Records them into the fixture's notes, then closes the notes.
void RecordSixTurns(LQuillonStream& stream, LQuillonRecordFeed& feed, LQuillonRecoveryNotes& notes,
                    const std::string& notesPath, SixTurns& turns)
{
  LChannelParams params;
  params.frameRate = 33;
  for (int srv = 0; srv < 2; ++srv)
    feed.OnParams(srv, srv, 1, params);
  for (int turn = 0; turn < SixTurns::kTurns; ++turn) {
    for (int k = 3 * turn; k < 3 * turn + 3; ++k)
      for (int srv = 0; srv < 2; ++srv)
        feed.OnImage(srv, 0, Image(srv, k), 0, k + 1);
    ASSERT_TRUE(notes.Write(stream));
    turns.ends.push_back(std::size_t(fs::file_size(notesPath)));
    turns.after.push_back(StateOf(stream));
  }
  notes.Close();
  turns.written = ReadBytes(notesPath);
}

// The parameters of both DSPs, as the first turn's block holds them, or none.
void ExpectParams(const State& read, bool held)
{
  for (int srv = 0; srv < 2; ++srv) {
    EXPECT_EQ(read.hasParams[srv], held) << srv;
    if (held && read.hasParams[srv]) {
      EXPECT_EQ(read.params[srv].size(), std::size_t(LQuillonStream::kPresenceCount));
    }
  }
}

// One copy of notes damaged at its start, in the middle (a byte, a stretch of zeros as a power
// cut leaves, two blocks in a row, two places) or cut at the end, as written now and as earlier
// versions wrote them (without the serials, without the flags count too): every sound block
// behind the damage is read, its entries following those kept, and each stretch of data the lost
// blocks may have named is a gap, from the data end of the last sound block before them (0 at
// the start) to that of the first behind them. A block cut at the end is no gap: what it named
// lies behind the notes. Notes with serials say when the block of the parameters was lost.
TEST_F(QuillonNotes, DamagedNotesReadEverySoundBlockBehindTheDamage)
{
  ASSERT_NO_FATAL_FAILURE(Start(0));
  SixTurns turns;
  ASSERT_NO_FATAL_FAILURE(RecordSixTurns(m_stream, m_feed, m_notes, m_notesPath, turns));
  constexpr int kTurns = SixTurns::kTurns;

  // Bytes put in place of the notes' own, from offset bytes behind a turn's blocks (behind the
  // start of the notes for turn -1) on; bytes of 0 or less: up to that many bytes before the end
  // of the next turn's blocks.
  struct Damage {
    int turn;
    int offset;
    int bytes;
    char fill;
  };
  struct Case {
    const char* what;
    std::vector<Damage> damages;
    std::vector<int> lostTurns;
    int cutAt; // bytes before the end of the last turn's block cut off; 0: none
  };
  const Case cases[] = {
    { "the first turn's blocks but their last bytes", { { -1, 0, -10, 'Z' } }, { 0 }, 0 },
    { "a byte of a block", { { 1, 20, 1, 'Z' } }, { 2 }, 0 },
    { "the magic of a block", { { 2, 0, 4, 'Z' } }, { 3 }, 0 },
    { "a block turned to zeros", { { 2, 0, 0, '\0' } }, { 3 }, 0 },
    { "two blocks in a row", { { 1, 100, 60, 'Z' } }, { 2, 3 }, 0 },
    { "two places", { { 0, 20, 1, 'Z' }, { 2, 20, 1, 'Z' } }, { 1, 3 }, 0 },
    { "cut at the end", {}, {}, 7 },
  };
  const std::pair<const char*, std::size_t> formats[] = {
    { "as written now, ", 0 }, { "without the serials, ", 8 }, { "without the flags count, ", 9 }
  };
  for (const auto& [format, strip] : formats) {
    // Where each turn's blocks end in the notes of this format.
    std::vector<std::size_t> end;
    for (int turn = 0; turn < kTurns; ++turn)
      end.push_back(strip == 0 ? turns.ends[std::size_t(turn)]
                               : Older(turns.written.substr(0, turns.ends[std::size_t(turn)]), strip).size());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format) + c.what);
      std::string bytes = strip == 0 ? turns.written : Older(turns.written, strip);
      for (const Damage& d : c.damages) {
        const std::size_t from = (d.turn < 0 ? 0 : end[std::size_t(d.turn)]) + std::size_t(d.offset);
        const std::size_t to =
          d.bytes > 0 ? from + std::size_t(d.bytes) : end[std::size_t(d.turn + 1)] - std::size_t(-d.bytes);
        ASSERT_LT(from, to);
        bytes.replace(from, to - from, std::string(to - from, d.fill));
      }
      bytes.resize(bytes.size() - std::size_t(c.cutAt));
      std::ofstream(m_notesPath, std::ios::binary | std::ios::trunc) << bytes;

      State expected = turns.Expected(c.lostTurns);
      if (c.cutAt > 0)
        expected = turns.after[std::size_t(kTurns - 2)];
      const State read = Noted(0);
      ExpectSame(read, expected);
      const bool firstLost = !c.lostTurns.empty() && c.lostTurns.front() == 0;
      ExpectParams(read, !firstLost);
      EXPECT_EQ(read.paramsLost, firstLost && strip == 0);
    }
  }
}

// The two copies read as one: each block is taken from whichever copy holds it sound, by its
// serial, so that one copy damaged at its start, in its middle, cut short, missing the blocks of
// a while (as a copy that could not be written meanwhile) or missing altogether costs nothing
// while the other holds those blocks. Only a block that neither holds is lost: a gap, and where
// it held the parameters, the notes say so.
TEST_F(QuillonNotes, TheTwoCopiesReadAsOne)
{
  ASSERT_NO_FATAL_FAILURE(Start(0));
  SixTurns turns;
  ASSERT_NO_FATAL_FAILURE(RecordSixTurns(m_stream, m_feed, m_notes, m_notesPath, turns));
  ASSERT_EQ(ReadBytes(m_twinPath), turns.written) << "the copies differ";
  // Per copy: turns whose block has a byte damaged, turns whose blocks were never written, the
  // turn from which on it is cut off (-1: not), and whether it is there at all.
  struct Copy {
    std::vector<int> damaged {};
    std::vector<int> unwritten {};
    int cutFrom { -1 };
    bool missing { false };
  };
  struct Case {
    const char* what;
    Copy copies[2];
    std::vector<int> lostTurns;
  };
  const Case cases[] = {
    { "one damaged at its start, the other in its middle", { { { 0 } }, { { 3 } } }, {} },
    { "one missing", { { {}, {}, -1, true }, {} }, {} },
    { "one not written for a while, the other damaged after", { { { 4 } }, { {}, { 1, 2, 3 } } }, {} },
    { "one cut short, the other damaged at its start", { { {}, {}, 3 }, { { 0 } } }, {} },
    { "both lose the first block", { { { 0 } }, { {}, { 0 } } }, { 0 } },
    { "both lose a block in the middle", { { { 2, 4 } }, { { 2 } } }, { 2 } },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int copy = 0; copy < 2; ++copy) {
      const Copy& treated = c.copies[copy];
      const std::string& path = copy == 0 ? m_notesPath : m_twinPath;
      std::string bytes = turns.written;
      if (treated.cutFrom >= 0)
        bytes.resize(turns.BlockStart(treated.cutFrom));
      for (const int turn : treated.damaged)
        bytes[turns.BlockStart(turn) + 20] ^= 0x5A;
      for (auto turn = treated.unwritten.rbegin(); turn != treated.unwritten.rend(); ++turn)
        bytes.erase(turns.BlockStart(*turn), turns.ends[std::size_t(*turn)] - turns.BlockStart(*turn));
      fs::remove(path);
      if (!treated.missing)
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    const State read = Noted();
    ExpectSame(read, turns.Expected(c.lostTurns));
    const bool firstLost = !c.lostTurns.empty() && c.lostTurns.front() == 0;
    ExpectParams(read, !firstLost);
    EXPECT_EQ(read.paramsLost, firstLost);
  }
}

// A copy that cannot be made (its folder read-only) stops not the other: the recording counts as
// protected while one copy is up to date, and the notes read whole from it. Once its folder takes
// it again, the copy is made at the next turn and written from then on. Where neither can be
// made, the failure names the first copy's folder and the system's reason.
TEST_F(QuillonNotes, ACopyThatCannotBeMadeStopsNotTheOther)
{
  using Failure = LQuillonRecoveryNotes::Failure;
  const fs::path folders[2] = { m_dir / "journal", m_dir / "beside" };
  for (const int readOnly : { 1, 2, 3 }) { // the copies whose folder is read-only, as bits
    SCOPED_TRACE(readOnly);
    for (const fs::path& folder : folders) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    const std::string paths[2] = { (folders[0] / "notes").string(), (folders[1] / "show.nzq.notes2").string() };
    LQuillonStream stream;
    LQuillonRecoveryNotes notes;
    ASSERT_TRUE(stream.Create((m_dir / "copies.nzq").c_str()));
    LQuillonRecordFeed feed(stream, &notes);
    int k = 0;
    auto turn = [&] {
      for (const int end = k + 3; k < end; ++k)
        for (int srv = 0; srv < 2; ++srv)
          feed.OnImage(srv, 0, Image(srv, k, k % 3 == 1 ? 10000 : 0), 0, k + 1);
      return notes.Write(stream);
    };
    {
      ModesHold modes;
      ASSERT_TRUE(modes.Ok());
      for (int copy = 0; copy < 2; ++copy)
        if (readOnly & (1 << copy))
          fs::permissions(folders[copy], fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
      const bool both = readOnly == 3;
      EXPECT_EQ(notes.Open(paths[0].c_str(), paths[1].c_str()), !both);
      for (int i = 0; i < 2; ++i)
        EXPECT_EQ(turn(), !both) << i;
      EXPECT_EQ(notes.LastFailure(), both ? Failure::OpenNotes : Failure::None);
      if (both) {
        EXPECT_EQ(notes.FailureCode(), std::uint32_t(ERROR_ACCESS_DENIED));
        EXPECT_EQ(std::string(notes.FailurePath().CStr()), paths[0]);
      } else {
        State state;
        ASSERT_TRUE(LQuillonRecoveryNotes::Read(paths[0].c_str(), paths[1].c_str(), state));
        ExpectSame(state, StateOf(stream));
      }
      for (const fs::path& folder : folders)
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add);
    }
    ASSERT_TRUE(turn());
    EXPECT_EQ(notes.LastFailure(), Failure::None);
    State both;
    ASSERT_TRUE(LQuillonRecoveryNotes::Read(paths[0].c_str(), paths[1].c_str(), both));
    ExpectSame(both, StateOf(stream));
    for (int copy = 0; copy < 2; ++copy) {
      SCOPED_TRACE(copy);
      State alone;
      ASSERT_TRUE(LQuillonRecoveryNotes::Read(copy == 0 ? paths[0].c_str() : "", copy == 1 ? paths[1].c_str() : "",
                                              alone));
      for (int slot = 0; slot < 2; ++slot) {
        const LQuillonIndex& list = stream.SlotList(slot);
        ASSERT_FALSE(alone.slots[slot].entries.empty()) << slot;
        EXPECT_EQ(alone.slots[slot].entries.back().position, list[list.GetSize() - 1].position)
          << "up to date from the last turn on";
      }
    }
    stream.Close(true);
  }
}

} // namespace notestest
