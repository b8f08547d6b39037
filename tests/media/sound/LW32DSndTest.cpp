#include "media/sound/LW32DSnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/sound/LTestSoundBackend.h"

namespace {

constexpr std::int32_t kRing = 882000;      // five seconds of 44100 Hz stereo 16-bit
constexpr std::int32_t kThreshold = 17640;  // a tenth of a second
constexpr std::int32_t kHighWater = 793800; // nine tenths of the ring
constexpr std::int32_t kMargin = 35280;     // a fifth of a second

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t value) { return std::vector<std::uint8_t>(n, value); }

// A player's sound output on the test device: 44100 Hz stereo 16-bit with the default ring.
class LW32DSndTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_snd.Open(nullptr, 44100, 2, 16, nullptr));
    ASSERT_TRUE(m_snd.CreateStreamBuffer(44100, 2, 16, DSBCAPS_GLOBALFOCUS, 0));
    m_buffer = m_backend.LastBuffer();
    ASSERT_NE(m_buffer, nullptr);
  }

  std::int32_t Write(std::size_t n, std::uint8_t value = 0x11)
  {
    const std::vector<std::uint8_t> data = Bytes(n, value);
    return m_snd.Write(data.data(), static_cast<std::int32_t>(n));
  }
  std::int64_t Played()
  {
    std::int64_t played = 0;
    std::int64_t written = 0;
    EXPECT_TRUE(m_snd.GetPosition(played, written));
    return played;
  }
  std::int64_t Written()
  {
    std::int64_t played = 0;
    std::int64_t written = 0;
    EXPECT_TRUE(m_snd.GetPosition(played, written));
    return written;
  }
  std::vector<std::uint8_t> Contents(DWORD offset, std::int32_t bytes)
  {
    return m_buffer->Contents(offset, static_cast<DWORD>(bytes));
  }
  // The ring plays 60000 bytes of sound (0x55), its play cursor at 8000, its write cursor kLead
  // ahead (20 ms).
  static constexpr std::int32_t kLead = 3528;
  void PlaySound()
  {
    ASSERT_TRUE(m_snd.Play(true));
    ASSERT_EQ(Write(60000, 0x55), 60000);
    m_buffer->SetCursors(8000, 8000 + kLead);
  }

  // Declared first: the backend outlives the output and its buffer.
  LTestSoundBackend m_backend;
  LW32DSnd m_snd;
  LTestSoundBuffer* m_buffer { nullptr };
};

} // namespace

TEST_F(LW32DSndTest, CreateStreamBufferSizesTheRing)
{
  EXPECT_EQ(m_snd.GetBufferSize(), kRing);
  EXPECT_EQ(m_snd.GetStartThreshold(), kThreshold);
  EXPECT_EQ(m_snd.GetHighWaterMark(), kHighWater);
  EXPECT_EQ(m_snd.GetBytesPerFrame(), 4);
  EXPECT_EQ(m_buffer->Size(), static_cast<DWORD>(kRing));
  EXPECT_EQ(m_buffer->Flags(), DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY);
  EXPECT_EQ(int(m_buffer->Format().nBlockAlign), 4);
  EXPECT_EQ(DWORD(m_buffer->Format().nAvgBytesPerSec), 176400u);
  EXPECT_TRUE(m_snd.IsCooperativeLevelSet());
  EXPECT_EQ(DWORD(m_snd.GetPrimaryFormatObtained().nSamplesPerSec), 44100u);
  EXPECT_EQ(int(m_snd.GetPrimaryFormatObtained().wBitsPerSample), 16);

  // A requested size is rounded up to whole frames; the threshold never exceeds the ring.
  ASSERT_TRUE(m_snd.CreateStreamBuffer(44100, 2, 16, 0, 10));
  EXPECT_EQ(m_snd.GetBufferSize(), 12);
  EXPECT_EQ(m_snd.GetStartThreshold(), 12);
  EXPECT_EQ(m_backend.LastBuffer()->Size(), 12u);

  // Formats that have no whole frame are refused without touching the device.
  EXPECT_FALSE(m_snd.CreateStreamBuffer(44100, 0, 16, 0, 0));
  EXPECT_FALSE(m_snd.CreateStreamBuffer(44100, 2, 12, 0, 0));
  EXPECT_FALSE(m_snd.CreateStreamBuffer(0, 2, 16, 0, 0));
  ASSERT_TRUE(m_snd.CreateStreamBuffer(22050, 1, 8, 0, 0));
  EXPECT_EQ(m_snd.GetBufferSize(), 5 * 22050);
}

TEST_F(LW32DSndTest, PlayWaitsForTheStartThreshold)
{
  ASSERT_TRUE(m_snd.Play(true));
  EXPECT_TRUE(m_snd.IsPlayRequested());
  EXPECT_FALSE(m_snd.IsPlaying());
  EXPECT_FALSE(m_buffer->IsPlaying());

  EXPECT_EQ(Write(kThreshold - 4), kThreshold - 4);
  EXPECT_FALSE(m_buffer->IsPlaying());
  EXPECT_EQ(Write(4), 4);
  EXPECT_TRUE(m_snd.IsPlaying());
  EXPECT_TRUE(m_buffer->IsPlaying());
  EXPECT_TRUE(m_buffer->IsLooping());

  ASSERT_TRUE(m_snd.Stop());
  EXPECT_FALSE(m_buffer->IsPlaying());
  EXPECT_FALSE(m_snd.IsPlayRequested());
  DWORD status = 1;
  ASSERT_TRUE(m_snd.GetStatus(status));
  EXPECT_EQ(status, 0u);
}

TEST_F(LW32DSndTest, WriteTakesWholeFramesOnly)
{
  std::vector<std::uint8_t> data(1001);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 7 + 1);
  EXPECT_EQ(m_snd.Write(data.data(), 1001), 1000);
  EXPECT_EQ(Written(), 1000);
  const std::vector<BYTE> ring = m_buffer->Contents(0, 1004);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 1000, ring.begin()));
  EXPECT_EQ(ring[1000], 0);
  EXPECT_EQ(m_snd.Write(data.data(), 0), 0);
  EXPECT_EQ(m_snd.Write(data.data(), -5), 0);
}

TEST_F(LW32DSndTest, WriteTrimsExactlyTheRemainderWhenThePartAtTheRingStartIsShort)
{
  // Bring the write offset to 6 bytes before the end of the ring, off the frame grid: a gapless
  // reposition while the device plays and reports a write cursor 2 bytes ahead of the play cursor.
  ASSERT_TRUE(m_snd.Play(true));
  ASSERT_EQ(Write(440000), 440000);
  m_buffer->SetCursors(400000, 400000);
  ASSERT_EQ(Write(440000), 440000);
  m_buffer->SetCursors(kRing - 6 - kMargin - 2, kRing - 6 - kMargin);
  ASSERT_TRUE(m_snd.SetPosition(0, false, false));
  ASSERT_EQ(Written(), kMargin + 2);

  // 7 bytes lock 6 at the end and 1 at the start: 3 must come off, leaving one whole frame.
  const std::uint8_t data[7] = { 1, 2, 3, 4, 5, 6, 7 };
  EXPECT_EQ(m_snd.Write(data, 7), 4);
  EXPECT_EQ(Written(), kMargin + 6);
  const std::vector<BYTE> ring = m_buffer->Contents(kRing - 6, 7);
  EXPECT_EQ(ring, (std::vector<BYTE> { 1, 2, 3, 4, 0, 0, 0x11 }));
  // Less than a frame is not taken; the next frame continues right after the four bytes and
  // wraps to the start of the ring.
  EXPECT_EQ(m_snd.Write(data + 4, 2), 0);
  EXPECT_EQ(Write(4, 0x22), 4);
  EXPECT_EQ(m_buffer->Contents(kRing - 2, 5), (std::vector<BYTE> { 0x22, 0x22, 0x22, 0x22, 0x11 }));
}

TEST_F(LW32DSndTest, WriteNeverWritesBetweenThePlayAndTheWriteCursor)
{
  ASSERT_TRUE(m_snd.Play(true));
  ASSERT_EQ(Write(kThreshold, 0x11), kThreshold);
  ASSERT_TRUE(m_buffer->IsPlaying());
  // The device plays at 10000 and has committed up to 15000.
  m_buffer->SetCursors(10000, 15000);
  const std::vector<BYTE> committed = m_buffer->Contents(10000, 5000);

  // Far more than fits: the ring fills up to the play cursor and no further.
  EXPECT_EQ(Write(1000000, 0x77), kRing - (kThreshold - 10000));
  EXPECT_EQ(Played(), 10000);
  EXPECT_EQ(Written(), 10000 + kRing);
  EXPECT_EQ(m_buffer->Contents(10000, 5000), committed);
  EXPECT_EQ(m_buffer->Contents(kThreshold, 4), (std::vector<BYTE> { 0x77, 0x77, 0x77, 0x77 }));
  EXPECT_EQ(m_buffer->Contents(9996, 4), (std::vector<BYTE> { 0x77, 0x77, 0x77, 0x77 }));
  EXPECT_EQ(Write(4), 0);
}

TEST_F(LW32DSndTest, BackwardJitterOfThePlayCursorIsNotCounted)
{
  ASSERT_TRUE(m_snd.Play(true));
  ASSERT_EQ(Write(40000), 40000);
  m_buffer->SetCursors(5000, 8000);
  EXPECT_EQ(Played(), 5000);

  // Read 100 bytes behind the last cursor: nothing counted, no underrun.
  m_buffer->SetCursors(4900, 7900);
  DWORD p = 0;
  DWORD w = 0;
  ASSERT_TRUE(m_snd.UpdatePosition(&p, &w));
  EXPECT_EQ(p, 5000u);
  EXPECT_EQ(w, 7900u);
  EXPECT_EQ(Played(), 5000);
  EXPECT_EQ(m_snd.GetUnderruns(), 0);

  // Counting resumes from the last cursor that was taken.
  m_buffer->SetCursors(6000, 9000);
  EXPECT_EQ(Played(), 6000);
  EXPECT_TRUE(m_buffer->IsPlaying());
}

TEST_F(LW32DSndTest, UnderrunRestartsOnceEnoughNewDataArrives)
{
  ASSERT_TRUE(m_snd.Play(true));
  ASSERT_EQ(Write(kThreshold), kThreshold);
  ASSERT_TRUE(m_buffer->IsPlaying());
  // The device plays past everything written.
  m_buffer->Advance(20000);

  EXPECT_EQ(Played(), kThreshold);
  EXPECT_EQ(m_snd.GetUnderruns(), 1);
  EXPECT_EQ(Written(), kThreshold);
  EXPECT_FALSE(m_buffer->IsPlaying());
  EXPECT_FALSE(m_snd.IsPlaying());
  EXPECT_EQ(m_buffer->PlayCursor(), 0u);

  // The time line goes on at written; the ring starts over at offset 0.
  ASSERT_EQ(Write(kThreshold - 4, 0x33), kThreshold - 4);
  EXPECT_FALSE(m_buffer->IsPlaying());
  EXPECT_EQ(m_buffer->Contents(0, 1), std::vector<BYTE> { 0x33 });
  ASSERT_EQ(Write(4), 4);
  EXPECT_TRUE(m_buffer->IsPlaying());
  EXPECT_EQ(Written() - Played(), kThreshold);
  EXPECT_EQ(m_snd.GetUnderruns(), 1);
}

TEST_F(LW32DSndTest, GaplessSetPositionKeepsPlaying)
{
  // SetPosition keeps a fifth of a second of what the ring holds past the write cursor;
  // ContinueAt, for a caller that writes at once, nothing past it.
  for (const bool at : { false, true }) {
    SCOPED_TRACE(at ? "ContinueAt" : "SetPosition");
    ASSERT_TRUE(m_snd.Play(true));
    ASSERT_EQ(Write(60000), 60000);
    const std::int32_t ahead = 3528;
    m_buffer->SetCursors(8000, 8000 + ahead);
    const std::int64_t before = Played();
    const std::int64_t position = 5000000;
    ASSERT_TRUE(at ? m_snd.ContinueAt(position) : m_snd.SetPosition(position, false, false));
    EXPECT_TRUE(m_buffer->IsPlaying());
    std::int64_t played = 0;
    std::int64_t written = 0;
    ASSERT_TRUE(m_snd.GetPosition(played, written));
    EXPECT_EQ(played, position);
    const std::int64_t lead = at ? ahead : ahead + kMargin;
    EXPECT_EQ(written, position + lead);

    // The next byte written lands that far past the play cursor.
    ASSERT_EQ(Write(4, 0x44), 4);
    EXPECT_EQ(m_buffer->Contents(8000 + lead - 1, 6), (std::vector<BYTE> { 0x11, 0x44, 0x44, 0x44, 0x44, 0x11 }));
    ASSERT_TRUE(m_snd.Stop());
    ASSERT_TRUE(m_snd.SetPosition(before, true, true));
  }
}

TEST_F(LW32DSndTest, ContinueAfterFollowsTheSoundTheRingHoldsWithoutStoppingTheDevice)
{
  // The ring holds 40000 bytes of sound (0x55), then silence the caller wrote after it (0x11).
  // The device leads by 3528 bytes (20 ms); ContinueAfter wants another 8820 (50 ms) before the
  // sound's end to write behind it. Closer to it, the next write goes at the write cursor as the
  // write finds it (moved on by moved bytes), heard as the place of the sound there; once the
  // device takes the silence, as the sound's end. The device is not stopped.
  struct Case {
    const char* what;
    DWORD playCursor;
    std::int64_t soundEnd;
    DWORD moved;
    DWORD placed;            // where the next byte written goes
    std::int64_t heardAs;    // the written count it is heard as
  };
  const Case cases[] = {
    { "well inside the sound", 8000, 40000, 0, 40000, 40000 },
    { "just enough of it left", 40000 - 3528 - 8820, 40000, 0, 40000, 40000 },
    { "the device about to take the silence", 27656, 40000, 0, 27656 + 3528, 27656 + 3528 },
    { "the same, moved on before the write", 27656, 40000, 1000, 28656 + 3528, 28656 + 3528 },
    { "the device taking the silence", 38000, 40000, 0, 38000 + 3528, 40000 },
    { "the same, moved on past the sound", 38000, 40000, 2000, 40000 + 3528, 40000 },
    { "a sound end past what was written", 8000, 70000, 0, 8000 + 3528, 8000 + 3528 },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_snd.SetPosition(0, true, true));
    ASSERT_TRUE(m_snd.Play(true));
    ASSERT_EQ(Write(40000, 0x55), 40000);
    ASSERT_EQ(Write(20000, 0x11), 20000);
    m_buffer->SetCursors(c.playCursor, c.playCursor + 3528);
    const int stops = m_backend.Calls(LSoundOp::Stop);
    ASSERT_TRUE(m_snd.ContinueAfter(c.soundEnd));
    EXPECT_EQ(Played(), std::int64_t(c.playCursor));
    const DWORD cursor = c.playCursor + c.moved;
    m_buffer->SetCursors(cursor, cursor + 3528);
    // The data's first moved bytes are the sound the device has taken meanwhile.
    const std::int64_t written = Written();
    const std::int32_t skipped = std::int32_t(std::max<std::int64_t>(c.heardAs - written, 0));
    std::vector<std::uint8_t> data = Bytes(std::size_t(skipped), 0x55);
    data.resize(data.size() + 4, 0x44);
    ASSERT_EQ(m_snd.Write(data.data(), std::int32_t(data.size())), std::int32_t(data.size()));
    EXPECT_EQ(Written(), c.heardAs + 4);
    EXPECT_TRUE(m_buffer->IsPlaying());
    EXPECT_EQ(m_backend.Calls(LSoundOp::Stop), stops);
    // What the device plays up to the new bytes stays: the sound, then the silence after it.
    const DWORD soundLeft = DWORD(std::min<std::int64_t>(std::max<std::int64_t>(c.soundEnd - cursor, 0), c.placed - cursor));
    EXPECT_EQ(Contents(cursor, std::int32_t(soundLeft)), Bytes(soundLeft, 0x55));
    EXPECT_EQ(Contents(cursor + soundLeft, std::int32_t(c.placed - cursor - soundLeft)), Bytes(c.placed - cursor - soundLeft, 0x11));
    EXPECT_EQ(Contents(c.placed, 4), Bytes(4, 0x44));
    if (c.placed != c.soundEnd) {
      // Nothing after the new bytes is heard should the caller not write on in time.
      EXPECT_EQ(Contents(c.placed + 4, 20000), Bytes(20000, 0));
    }
    // The played counter reaches the new bytes' count as the device reaches them.
    m_buffer->SetCursors(c.placed, c.placed + 4);
    EXPECT_EQ(Played(), c.heardAs);
    EXPECT_EQ(m_snd.GetUnderruns(), 0);
  }
  // A ring that does not play starts afresh where it stands, silenced: the next byte written is
  // the first one heard, at that count.
  ASSERT_TRUE(m_snd.SetPosition(0, true, true));
  ASSERT_EQ(Write(40000, 0x55), 40000);
  ASSERT_TRUE(m_snd.Stop());
  m_buffer->SetCursors(8000, 8000);
  ASSERT_TRUE(m_snd.ContinueAfter(40000));
  EXPECT_EQ(Written(), Played());
  EXPECT_EQ(m_buffer->Contents(0, 60000), std::vector<BYTE>(60000, 0));
  // Without a ring there is nothing to go on with.
  LW32DSnd none;
  EXPECT_FALSE(none.ContinueAfter(0));
}

TEST_F(LW32DSndTest, HoldAfterLetsTheSoundPlayOnAsFarAgainAsTheDeviceLeadsThenSilence)
{
  // The device leads by kLead: the sound plays on up to as far again past the write cursor, the
  // ring silent after it, the device not stopped and the counters kept.
  PlaySound();
  const int stops = m_backend.Calls(LSoundOp::Stop);
  std::int64_t end = 0;
  ASSERT_TRUE(m_snd.HoldAfter(end));
  EXPECT_EQ(end, 8000 + 2 * kLead);
  EXPECT_EQ(Contents(8000, 2 * kLead), Bytes(2 * kLead, 0x55));
  EXPECT_EQ(Contents(8000 + 2 * kLead, kRing - 2 * kLead), Bytes(kRing - 2 * kLead, 0));
  EXPECT_EQ(Played(), 8000);
  EXPECT_EQ(Written(), 60000);
  EXPECT_TRUE(m_buffer->IsPlaying());
  EXPECT_EQ(m_backend.Calls(LSoundOp::Stop), stops);
  // Played on at once, the sound goes on right behind it; the device went on meanwhile, so the
  // next byte goes at its write cursor, heard as the place there.
  m_buffer->SetCursors(8000 + kLead, 8000 + 2 * kLead);
  ASSERT_TRUE(m_snd.ContinueAfter(end));
  ASSERT_EQ(Write(4, 0x44), 4);
  EXPECT_EQ(Written(), end + 4);
  EXPECT_EQ(Contents(DWORD(end), 4), Bytes(4, 0x44));
  EXPECT_EQ(m_snd.GetUnderruns(), 0);

  // A move waiting for its write, and a ring that does not play: nothing of the time line is on
  // its way out, and nothing past the write cursor sounds.
  PlaySound();
  ASSERT_TRUE(m_snd.MoveTo(5000000, false));
  ASSERT_TRUE(m_snd.HoldAfter(end));
  EXPECT_EQ(end, 5000000);
  EXPECT_EQ(Contents(8000 + kLead, kRing - kLead), Bytes(kRing - kLead, 0));
  ASSERT_TRUE(m_snd.Stop());
  ASSERT_TRUE(m_snd.HoldAfter(end));
  EXPECT_EQ(end, Played());
  LW32DSnd none;
  EXPECT_FALSE(none.HoldAfter(end));
}

TEST_F(LW32DSndTest, IsSoundingTellsWhetherTheDeviceStillPlaysSound)
{
  // Sound between the play and the write cursor; silence there; a device that does not play.
  PlaySound();
  ASSERT_EQ(Write(20000, 0), 20000);
  EXPECT_TRUE(m_snd.IsSounding());
  m_buffer->SetCursors(60000 - 4, 60000 - 4 + kLead);
  EXPECT_TRUE(m_snd.IsSounding());
  m_buffer->SetCursors(60000, 60000 + kLead);
  EXPECT_FALSE(m_snd.IsSounding());
  EXPECT_EQ(m_snd.GetUnderruns(), 0);
  ASSERT_TRUE(m_snd.Stop());
  EXPECT_FALSE(m_snd.IsSounding());
  LW32DSnd none;
  EXPECT_FALSE(none.IsSounding());
}

TEST_F(LW32DSndTest, MoveToPutsTheNextWriteAtTheWriteCursorWithoutStoppingTheDevice)
{
  PlaySound();
  ASSERT_EQ(Played(), 8000);
  const int stops = m_backend.Calls(LSoundOp::Stop);
  const std::int64_t position = 5000000;
  ASSERT_TRUE(m_snd.MoveTo(position, false));
  EXPECT_TRUE(m_buffer->IsPlaying());
  EXPECT_EQ(Played(), position);
  EXPECT_EQ(Written(), position);

  // Until the write the device plays on what the ring holds, none of it counted.
  m_buffer->SetCursors(9000, 9000 + kLead);
  EXPECT_EQ(Played(), position);
  const DWORD placed = 9000 + kLead;
  EXPECT_EQ(Contents(placed, 4), Bytes(4, 0x55));
  // The write goes where the device's write cursor stands now; what the device still plays
  // before it stays, and after it the ring is silent.
  ASSERT_EQ(Write(kThreshold, 0x44), kThreshold);
  EXPECT_EQ(Written(), position + kThreshold);
  EXPECT_EQ(Contents(9000, kLead), Bytes(kLead, 0x55));
  EXPECT_EQ(Contents(placed, kThreshold), Bytes(kThreshold, 0x44));
  EXPECT_EQ(Contents(placed + kThreshold, kRing - kLead - kThreshold), Bytes(kRing - kLead - kThreshold, 0));

  // The sound before the move is not counted as played; the ring fills behind the move's bytes up
  // to the part of it that still plays.
  m_buffer->SetCursors(10000, 10000 + kLead);
  EXPECT_EQ(Played(), position);
  EXPECT_EQ(Write(kRing, 0x66), kRing - kThreshold - (placed - 10000));
  EXPECT_EQ(Contents(9996, 8), (std::vector<BYTE> { 0x66, 0x66, 0x66, 0x66, 0x55, 0x55, 0x55, 0x55 }));
  // The move's sound is counted from its first byte.
  m_buffer->SetCursors(placed + 400, placed + 400 + kLead);
  EXPECT_EQ(Played(), position + 400);
  EXPECT_EQ(m_backend.Calls(LSoundOp::Stop), stops);
  EXPECT_EQ(m_snd.GetUnderruns(), 0);
}

TEST_F(LW32DSndTest, MoveToRunsDryWhereTheWriteCursorPassesWhatWasWritten)
{
  PlaySound();
  ASSERT_TRUE(m_snd.MoveTo(0, false));
  // Less than the device's lead written: the write cursor still stands before the move's bytes.
  ASSERT_EQ(Write(400, 0x44), 400);
  EXPECT_EQ(Played(), 0);
  EXPECT_EQ(m_snd.GetUnderruns(), 0);
  ASSERT_EQ(Write(kThreshold - 400, 0x44), kThreshold - 400);
  // The write cursor at the end of the move's bytes: all of them are on their way out.
  const DWORD end = 8000 + kLead + kThreshold;
  m_buffer->SetCursors(end - kLead, end);
  EXPECT_EQ(Played(), kThreshold - kLead);
  EXPECT_EQ(m_snd.GetUnderruns(), 0);
  m_buffer->SetCursors(end - 3524, end + 4);
  EXPECT_EQ(Played(), kThreshold);
  EXPECT_EQ(m_snd.GetUnderruns(), 1);
}

TEST_F(LW32DSndTest, MoveToWithCutSilencesTheRingSoonAndAStoppedRingRestarts)
{
  // Cut: what the device may still take within a twentieth of a second (8820 bytes) past the write
  // cursor stays; the rest of the ring goes silent at once.
  PlaySound();
  ASSERT_TRUE(m_snd.MoveTo(123456, true));
  EXPECT_TRUE(m_buffer->IsPlaying());
  EXPECT_EQ(Contents(8000, kLead + 8820), Bytes(kLead + 8820, 0x55));
  EXPECT_EQ(Contents(8000 + kLead + 8820, kRing - kLead - 8820), Bytes(kRing - kLead - 8820, 0));
  EXPECT_EQ(Played(), 123456);
  EXPECT_EQ(Written(), 123456);

  // A ring that does not play starts over silenced, with the next byte written at its play cursor.
  ASSERT_EQ(Write(40000, 0x55), 40000);
  ASSERT_TRUE(m_snd.Stop());
  ASSERT_TRUE(m_snd.MoveTo(777, false));
  EXPECT_EQ(m_buffer->PlayCursor(), 0u);
  EXPECT_EQ(Contents(0, kRing), Bytes(kRing, 0));
  EXPECT_EQ(Played(), 777);
  EXPECT_EQ(Written(), 777);
  // Without a ring there is nothing to move.
  LW32DSnd none;
  EXPECT_FALSE(none.MoveTo(0, false));
}

TEST_F(LW32DSndTest, SetPositionOfARingThatIsNotPlayingStartsWithTheNextByteWritten)
{
  // Waiting for its first start, or stopped: nothing of the ring is heard before the new position.
  for (const bool stopped : { false, true }) {
    SCOPED_TRACE(stopped ? "stopped" : "not started yet");
    if (stopped) {
      ASSERT_TRUE(m_snd.Play(true));
      ASSERT_EQ(Write(40000, 0x55), 40000);
      ASSERT_TRUE(m_snd.Stop());
    } else {
      ASSERT_EQ(Write(40000, 0x55), 40000);
    }
    // A device that does not play reports both cursors together.
    m_buffer->SetCursors(8000, 8000);
    ASSERT_TRUE(m_snd.SetPosition(5000000, false, false));
    EXPECT_EQ(Played(), 5000000);
    EXPECT_EQ(Written(), 5000000);
    ASSERT_EQ(Write(kThreshold, 0x44), kThreshold);
    ASSERT_TRUE(m_snd.Play(true));
    EXPECT_TRUE(m_buffer->IsPlaying());
    EXPECT_EQ(m_buffer->PlayCursor(), 8000u);
    EXPECT_EQ(m_buffer->Contents(8000, 4), (std::vector<BYTE> { 0x44, 0x44, 0x44, 0x44 }));
    ASSERT_TRUE(m_snd.Stop());
  }
}

TEST_F(LW32DSndTest, SetPositionWithRestartAndClearSilencesAndRefills)
{
  ASSERT_TRUE(m_snd.Play(true));
  ASSERT_EQ(Write(40000, 0x55), 40000);
  m_buffer->SetCursors(8000, 9000);
  ASSERT_TRUE(m_buffer->IsPlaying());

  ASSERT_TRUE(m_snd.SetPosition(123456, true, true));
  EXPECT_FALSE(m_buffer->IsPlaying());
  EXPECT_EQ(m_buffer->PlayCursor(), 0u);
  EXPECT_EQ(m_buffer->Contents(0, 40000), std::vector<BYTE>(40000, 0));
  EXPECT_EQ(Played(), 123456);
  EXPECT_EQ(Written(), 123456);

  ASSERT_EQ(Write(kThreshold - 4), kThreshold - 4);
  EXPECT_FALSE(m_buffer->IsPlaying());
  ASSERT_EQ(Write(4), 4);
  EXPECT_TRUE(m_buffer->IsPlaying());
  EXPECT_EQ(Written(), 123456 + kThreshold);

  // A restart without clear keeps the stale bytes.
  ASSERT_TRUE(m_snd.SetPosition(0, true, false));
  EXPECT_EQ(m_buffer->Contents(0, 1), std::vector<BYTE> { 0x11 });
}

TEST_F(LW32DSndTest, CountersAdvanceTogether)
{
  ASSERT_EQ(Write(400), 400);
  ASSERT_TRUE(m_snd.AdvancePosition(1000));
  EXPECT_EQ(Played(), 1000);
  EXPECT_EQ(Written(), 1400);
}

TEST_F(LW32DSndTest, LostBufferIsRestoredAndStartsOver)
{
  ASSERT_TRUE(m_snd.Play(true));
  ASSERT_EQ(Write(40000), 40000);
  m_buffer->SetCursors(4000, 5000);
  ASSERT_EQ(Played(), 4000);
  m_buffer->Lose();

  // The next write restores the buffer and abandons what the ring held.
  EXPECT_EQ(Write(100), 100);
  EXPECT_FALSE(m_buffer->IsLost());
  EXPECT_EQ(Played(), 40000);
  EXPECT_EQ(Written(), 40100);

  // A buffer that cannot be restored takes nothing.
  m_buffer->Lose();
  m_backend.FailNext(LSoundOp::Restore, DSERR_BUFFERLOST);
  EXPECT_EQ(Write(100), 0);
  EXPECT_TRUE(m_buffer->IsLost());
  m_backend.FailNext(LSoundOp::Restore, DSERR_BUFFERLOST);
  EXPECT_FALSE(m_snd.Play(true));
  EXPECT_EQ(Write(100), 100);
}

TEST_F(LW32DSndTest, DeviceFailuresAreReportedAsResults)
{
  m_backend.FailNext(LSoundOp::GetCurrentPosition);
  std::int64_t played = 0;
  std::int64_t written = 0;
  EXPECT_FALSE(m_snd.GetPosition(played, written));
  EXPECT_EQ(played, -1);
  EXPECT_EQ(written, -1);
  m_backend.FailNext(LSoundOp::GetCurrentPosition);
  EXPECT_EQ(Write(8), -1);
  m_backend.FailNext(LSoundOp::Lock);
  EXPECT_EQ(Write(8), -1);
  EXPECT_EQ(Written(), 0);
  m_backend.FailNext(LSoundOp::GetStatus);
  DWORD status = 7;
  EXPECT_FALSE(m_snd.GetStatus(status));
  EXPECT_EQ(status, 0u);
  ASSERT_TRUE(m_snd.Play(true));
  m_backend.FailNext(LSoundOp::Play);
  EXPECT_EQ(Write(kThreshold), kThreshold);
  EXPECT_FALSE(m_buffer->IsPlaying());
  EXPECT_TRUE(m_snd.Play(true));
  EXPECT_TRUE(m_buffer->IsPlaying());
}

TEST(LW32DSndSetupTest, FailuresWhileOpeningOrCreatingReleaseTheDevice)
{
  LTestSoundBackend backend;
  LW32DSnd snd;
  const LSoundOp openSteps[] = { LSoundOp::CreateDevice, LSoundOp::SetCooperativeLevel, LSoundOp::CreateSoundBuffer,
                                 LSoundOp::SetFormat };
  for (LSoundOp op : openSteps) {
    backend.FailNext(op);
    EXPECT_FALSE(snd.Open(nullptr, 44100, 2, 16, nullptr)) << static_cast<int>(op);
    EXPECT_EQ(backend.OpenDevices(), 0) << static_cast<int>(op);
  }

  const LSoundOp createSteps[] = { LSoundOp::CreateSoundBuffer, LSoundOp::QueryInterface,
                                   LSoundOp::SetNotificationPositions };
  for (LSoundOp op : createSteps) {
    ASSERT_TRUE(snd.Open(nullptr, 44100, 2, 16, nullptr));
    backend.FailNext(op);
    EXPECT_FALSE(snd.CreateStreamBuffer(44100, 2, 16, 0, 0)) << static_cast<int>(op);
    EXPECT_FALSE(snd.HasBuffer());
    EXPECT_FALSE(snd.CreateStreamBuffer(44100, 2, 16, 0, 0)) << "the device went with the failure";
  }
}

TEST(LW32DSndSetupTest, WithoutABufferEveryOperationFails)
{
  LTestSoundBackend backend;
  LW32DSnd snd;
  std::int64_t played = 0;
  std::int64_t written = 0;
  EXPECT_FALSE(snd.GetPosition(played, written));
  EXPECT_EQ(played, -1);
  EXPECT_EQ(written, -1);
  const std::uint8_t data[4] = {};
  EXPECT_EQ(snd.Write(data, 4), -1);
  EXPECT_FALSE(snd.Play(true));
  EXPECT_FALSE(snd.Stop());
  EXPECT_FALSE(snd.SetPosition(0, false, false));
  EXPECT_FALSE(snd.AdvancePosition(4));
  DWORD status = 3;
  EXPECT_FALSE(snd.GetStatus(status));
  EXPECT_EQ(status, 0u);
  EXPECT_FALSE(snd.CreateStreamBuffer(44100, 2, 16, 0, 0));
  ASSERT_TRUE(snd.Open(nullptr, 44100, 2, 16, nullptr));
  EXPECT_FALSE(snd.GetPosition(played, written));
  EXPECT_EQ(played, -1);
}

TEST(LW32DSndRealDeviceTest, ToneThroughTheDummyDriverAdvancesThePlayedCounter)
{
  // SDL's dummy driver consumes the sound in real time without a sound card.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  LW32DSnd snd;
  ASSERT_TRUE(snd.Open(nullptr, 44100, 2, 16, nullptr));
  ASSERT_TRUE(snd.CreateStreamBuffer(44100, 2, 16, DSBCAPS_GLOBALFOCUS, 0));

  // Half a second of a 440 Hz tone.
  std::vector<std::int16_t> tone(2 * 22050);
  for (std::size_t i = 0; i < tone.size() / 2; ++i) {
    const auto v = static_cast<std::int16_t>(8000 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / 44100.0));
    tone[2 * i] = v;
    tone[2 * i + 1] = v;
  }
  const auto bytes = static_cast<std::int32_t>(tone.size() * sizeof(std::int16_t));
  ASSERT_TRUE(snd.Play(true));
  ASSERT_EQ(snd.Write(tone.data(), bytes), bytes);
  EXPECT_TRUE(snd.IsPlaying());

  // Bounded wait: at most five seconds for a tenth of a second to play.
  std::int64_t played = 0;
  std::int64_t written = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(snd.GetPosition(played, written));
    if (played >= 17640)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GE(played, 17640);
  EXPECT_LE(played, written);
  EXPECT_EQ(written, bytes);
  EXPECT_EQ(played % 4, 0);
  EXPECT_TRUE(snd.Stop());
}
