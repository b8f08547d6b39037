// The completion of a killed recording places its records as the recorder placed them while it
// recorded: the same deliveries, recorded on the virtual clock, are once finished by Stop and once
// left as a kill leaves them (every record handed to the system, no index, no notes) and completed
// from the records alone; both shows must hold the same images in the same slots at the same
// times (within what the records cannot tell: when an image arrived).

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "showfile/LQuillonStream.h"
#include "tests/showfile/ShowFileCheck.h"
#include "tests/showfile/ShowfileTestUtil.h"

using namespace showtest;

namespace replaytest {

namespace fs = std::filesystem;

// DSP times count in units of 48 us; a frame is 834 of them (40.032 ms).
constexpr std::int64_t kUnitUs = 48;
constexpr std::int64_t kFrameUs = 834 * kUnitUs;
// When an image arrives after its end on its DSP's clock.
constexpr std::int64_t kLatencyUs = 3 * kUnitUs * 21;
// What the records cannot tell: when an image arrived moves the times of a DSP whose clock is
// moved onto the recording's by at most about a frame.
constexpr std::int64_t kMovedToleranceUs = 2 * kFrameUs;
// The DSPs' clocks at the start of the recording.
constexpr std::int64_t kClockA = 20000000 / kUnitUs * kUnitUs;
constexpr std::int64_t kClockB = kClockA + 125 * kUnitUs;

// One delivery of the preview connections: at a time after the recording's start (real
// microseconds), an image of a DSP's image channel, or an image without words.
struct Delivery {
  std::int64_t realUs { 0 };
  int srv { 0 };
  int imageChannel { 0 };
  bool empty { false };
  int ch { 0 };
  std::int64_t startUs { 0 };
  std::int64_t endUs { 0 };
  int name { 0 };
};

AMem<LDspImage> ImageOf(const Delivery& d)
{
  AMem<LDspImage> image;
  if (image.Alloc(1) && !d.empty)
    SetWords(*image, Cat({ TimeWord(d.startUs / kUnitUs), Header(0x0F0000, d.ch, 1), Move(d.name, 1),
                           TimeWord(d.endUs / kUnitUs) }));
  return image;
}

// The name of an image read back: its move's x; -1 without a move.
int NameOf(const LDspImage& image) { return FirstMoveX(image); }

// A slot as the show holds it: per image with words its name, its time and, when an image
// without words ends it before the next image, when.
struct Shown {
  int name { 0 };
  std::int64_t timeUs { 0 };
  std::int64_t darkFromUs { -1 };
};
std::vector<std::vector<Shown>> ReadSlots(const std::string& path)
{
  std::vector<std::vector<Shown>> slots;
  LQuillonStream show;
  AMem<LDspImage> image;
  if (!show.Open(path.c_str()) || !image.Alloc(1)) {
    ADD_FAILURE() << path << " does not open: " << show.GetError().GetErrorText().CStr();
    return slots;
  }
  for (int slot = 0; slot < show.SlotsUsed(); ++slot) {
    std::vector<Shown> shown;
    const LQuillonIndex& list = show.SlotList(slot);
    for (int i = 0; i < list.GetSize(); ++i) {
      if (!show.ReadImageAtEntry(&list[i], *image))
        ADD_FAILURE() << "slot " << slot << " entry " << i;
      if (image->Count() > 0)
        shown.push_back({ NameOf(*image), list[i].time, -1 });
      else if (!shown.empty() && shown.back().darkFromUs < 0)
        shown.back().darkFromUs = list[i].time;
    }
    slots.push_back(shown);
  }
  return slots;
}

class RecordReplay : public ::testing::Test {
protected:
  void SetUp() override
  {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = fs::temp_directory_path() / (std::string("nzq_replay_") + info->name() + "_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override
  {
    clock_set_real();
    fs::remove_all(m_dir);
  }
  std::string Path(const std::string& name) const { return (m_dir / name).string(); }

  // Records the deliveries as they arrive, on the virtual clock or on the real one; then keeps a
  // copy of the file as a kill would leave it and finishes the recording with Stop.
  void Record(std::vector<Delivery> deliveries, const std::string& stopped, const std::string& killed,
              bool realClock = false)
  {
    std::stable_sort(deliveries.begin(), deliveries.end(),
                     [](const Delivery& a, const Delivery& b) { return a.realUs < b.realUs; });
    const std::uint64_t origin = clock_now_us();
    if (!realClock)
      clock_set_virtual(origin);
    std::uint64_t now = origin;
    LQuillonStream stream;
    ASSERT_TRUE(stream.Create(stopped.c_str()));
    std::int32_t sequence = 0;
    for (const Delivery& d : deliveries) {
      if (realClock) {
        while (clock_now_us() < origin + std::uint64_t(d.realUs))
          std::this_thread::sleep_for(std::chrono::microseconds(origin + std::uint64_t(d.realUs) - clock_now_us()));
      } else if (origin + std::uint64_t(d.realUs) > now) {
        clock_advance_us(origin + std::uint64_t(d.realUs) - now);
        now = origin + std::uint64_t(d.realUs);
      }
      stream.OnImage(d.srv, d.imageChannel, ImageOf(d), 0, ++sequence);
    }
    ASSERT_TRUE(stream.Layer().WriteOut());
    fs::copy_file(stopped, killed, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
    clock_set_real();
  }

  fs::path m_dir;
};

// Image k of a DSP that outputs a frame every kFrameUs from its clock's start: arriving once it
// has been output.
Delivery Frame(int srv, int imageChannel, int ch, std::int64_t clockUs, int k, std::int64_t realUs)
{
  Delivery d;
  d.srv = srv;
  d.imageChannel = imageChannel;
  d.ch = ch;
  d.startUs = clockUs;
  d.endUs = clockUs + kFrameUs;
  d.realUs = realUs + kFrameUs + kLatencyUs;
  d.name = srv * 1000 + k;
  return d;
}

Delivery Dark(int srv, int imageChannel, std::int64_t realUs)
{
  Delivery d;
  d.srv = srv;
  d.imageChannel = imageChannel;
  d.empty = true;
  d.realUs = realUs + kFrameUs + kLatencyUs;
  return d;
}

struct Scenario {
  const char* what;
  std::vector<Delivery> deliveries;
  // Whether a DSP's times are moved onto the recording's clock (by when its images arrived).
  bool moved { false };
};

// Two DSPs, each on its own channel and its clocks 6 ms apart, both 400 frames; what breaks
// their steady output is each scenario's.
std::vector<Scenario> Scenarios()
{
  constexpr int kFrames = 400;
  std::vector<Scenario> all;
  {
    // Each image stamped when the DSP built it: after a stall it catches up, an image starting
    // up to 21 ms before the one before it ended.
    Scenario s { "overlapping frame times", {}, false };
    for (int k = 0; k < kFrames; ++k) {
      const std::int64_t early = (k % 7 == 3) ? (2000 + (k * 4096) % 19000) / kUnitUs * kUnitUs : 0;
      for (int srv = 0; srv < 2; ++srv)
        s.deliveries.push_back(Frame(srv, 0, srv, (srv ? kClockB : kClockA) + k * kFrameUs - early, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  {
    // DSP 0 is wound back 30 s at frame 150; the recording goes on after what it gave.
    Scenario s { "a rewind", {}, true };
    for (int k = 0; k < kFrames; ++k) {
      const std::int64_t back = k >= 150 ? 30000000 / kUnitUs * kUnitUs : 0;
      const std::int64_t ahead = 30000000 / kUnitUs * kUnitUs;
      s.deliveries.push_back(Frame(0, 0, 0, kClockA + ahead + k * kFrameUs - back, k, k * kFrameUs));
      s.deliveries.push_back(Frame(1, 0, 1, kClockB + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  {
    // DSP 0 plays a show of 100 frames again and again.
    Scenario s { "a loop", {}, true };
    for (int k = 0; k < kFrames; ++k) {
      s.deliveries.push_back(Frame(0, 0, 0, kClockA + (k % 100) * kFrameUs, k, k * kFrameUs));
      s.deliveries.push_back(Frame(1, 0, 1, kClockB + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  for (const int dsps : { 2, 1 }) {
    // DSP 0 sends nothing for 10 s (a network drop, a skip), its clock going on.
    Scenario s { dsps == 2 ? "a 10 s pause" : "a 10 s pause of the only DSP", {}, false };
    constexpr int kPauseFrames = 10000000 / kFrameUs;
    for (int k = 0; k < kFrames + kPauseFrames; ++k) {
      if (k < 150 || k >= 150 + kPauseFrames)
        s.deliveries.push_back(Frame(0, 0, 0, kClockA + k * kFrameUs, k, k * kFrameUs));
      if (dsps == 2)
        s.deliveries.push_back(Frame(1, 0, 1, kClockB + k * kFrameUs, k % 1000, k * kFrameUs));
    }
    all.push_back(s);
  }
  {
    // DSP 0 goes dark for 3 s: it outputs nothing on its channel, and says so every frame.
    Scenario s { "a dark DSP", {}, false };
    for (int k = 0; k < kFrames; ++k) {
      if (k >= 150 && k < 225)
        s.deliveries.push_back(Dark(0, 0, k * kFrameUs));
      else
        s.deliveries.push_back(Frame(0, 0, 0, kClockA + k * kFrameUs, k, k * kFrameUs));
      s.deliveries.push_back(Frame(1, 0, 1, kClockB + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  {
    // DSP 1 joins at frame 150, on DSP 0's channel, its clock 10 s behind.
    Scenario s { "a second DSP joining late on the same channels", {}, true };
    for (int k = 0; k < kFrames; ++k) {
      s.deliveries.push_back(Frame(0, 0, 0, kClockA + 10000000 / kUnitUs * kUnitUs + k * kFrameUs, k, k * kFrameUs));
      if (k >= 150)
        s.deliveries.push_back(Frame(1, 0, 0, kClockB + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  {
    // DSP 0 outputs on two channels, DSP 1 on a third with its clock 5 s ahead.
    Scenario s { "one DSP with two channels", {}, true };
    for (int k = 0; k < kFrames; ++k) {
      s.deliveries.push_back(Frame(0, 0, 0, kClockA + k * kFrameUs, k, k * kFrameUs));
      Delivery second = Frame(0, 1, 1, kClockA + k * kFrameUs, k, k * kFrameUs);
      second.name = 500 + k % 500;
      s.deliveries.push_back(second);
      s.deliveries.push_back(Frame(1, 0, 2, kClockB + 5000000 / kUnitUs * kUnitUs + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  return all;
}

// Completes the copy a kill left without notes, and compares its slots with those of the show
// Stop finished.
void ExpectPlacedAsStopPlacedThem(const std::string& stopped, const std::string& killed, bool moved)
{
  LQuillonStream::RecoveryResult result = LQuillonStream::RecoveryResult::Completed;
  const CError error = LQuillonStream::CompleteInterrupted(killed.c_str(), "", &result);
  ASSERT_EQ(int(result), int(LQuillonStream::RecoveryResult::CompletedFromImages)) << error.GetErrorText().CStr();

  showcheck::Show independent;
  std::string why;
  EXPECT_TRUE(showcheck::ReadShow(killed, independent, why)) << why;
  const std::vector<std::vector<Shown>> expected = ReadSlots(stopped);
  const std::vector<std::vector<Shown>> completed = ReadSlots(killed);
  ASSERT_EQ(completed.size(), expected.size());
  const std::int64_t tolerance = moved ? kMovedToleranceUs : 0;
  for (std::size_t slot = 0; slot < expected.size(); ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_EQ(completed[slot].size(), expected[slot].size());
    for (std::size_t i = 0; i < expected[slot].size(); ++i) {
      const Shown& want = expected[slot][i];
      const Shown& got = completed[slot][i];
      ASSERT_EQ(got.name, want.name) << i;
      ASSERT_NEAR(double(got.timeUs), double(want.timeUs), double(tolerance)) << want.name;
      // Where Stop shows the slot dark after an image, so does the completed show, from about
      // the same time (an image without words has no time of its own).
      ASSERT_EQ(got.darkFromUs >= 0, want.darkFromUs >= 0) << want.name;
      if (want.darkFromUs >= 0) {
        EXPECT_NEAR(double(got.darkFromUs), double(want.darkFromUs), double(kMovedToleranceUs)) << want.name;
      }
    }
  }
}

TEST_F(RecordReplay, WithoutNotesTheRecordsArePlacedAsStopPlacedThem)
{
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.what);
    const std::string stopped = Path("stopped.nzq");
    const std::string killed = Path("killed.nzq");
    Record(s.deliveries, stopped, killed);
    ExpectPlacedAsStopPlacedThem(stopped, killed, s.moved);
    fs::remove(stopped);
    fs::remove(killed);
  }
}

// The same on the real clock, for a DSP whose clock the recording moves: wound back at a frame
// of four seconds' recording, a second DSP on the same channels.
TEST_F(RecordReplay, OnTheRealClockARewoundDspIsPlacedAsStopPlacedIt)
{
  constexpr int kFrames = 100;
  std::vector<Delivery> deliveries;
  for (int k = 0; k < kFrames; ++k) {
    const std::int64_t back = k >= 50 ? 10000000 / kUnitUs * kUnitUs : 0;
    deliveries.push_back(Frame(0, 0, 0, kClockA + 20000000 / kUnitUs * kUnitUs + k * kFrameUs - back, k, k * kFrameUs));
    deliveries.push_back(Frame(1, 0, 0, kClockB + k * kFrameUs, k, k * kFrameUs));
  }
  const std::string stopped = Path("stopped.nzq");
  const std::string killed = Path("killed.nzq");
  Record(deliveries, stopped, killed, true);
  ExpectPlacedAsStopPlacedThem(stopped, killed, true);
}

} // namespace replaytest
