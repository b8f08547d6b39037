// The recovery notes a recording keeps beside its show file: every turn names the records it
// hands to the system, a slot is named before its records reach the file, the syncs and their
// failures, and notes damaged anywhere read on at the next sound block.

#include <gtest/gtest.h>

#include <unistd.h>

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
#include "tests/showfile/ShowfileTestUtil.h"
#include "tests/showfile/SyncGate.h"

using namespace showtest;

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

// Whether the show file holds, written, the cipher block of its layer's byte at position: the
// room set aside ahead of the records is zeros until they are handed to the system.
bool WrittenAt(const std::string& show, std::int32_t position)
{
  std::ifstream in(show, std::ios::binary);
  in.seekg(LArchiveCrypt::kDataOffset + position / 8 * 8);
  char block[8] {};
  return in.read(block, sizeof block) && std::string(block, sizeof block) != std::string(sizeof block, '\0');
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

// A recording into show.nzq with its notes beside it, delivered through the feed as Record
// delivers.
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
    ASSERT_TRUE(m_notes.Open(m_notesPath.c_str(), syncTicks));
  }
  State Noted() const
  {
    State state;
    EXPECT_TRUE(LQuillonRecoveryNotes::Read(m_notesPath.c_str(), state));
    return state;
  }

  const fs::path m_dir { Folder() };
  const std::string m_show { (m_dir / "show.nzq").string() };
  const std::string m_notesPath { (m_dir / "notes").string() };
  LQuillonStream m_stream;
  LQuillonRecoveryNotes m_notes;
  LQuillonRecordFeed m_feed { m_stream, &m_notes };
};

// Every turn's Write names exactly the records it hands to the system: after each turn the notes
// say what the stream holds, every slot with its DSP and entries, up to the data end, and the
// file holds the last record they name. Two DSPs from the start, a third joining in the fifth
// turn, and an image of the same time as its slot's last in the ninth (its entry replaced); the
// syncs come once a second, so all but the first turn are named by blocks never synced.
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
    const State noted = Noted();
    ExpectSame(noted, StateOf(m_stream));
    EXPECT_TRUE(WrittenAt(m_show, noted.dataEnd - 1)) << "the last record named is not in the file";
  }
}

// Watches the deliveries from inside: the stream reports progress under its lock right after it
// wrote an image's record. At the first report after the slot began: whether the slot's first
// record was then in the file, and whether the notes named the slot.
struct FirstRecordWatch : LQuillonRecordProgressInterface {
  LQuillonStream* stream { nullptr };
  std::string show;
  std::string notes;
  int slot { 0 };
  bool seen { false };
  bool inFile { false };
  bool named { false };

  void OnRecordProgress(std::int64_t, std::int32_t slotsUsed, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t) override
  {
    if (seen || slotsUsed <= slot)
      return;
    seen = true;
    inFile = WrittenAt(show, stream->SlotList(slot)[0].position);
    State state;
    named = LQuillonRecoveryNotes::Read(notes.c_str(), state) && state.slots[slot].server == stream->SlotServer(slot);
  }
  bool OnCompressProgress(const char*, float) override { return true; }
};

// The delivery that begins a slot may itself hand the slot's first record to the system (the
// layer's buffers fill with a large image): the slot is named before, so that no record of a
// slot the notes do not name is ever in the file, whichever delivery would bring it there.
TEST_F(QuillonNotes, ASlotIsNamedBeforeAnyOfItsRecordsReachesTheFile)
{
  ASSERT_NO_FATAL_FAILURE(Start(0));
  for (int k = 0; k < 3; ++k)
    m_feed.OnImage(0, 0, Image(0, k), 0, k + 1);
  ASSERT_TRUE(m_notes.Write(m_stream));

  FirstRecordWatch watch;
  watch.stream = &m_stream;
  watch.show = m_show;
  watch.notes = m_notesPath;
  watch.slot = 1;
  m_stream.SetRecordProgress(&watch, 0);
  // 40,000 bytes: more than the layer holds back.
  m_feed.OnImage(1, 0, Image(1, 0, 10000), 0, 1);
  m_stream.SetRecordProgress(nullptr, 0);
  ASSERT_TRUE(watch.seen);
  EXPECT_TRUE(watch.inFile) << "the layer kept the large record back: the fixture does not hold";
  EXPECT_TRUE(watch.named) << "the slot's first record reached the file before the slot was named";
}

// A sync that fails (the disk answers with an error) is said, and what a crash would keep is
// what the last synced block names; the turn's block is written all the same. While it fails,
// blocks and syncs wait a second; the first attempt that succeeds clears the failure. Stepped
// on the virtual clock.
TEST_F(QuillonNotes, ASyncThatFailsIsSaidAndTriedAgainASecondLater)
{
  struct Restore {
    ~Restore()
    {
      g_syncGate.Fail(0);
      clock_set_real();
    }
  } restore;
  clock_set_virtual(clock_now_us());
  ASSERT_NO_FATAL_FAILURE(Start(100));
  m_feed.OnImage(0, 0, Image(0, 0), 0, 1);
  ASSERT_TRUE(m_notes.Write(m_stream));
  const std::int64_t synced = m_notes.ProtectedUntil();
  EXPECT_EQ(synced, m_stream.EndTime());

  m_feed.OnImage(0, 0, Image(0, 1), 0, 2);
  clock_advance_us(1000000);
  g_syncGate.Fail(EIO);
  EXPECT_FALSE(m_notes.Write(m_stream));
  EXPECT_EQ(m_notes.LastFailure(), LQuillonRecoveryNotes::Failure::SyncShow);
  EXPECT_NE(m_notes.FailureCode(), 0u);
  EXPECT_TRUE(m_notes.AnyBlock());
  EXPECT_EQ(m_notes.ProtectedUntil(), synced);
  EXPECT_EQ(Noted().slots[0].entries.size(), 2u) << "the turn's block";

  g_syncGate.Fail(0);
  m_feed.OnImage(0, 0, Image(0, 2), 0, 3);
  EXPECT_FALSE(m_notes.Write(m_stream)) << "at once after the failure";
  EXPECT_EQ(Noted().slots[0].entries.size(), 2u);
  clock_advance_us(1000000);
  ASSERT_TRUE(m_notes.Write(m_stream));
  EXPECT_EQ(m_notes.LastFailure(), LQuillonRecoveryNotes::Failure::None);
  EXPECT_EQ(m_notes.ProtectedUntil(), m_stream.EndTime());
  EXPECT_EQ(Noted().slots[0].entries.size(), 3u);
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

// The same notes as an earlier version wrote them, without the flags count at the end of each
// block (0 here: one byte).
std::string WithoutFlags(const std::string& notes)
{
  std::string old;
  for (std::size_t at = 0; at + 12 <= notes.size();) {
    LArchiveXString<XAString<char>> head(notes.data() + at + 4, 4, false);
    const std::size_t length = std::size_t(head.ReadInt32());
    old += Framed(notes.substr(at + 8, length - 1));
    at += 12 + length;
  }
  return old;
}

// Notes damaged at their start, in the middle (a byte, a stretch of zeros as a power cut leaves,
// two blocks in a row, two places) or cut at the end, as written now and as earlier versions
// wrote them (without the flags count): every sound block behind the damage is read, its entries
// following those kept, and each stretch of data the lost blocks may have named is a gap, from
// the data end of the last sound block before them (0 at the start) to that of the first behind
// them. A block cut at the end is no gap: what it named lies behind the notes.
TEST_F(QuillonNotes, DamagedNotesReadEverySoundBlockBehindTheDamage)
{
  constexpr int kTurns = 6;
  ASSERT_NO_FATAL_FAILURE(Start(0));
  LChannelParams params;
  params.frameRate = 33;
  for (int srv = 0; srv < 2; ++srv)
    m_feed.OnParams(srv, srv, 1, params);
  // Per turn: where its blocks end in the notes, with and without the flags count, and what the
  // notes said after it.
  std::vector<std::size_t> ends[2];
  std::vector<State> after;
  for (int turn = 0; turn < kTurns; ++turn) {
    for (int k = 3 * turn; k < 3 * turn + 3; ++k)
      for (int srv = 0; srv < 2; ++srv)
        m_feed.OnImage(srv, 0, Image(srv, k), 0, k + 1);
    ASSERT_TRUE(m_notes.Write(m_stream));
    const std::string written = ReadBytes(m_notesPath);
    ends[0].push_back(written.size());
    ends[1].push_back(WithoutFlags(written).size());
    after.push_back(StateOf(m_stream));
  }
  m_notes.Close();
  const std::string written[2] = { ReadBytes(m_notesPath), WithoutFlags(ReadBytes(m_notesPath)) };
  auto dataEnd = [&](int turn) { return turn < 0 ? 0 : after[std::size_t(turn)].dataEnd; };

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
    // Gaps by turns: from the data end after the first (-1: 0) to that after the second.
    std::vector<std::pair<int, int>> gaps;
    int cutAt; // bytes before the end of the last turn's block cut off; 0: none
  };
  const Case cases[] = {
    { "the first turn's blocks but their last bytes", { { -1, 0, -10, 'Z' } }, { 0 }, { { -1, 1 } }, 0 },
    { "a byte of a block", { { 1, 20, 1, 'Z' } }, { 2 }, { { 1, 3 } }, 0 },
    { "the magic of a block", { { 2, 0, 4, 'Z' } }, { 3 }, { { 2, 4 } }, 0 },
    { "a block turned to zeros", { { 2, 0, 0, '\0' } }, { 3 }, { { 2, 4 } }, 0 },
    { "two blocks in a row", { { 1, 100, 60, 'Z' } }, { 2, 3 }, { { 1, 4 } }, 0 },
    { "two places", { { 0, 20, 1, 'Z' }, { 2, 20, 1, 'Z' } }, { 1, 3 }, { { 0, 2 }, { 2, 4 } }, 0 },
    { "cut at the end", {}, { kTurns - 1 }, {}, 7 },
  };
  for (int format = 0; format < 2; ++format) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format == 0 ? "as written now, " : "without the flags count, ") + c.what);
      std::string bytes = written[format];
      const std::vector<std::size_t>& end = ends[format];
      for (const Damage& d : c.damages) {
        const std::size_t from = (d.turn < 0 ? 0 : end[std::size_t(d.turn)]) + std::size_t(d.offset);
        const std::size_t to =
          d.bytes > 0 ? from + std::size_t(d.bytes) : end[std::size_t(d.turn + 1)] - std::size_t(-d.bytes);
        ASSERT_LT(from, to);
        bytes.replace(from, to - from, std::string(to - from, d.fill));
      }
      bytes.resize(bytes.size() - std::size_t(c.cutAt));
      std::ofstream(m_notesPath, std::ios::binary | std::ios::trunc) << bytes;

      State expected = after.back();
      if (c.cutAt > 0)
        expected = after[std::size_t(kTurns - 2)];
      for (int slot = 0; slot < 2; ++slot) {
        std::vector<LQuillonRecoveryNotes::Entry> kept;
        for (const LQuillonRecoveryNotes::Entry& entry : expected.slots[slot].entries) {
          bool lost = false;
          for (const int turn : c.lostTurns)
            lost = lost || (entry.position >= dataEnd(turn - 1) && entry.position < dataEnd(turn));
          if (!lost)
            kept.push_back(entry);
        }
        expected.slots[slot].entries = kept;
      }
      for (const auto& [from, to] : c.gaps)
        expected.gaps.push_back({ dataEnd(from), dataEnd(to) });
      const State read = Noted();
      ExpectSame(read, expected);
      // The parameters are in the first turn's block alone.
      const bool firstLost = c.lostTurns.front() == 0;
      for (int srv = 0; srv < 2; ++srv) {
        EXPECT_EQ(read.hasParams[srv], !firstLost) << srv;
        if (!firstLost && read.hasParams[srv]) {
          EXPECT_EQ(read.params[srv].size(), std::size_t(LQuillonStream::kPresenceCount));
        }
      }
    }
  }
}

} // namespace notestest
