// The completion of a killed recording places its records as the recorder placed them while it
// recorded: the same deliveries, recorded on the virtual clock with notes written every turn, are
// once finished by Stop and once left as a kill leaves them in the middle of a turn (every record
// handed to the system, named ahead by the notes, no index, the turn's Write never come) and
// completed: with the notes as written, with one copy of them damaged in its middle or at its
// start, with a stretch both copies lost, and without them. The completed show must hold what
// Stop's holds, in the same slots at the same times, or say in its box what it does not; never
// two DSPs in one slot, and every figure in its box true.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Clock.h"
#include "showfile/LQuillonRecordFeed.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "showfile/LQuillonStream.h"
#include "system/archive/LArchiveXString.h"
#include "tests/platform/fs/FileSizeLimit.h"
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
// A turn of the recording: what arrived is delivered, then the notes name it; they are synced
// once a second (ticks of 10 ms).
constexpr std::int64_t kTurnUs = 100000;
constexpr std::int32_t kNotesSyncTicks = 100;

std::int64_t Units(std::int64_t us) { return us / kUnitUs * kUnitUs; }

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

// An image is named by the DSP and image channel that sent it and its number k: its owner is
// name / 1000, its DSP name / 4000.
int NameFor(int srv, int imageChannel, int k) { return (srv * 4 + imageChannel) * 1000 + k % 1000; }
int DspOf(int name) { return name / 4000; }

AMem<LDspImage> ImageOf(const Delivery& d)
{
  AMem<LDspImage> image;
  if (image.Alloc(1) && !d.empty)
    SetWords(*image, Cat({ TimeWord(d.startUs / kUnitUs), Header(0x0F0000, d.ch, 1), Move(d.name, 1),
                           TimeWord(d.endUs / kUnitUs) }));
  return image;
}

// Image k of a DSP's image channel on projector channel ch, from startUs to endUs on its clock,
// arriving once it has been output; realStartUs: when its start was, after the recording began.
Delivery Image(int srv, int imageChannel, int ch, std::int64_t startUs, std::int64_t endUs, int k,
               std::int64_t realStartUs)
{
  Delivery d;
  d.srv = srv;
  d.imageChannel = imageChannel;
  d.ch = ch;
  d.startUs = startUs;
  d.endUs = endUs;
  d.realUs = realStartUs + (endUs - startUs) + kLatencyUs;
  d.name = NameFor(srv, imageChannel, k);
  return d;
}

// How long a DSP draws an image of its frame: all of it, or half of it (a short image drawn
// faster than its frame, nothing shown for the rest; real DSPs were seen to draw 22 ms of 40).
enum class Drawn { WholeFrame, HalfFrame };
std::int64_t DrawnUs(std::int64_t frameUs, Drawn drawn) { return drawn == Drawn::HalfFrame ? Units(frameUs / 2) : frameUs; }

// Image k of a DSP that outputs a frame every kFrameUs, drawn for the whole frame or half of it.
Delivery Frame(int srv, int imageChannel, int ch, std::int64_t clockUs, int k, std::int64_t realUs,
               Drawn drawn = Drawn::WholeFrame)
{
  return Image(srv, imageChannel, ch, clockUs, clockUs + DrawnUs(kFrameUs, drawn), k, realUs);
}

// How late a DSP on a loaded machine outputs frame k of its image channel, and so stamps it: as
// a loop that outputs a frame every 40 ms was late at a load of 35 on 8 cores (half of the frames
// within 0.5 ms, one in ten later than 4 ms, one in a hundred later than 12 ms, up to 30 ms); a
// DSP's further image channels go out a little after its first (up to 2 ms).
std::int64_t LateUs(int srv, int imageChannel, int k)
{
  auto mix = [](std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    return h ^ (h >> 16);
  };
  const std::uint32_t h = mix(std::uint32_t(srv) * 100003u + std::uint32_t(k));
  const std::uint32_t pick = h % 1000;
  const std::uint32_t within = mix(h) % 1000;
  const std::int64_t frameLateUs = pick < 500   ? within / 2
                                   : pick < 900 ? 500 + within * 7 / 2
                                   : pick < 990 ? 4000 + within * 8
                                                : 12000 + within * 18;
  return Units(frameLateUs + (imageChannel > 0 ? 100 + mix(h + std::uint32_t(imageChannel)) % 2000 : 0));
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

// The name of an image read back: its move's x; -1 without a move.
int NameOf(const LDspImage& image) { return FirstMoveX(image); }

// A slot as the show holds it: per image with words its name, its time and, when an image
// without words ends it before the next image, when.
struct Shown {
  int name { 0 };
  std::int64_t timeUs { 0 };
  std::int64_t darkFromUs { -1 };
};
using Slots = std::vector<std::vector<Shown>>;
// The show's slots; servers, where given: the DSP the show names for each.
Slots ReadSlots(const std::string& path, std::vector<int>* servers = nullptr)
{
  Slots slots;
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
    if (servers)
      servers->push_back(show.SlotServer(slot));
  }
  return slots;
}

// What the completion without notes makes of a recording: as Stop; as Stop, but the times from
// a point on may be early and the box says so; the show up to the first doubt, the recording
// kept whole beside it.
enum class Without { AsStop, MayBeEarly, Doubt };

struct Scenario {
  const char* what;
  std::vector<Delivery> deliveries;
  // Whether a DSP's times are moved onto the recording's clock (by when its images arrived).
  bool moved { false };
  Without without { Without::AsStop };
};

// A recording as a kill in the middle of a turn leaves it, and what the test knows of it.
struct Killed {
  std::string file;
  std::string notes;
  std::string twin;
  // Where the blocks of the first turn's notes and of a turn in the middle begin in them (the
  // copies hold the same blocks).
  std::uintmax_t firstTurnBlockAt { 0 };
  std::uintmax_t middleTurnBlockAt { 0 };
  // The images delivered before the first turn's notes, before the turn's notes before the middle
  // turn's (those the blocks before the middle turn's name), and before the kill (all of them
  // named ahead).
  std::set<int> beforeFirstTurn;
  std::set<int> beforeMiddleTurn;
  std::set<int> delivered;
};

class RecordReplay : public ::testing::Test {
protected:
  void SetUp() override
  {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A row of the table is named after its test and the row.
    std::string name = info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    m_dir = fs::temp_directory_path() / ("nzq_replay_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
  }
  void TearDown() override
  {
    clock_set_real();
    fs::remove_all(m_dir);
  }
  std::string Path(const std::string& name) const { return (m_dir / name).string(); }

  // Records the deliveries as they arrive, on the virtual clock or on the real one, as Record
  // does: every turn delivers what arrived, then writes the notes (a block every turn). The
  // deliveries of the last turn arrive and reach the file as the layer hands them over (the
  // notes naming them ahead), and the program is killed before the turn's Write: a copy of the
  // file and both copies of its notes is kept as the kill leaves them; then Stop finishes the
  // recording.
  Killed Record(std::vector<Delivery> deliveries, const std::string& stopped, bool realClock = false)
  {
    Killed killed { Path("killed.nzq"), Path("killed.notes"), Path("killed.nzq.notes2"), 0, 0, {}, {}, {} };
    std::stable_sort(deliveries.begin(), deliveries.end(),
                     [](const Delivery& a, const Delivery& b) { return a.realUs < b.realUs; });
    const std::uint64_t origin = clock_now_us();
    if (!realClock)
      clock_set_virtual(origin);
    std::uint64_t now = origin;
    LQuillonStream stream;
    LQuillonRecoveryNotes notes;
    EXPECT_TRUE(stream.Create(stopped.c_str()));
    EXPECT_TRUE(notes.Open(Path("notes").c_str(), Path("notes2").c_str(), kNotesSyncTicks));
    LQuillonRecordFeed feed(stream, &notes);
    std::set<int> delivered;
    std::set<int> deliveredTurnBefore;
    std::int64_t turnEndUs = kTurnUs;
    const std::int64_t middleUs = deliveries.empty() ? 0 : deliveries.back().realUs / 2 / kTurnUs * kTurnUs;
    std::int32_t sequence = 0;
    for (const Delivery& d : deliveries) {
      if (realClock) {
        while (clock_now_us() < origin + std::uint64_t(d.realUs))
          std::this_thread::sleep_for(std::chrono::microseconds(origin + std::uint64_t(d.realUs) - clock_now_us()));
      } else if (origin + std::uint64_t(d.realUs) > now) {
        clock_advance_us(origin + std::uint64_t(d.realUs) - now);
        now = origin + std::uint64_t(d.realUs);
      }
      for (; d.realUs >= turnEndUs; turnEndUs += kTurnUs) {
        if (turnEndUs == kTurnUs) {
          killed.firstTurnBlockAt = fs::file_size(Path("notes"));
          killed.beforeFirstTurn = delivered;
        }
        if (turnEndUs == std::max(middleUs, 2 * kTurnUs)) {
          killed.middleTurnBlockAt = fs::file_size(Path("notes"));
          killed.beforeMiddleTurn = deliveredTurnBefore;
        }
        EXPECT_TRUE(notes.Write(stream));
        deliveredTurnBefore = delivered;
      }
      feed.OnImage(d.srv, d.imageChannel, ImageOf(d), 0, ++sequence);
      if (!d.empty)
        delivered.insert(d.name);
    }
    // The last turn's records reach the file as the layer hands them over when its buffer fills.
    EXPECT_TRUE(stream.Layer().WriteOut());
    killed.delivered = delivered;
    fs::copy_file(stopped, killed.file, fs::copy_options::overwrite_existing);
    fs::copy_file(Path("notes"), killed.notes, fs::copy_options::overwrite_existing);
    fs::copy_file(Path("notes2"), killed.twin, fs::copy_options::overwrite_existing);
    notes.Close();
    EXPECT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
    clock_set_real();
    return killed;
  }

  fs::path m_dir;
};

// The show completed against Stop's: every slot holds images of Stop's slot, in its order, none
// missing unless the box says what was left out; the images the notes name at the very times
// Stop gave them, the others within what the records cannot tell; dark where Stop's slot is, from
// about the same time. Only where mayBeEarly are the times allowed to be early, and the box must
// say so; elsewhere it must not.
void ExpectAsStopPlacedThem(const Slots& expected, const Slots& completed, const std::set<int>& named, bool moved,
                            const std::string& box, bool mayBeEarly = false)
{
  ASSERT_LE(completed.size(), expected.size());
  const std::int64_t tolerance = moved ? kMovedToleranceUs : 0;
  EXPECT_EQ(box.find("may be placed too early") != std::string::npos, mayBeEarly) << box;
  bool fewer = completed.size() < expected.size();
  for (std::size_t slot = 0; slot < completed.size(); ++slot) {
    SCOPED_TRACE(slot);
    const std::vector<Shown>& got = completed[slot];
    // Stop's slot of the same images: a partial show may hold another DSP's slot first.
    std::size_t stops = slot;
    for (std::size_t other = 0; other < expected.size() && !got.empty(); ++other)
      if (std::any_of(expected[other].begin(), expected[other].end(), [&](const Shown& s) { return s.name == got[0].name; }))
        stops = other;
    const std::vector<Shown>& want = expected[stops];
    std::size_t j = 0;
    for (std::size_t i = 0; i < got.size(); ++i, ++j) {
      const std::size_t from = j;
      while (j < want.size() && want[j].name != got[i].name)
        ++j;
      ASSERT_LT(j, want.size()) << got[i].name << " is not in Stop's slot, or out of its order";
      fewer = fewer || j > from;
      if (named.count(want[j].name)) {
        ASSERT_EQ(got[i].timeUs, want[j].timeUs) << want[j].name << " as the notes name it";
      } else if (mayBeEarly) {
        ASSERT_LE(double(got[i].timeUs), double(want[j].timeUs + tolerance)) << want[j].name;
      } else {
        ASSERT_NEAR(double(got[i].timeUs), double(want[j].timeUs), double(tolerance)) << want[j].name;
      }
      // An image without words has no time of its own; where the next image is missing, or the
      // show ends before Stop's, the closing image follows instead.
      const bool nextToo = i + 1 < got.size() ? j + 1 < want.size() && got[i + 1].name == want[j + 1].name
                                              : j + 1 == want.size();
      if (nextToo) {
        ASSERT_EQ(got[i].darkFromUs >= 0, want[j].darkFromUs >= 0) << want[j].name;
        if (want[j].darkFromUs >= 0 && !mayBeEarly) {
          EXPECT_NEAR(double(got[i].darkFromUs), double(want[j].darkFromUs), double(kMovedToleranceUs)) << want[j].name;
        }
      }
    }
    fewer = fewer || j < want.size();
  }
  if (fewer) {
    EXPECT_TRUE(box.find("were left out") != std::string::npos || box.find("It holds ") != std::string::npos) << box;
  }
}

// The show time from the first image of a show to the last one's start.
std::int64_t SpanUs(const Slots& slots)
{
  std::int64_t first = INT64_MAX;
  std::int64_t last = INT64_MIN;
  for (const std::vector<Shown>& slot : slots)
    for (const Shown& image : slot) {
      first = std::min(first, image.timeUs);
      last = std::max(last, image.timeUs);
    }
  return last >= first ? last - first : 0;
}

// Where a box says how much of the recording the show holds, the figures are the show's and the
// recording's (time codes of frames of 40 ms, cut to the frame: a frame either way, and the last
// image's length).
void ExpectItHoldsWhatItHolds(const std::string& box, const Slots& completed, const Slots& expected)
{
  const std::size_t at = box.find("It holds ");
  if (at == std::string::npos)
    return;
  int held[4] {};
  int recorded[4] {};
  ASSERT_EQ(std::sscanf(box.c_str() + at, "It holds %d:%d:%d,%d of the %d:%d:%d,%d recorded", &held[0], &held[1],
                        &held[2], &held[3], &recorded[0], &recorded[1], &recorded[2], &recorded[3]),
            8)
    << box;
  auto us = [](const int* code) { return (((code[0] * 60LL + code[1]) * 60 + code[2]) * 25 + code[3]) * 40000; };
  EXPECT_NEAR(double(us(held)), double(SpanUs(completed)), double(2 * kFrameUs)) << box;
  EXPECT_NEAR(double(us(recorded)), double(SpanUs(expected)), double(2 * kFrameUs)) << box;
}

// Never two DSPs in one slot, nor one DSP under two numbers or two under one: every slot holds
// images of one DSP, and the slots of one DSP, and only those, share its number. Where the box
// says that the images do not tell one DSP's channels from DSPs on one clock, a DSP's channels
// may have numbers of their own.
void ExpectEachDspInItsOwnSlots(const Slots& completed, const std::vector<int>& servers, const std::string& box = "")
{
  std::map<int, std::set<int>> dspsOfServer;
  std::map<int, std::set<int>> serversOfDsp;
  for (std::size_t slot = 0; slot < completed.size(); ++slot) {
    std::set<int> dsps;
    for (const Shown& image : completed[slot])
      dsps.insert(DspOf(image.name));
    EXPECT_LE(dsps.size(), 1u) << "slot " << slot << " holds images of " << dsps.size() << " DSPs";
    for (const int dsp : dsps) {
      dspsOfServer[servers[slot]].insert(dsp);
      serversOfDsp[dsp].insert(servers[slot]);
    }
  }
  for (const auto& [server, dsps] : dspsOfServer)
    EXPECT_EQ(dsps.size(), 1u) << "DSP " << server << " of the show is " << dsps.size() << " DSPs";
  if (box.find("numbered as DSPs of their own") != std::string::npos)
    return;
  for (const auto& [dsp, numbers] : serversOfDsp)
    EXPECT_EQ(numbers.size(), 1u) << "DSP " << dsp << " is " << numbers.size() << " DSPs in the show";
}

// A copy of the notes with a byte of the block that begins at blockAt damaged: read alone, the
// copy goes on at the next sound block, and the records that block named lie in a stretch it may
// have named.
std::string Damaged(const std::string& notes, std::uintmax_t blockAt)
{
  const std::string damaged = notes + ".damaged";
  fs::copy_file(notes, damaged, fs::copy_options::overwrite_existing);
  std::fstream file(damaged, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(std::streamoff(blockAt + 12));
  file.put('\x5A');
  file.close();
  LQuillonRecoveryNotes::State state;
  EXPECT_TRUE(LQuillonRecoveryNotes::Read(damaged.c_str(), "", state));
  EXPECT_FALSE(state.gaps.empty()) << "the damage is in a block that names records";
  return damaged;
}

// A time code of a box ("0:00:02,03": 25 frames a second) in microseconds; -1 where none is.
std::int64_t TimecodeUs(const std::string& text)
{
  int hours = 0, minutes = 0, seconds = 0, frames = 0;
  if (std::sscanf(text.c_str(), "%d:%d:%d,%d", &hours, &minutes, &seconds, &frames) != 4)
    return -1;
  return ((std::int64_t(hours) * 60 + minutes) * 60 + seconds) * 1000000 + std::int64_t(frames) * 40000;
}

// The images of Stop's show that the completed one lacks (their show times from the completed
// show's start, their lengths from the images themselves) are what the box says was left out
// ("Its images from A to B were left out", "from A on", "It holds A of the B recorded": from A
// on): each said stretch runs from the start of the first image left out in it to the end of the
// last, to the frame its time codes count (within what the records cannot tell, where the DSP's
// clock is moved), and every image left out lies in one. Where the DSP went dark after the last
// image left out, the stretch may go on over the darkness left out, up to the DSP's next image
// the show holds.
void ExpectTheBoxSaysWhatWasLeftOut(const Slots& expected, const Slots& completed, std::int64_t completedStartUs,
                                    const Scenario& s, const std::string& box)
{
  constexpr std::int64_t kFrameCodeUs = 40000;
  const std::int64_t tolerance = s.moved ? kMovedToleranceUs : 0;
  std::set<int> shown;
  for (const std::vector<Shown>& slot : completed)
    for (const Shown& image : slot)
      shown.insert(image.name);
  std::map<int, std::int64_t> lengthUs;
  for (const Delivery& d : s.deliveries)
    lengthUs[d.name] = d.endUs - d.startUs;
  // The images left out: start and end on the completed show's clock, and the start of the DSP's
  // next image the show holds where the image left out was followed by darkness (INT64_MIN where
  // it was not, INT64_MAX where the show holds none after it).
  struct Missing {
    std::int64_t startUs;
    std::int64_t endUs;
    std::int64_t darkUntilUs;
  };
  std::vector<Missing> missing;
  for (const std::vector<Shown>& slot : expected) {
    for (std::size_t i = 0; i < slot.size(); ++i) {
      const Shown& image = slot[i];
      if (shown.count(image.name))
        continue;
      std::int64_t darkUntilUs = INT64_MIN;
      if (image.darkFromUs >= 0) {
        darkUntilUs = INT64_MAX;
        for (std::size_t j = i + 1; j < slot.size() && darkUntilUs == INT64_MAX; ++j)
          if (shown.count(slot[j].name))
            darkUntilUs = slot[j].timeUs - completedStartUs;
      }
      missing.push_back({ image.timeUs - completedStartUs, image.timeUs - completedStartUs + lengthUs[image.name],
                          darkUntilUs });
    }
  }
  struct Said {
    std::int64_t fromUs;
    std::int64_t toUs; // INT64_MAX: on to the end
    std::int64_t firstStartUs { INT64_MAX };
    std::int64_t lastEndUs { INT64_MIN };
    std::int64_t darkUntilUs { INT64_MIN };
  };
  std::vector<Said> said;
  for (std::size_t at = 0; at < box.size();) {
    std::size_t end = box.find('\n', at);
    end = end == std::string::npos ? box.size() : end;
    const std::string line = box.substr(at, end - at);
    at = end + 1;
    const std::size_t from = line.find("images from ");
    const std::size_t holds = line.find("It holds ");
    if (from != std::string::npos && line.find("were left out") != std::string::npos) {
      const std::size_t to = line.find(" to ", from);
      said.push_back({ TimecodeUs(line.substr(from + 12)), to != std::string::npos ? TimecodeUs(line.substr(to + 4))
                                                                                  : INT64_MAX });
    } else if (holds != std::string::npos) {
      said.push_back({ TimecodeUs(line.substr(holds + 9)), INT64_MAX });
    }
  }
  for (const auto& [startUs, endUs, darkUntilUs] : missing) {
    const auto in = std::find_if(said.begin(), said.end(), [&, start = startUs](const Said& stretch) {
      // A box's time codes begin at 0: from there, the images before the show's start too.
      return stretch.fromUs >= 0 && (start >= stretch.fromUs - tolerance || stretch.fromUs == 0) &&
             (stretch.toUs == INT64_MAX || start < stretch.toUs + kFrameCodeUs + tolerance);
    });
    if (in == said.end()) {
      ADD_FAILURE() << "an image at " << startUs << " us of the show was left out, and the box says\n" << box;
      continue;
    }
    in->firstStartUs = std::min(in->firstStartUs, startUs);
    if (endUs > in->lastEndUs) {
      in->lastEndUs = endUs;
      in->darkUntilUs = darkUntilUs;
    }
  }
  for (const Said& stretch : said) {
    ASSERT_NE(stretch.firstStartUs, INT64_MAX) << "a stretch said left out holds no image left out:\n" << box;
    EXPECT_LE(std::abs(stretch.fromUs - std::max<std::int64_t>(stretch.firstStartUs, 0) / kFrameCodeUs * kFrameCodeUs),
              tolerance)
      << box;
    if (stretch.toUs != INT64_MAX) {
      const std::int64_t lastEndUs = stretch.lastEndUs / kFrameCodeUs * kFrameCodeUs;
      if (stretch.darkUntilUs == INT64_MIN) {
        EXPECT_LE(std::abs(stretch.toUs - lastEndUs), tolerance) << box;
      } else {
        EXPECT_GE(stretch.toUs, lastEndUs - tolerance) << box;
        if (stretch.darkUntilUs != INT64_MAX) {
          EXPECT_LE(stretch.toUs, stretch.darkUntilUs + tolerance) << box;
        }
      }
    }
  }
}

// A parameter record as the notes hold it: its channel, sub-channel and values.
std::string ParamBytes(const LQuillonRecoveryNotes::ParamRecord& record)
{
  LArchiveXString<XAString<char>> out(256);
  out.WriteCount(record.ch);
  out.WriteCount(record.subCh);
  record.params.Write(out, true);
  return std::string(out.GetString().CStr(), std::size_t(out.GetString().Length()));
}

// Whether two readings of notes say the same: every slot's DSP and entries, the parameters, the
// gaps and the data end.
bool SameNotes(const LQuillonRecoveryNotes::State& a, const LQuillonRecoveryNotes::State& b)
{
  for (int slot = 0; slot < LQuillonStream::kMaxSlots; ++slot) {
    const auto& x = a.slots[slot];
    const auto& y = b.slots[slot];
    if (x.server != y.server || x.entries.size() != y.entries.size() ||
        !std::equal(x.entries.begin(), x.entries.end(), y.entries.begin(), [](const auto& e, const auto& f) {
          return e.position == f.position && e.time == f.time;
        }))
      return false;
  }
  for (int srv = 0; srv < LQuillonStream::kMaxServers; ++srv)
    if (a.hasParams[srv] != b.hasParams[srv] ||
        !std::equal(a.params[srv].begin(), a.params[srv].end(), b.params[srv].begin(), b.params[srv].end(),
                    [](const auto& x, const auto& y) { return ParamBytes(x) == ParamBytes(y); }))
      return false;
  return a.dataEnd == b.dataEnd && a.gaps.size() == b.gaps.size() && a.paramsLost == b.paramsLost;
}

// Completes the kept recording with its notes as written, with the block of a turn in the middle
// damaged in both copies, and without them, each time from the file as the kill left it. With one
// copy damaged in its middle or at its start, the copies read as the notes as written do, and so
// complete as those.
void ExpectCompletedAsStop(const std::string& stopped, const Killed& killed, const Scenario& s,
                           const std::string& dir)
{
  enum class Notes { AsWritten, OneDamagedInTheMiddle, OneDamagedAtTheStart, BothLost, None };
  std::vector<int> stopServers;
  const Slots expected = ReadSlots(stopped, &stopServers);
  ExpectEachDspInItsOwnSlots(expected, stopServers);
  std::set<int> stopShows;
  for (const std::vector<Shown>& slot : expected)
    for (const Shown& image : slot)
      stopShows.insert(image.name);
  const std::string path = dir + "/case.nzq";
  const std::string partly = dir + "/partly.nzq";
  const std::string left = [&] {
    std::ifstream in(killed.file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  for (const Notes notes :
       { Notes::AsWritten, Notes::OneDamagedInTheMiddle, Notes::OneDamagedAtTheStart, Notes::BothLost, Notes::None }) {
    SCOPED_TRACE(notes == Notes::AsWritten               ? "notes as written"
                 : notes == Notes::OneDamagedInTheMiddle ? "one copy damaged in the middle"
                 : notes == Notes::OneDamagedAtTheStart  ? "one copy damaged at the start"
                 : notes == Notes::BothLost              ? "both copies lost in the middle"
                                                         : "without notes");
    std::string copies[2] = { killed.notes, killed.twin };
    if (notes == Notes::OneDamagedInTheMiddle || notes == Notes::OneDamagedAtTheStart) {
      if (notes == Notes::OneDamagedInTheMiddle)
        copies[0] = Damaged(killed.notes, killed.middleTurnBlockAt);
      else
        copies[1] = Damaged(killed.twin, killed.firstTurnBlockAt);
      LQuillonRecoveryNotes::State whole;
      LQuillonRecoveryNotes::State read;
      ASSERT_TRUE(LQuillonRecoveryNotes::Read(killed.notes.c_str(), killed.twin.c_str(), whole));
      ASSERT_TRUE(LQuillonRecoveryNotes::Read(copies[0].c_str(), copies[1].c_str(), read));
      EXPECT_TRUE(SameNotes(read, whole)) << "one copy damaged, the other does not make up for it";
      continue;
    }
    fs::copy_file(killed.file, path, fs::copy_options::overwrite_existing);
    fs::remove(partly);
    LQuillonStream::RecoveryResult result {};
    CError said;
    // The images the notes name, where Stop's show holds them (a later image may replace one).
    std::set<int> named;
    if (notes == Notes::BothLost) {
      copies[0] = Damaged(killed.notes, killed.middleTurnBlockAt);
      copies[1] = Damaged(killed.twin, killed.middleTurnBlockAt);
    }
    if (notes == Notes::None)
      copies[0] = copies[1] = "";
    said = LQuillonStream::CompleteInterrupted(path.c_str(), copies[0].c_str(), copies[1].c_str(), &result,
                                               partly.c_str());
    if (notes == Notes::BothLost)
      named = killed.beforeMiddleTurn;
    else if (notes != Notes::None)
      named = killed.delivered;
    for (auto at = named.begin(); at != named.end();)
      at = stopShows.count(*at) ? std::next(at) : named.erase(at);
    const std::string box = said.GetAnyText().CStr();
    // With a copy of the notes whole everywhere, every record is named: the show is completed in
    // place as Stop's. Where both lost a stretch, a doubt in it keeps the recording whole beside
    // the show of what was placed.
    const bool whole = notes != Notes::None && notes != Notes::BothLost;
    const bool doubt = (notes == Notes::None && s.without == Without::Doubt) ||
                       (notes == Notes::BothLost && result == LQuillonStream::RecoveryResult::Partly);
    const auto completed = notes == Notes::None ? (doubt ? LQuillonStream::RecoveryResult::Partly
                                                         : LQuillonStream::RecoveryResult::CompletedFromImages)
                           : doubt ? LQuillonStream::RecoveryResult::Partly
                                   : LQuillonStream::RecoveryResult::Completed;
    ASSERT_EQ(int(result), int(completed)) << box;
    EXPECT_EQ(fs::exists(partly), doubt);
    if (doubt) {
      std::ifstream in(path, std::ios::binary);
      EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == left)
        << "the recording kept whole, as the kill left it";
    }
    if (whole) {
      EXPECT_TRUE(box.empty()) << box;
    }
    showcheck::Show independent;
    std::string why;
    const std::string show = doubt ? partly : path;
    EXPECT_TRUE(showcheck::ReadShow(show, independent, why)) << why;
    std::vector<int> servers;
    const Slots got = ReadSlots(show, &servers);
    ExpectEachDspInItsOwnSlots(got, servers, box);
    ExpectItHoldsWhatItHolds(box, got, expected);
    // Where both copies lost a stretch, its images are placed as without notes.
    ExpectAsStopPlacedThem(expected, got, named, s.moved, box,
                           (notes == Notes::None || notes == Notes::BothLost) && s.without == Without::MayBeEarly);
    if (doubt) {
      LQuillonStream opened;
      ASSERT_TRUE(opened.Open(show.c_str()));
      ExpectTheBoxSaysWhatWasLeftOut(expected, got, opened.StartTime(), s, box);
    }
    if ((notes == Notes::None && !doubt) || whole) {
      ASSERT_EQ(got.size(), expected.size());
      for (std::size_t slot = 0; slot < got.size(); ++slot)
        EXPECT_EQ(got[slot].size(), expected[slot].size()) << "slot " << slot;
    }
    std::set<int> shown;
    for (const std::vector<Shown>& slot : got)
      for (const Shown& image : slot)
        shown.insert(image.name);
    for (const int name : named)
      EXPECT_TRUE(shown.count(name)) << name << ", which the notes name, is missing";
  }
}

// The rows, with images drawn for their whole frame or half of it. Two DSPs, each on its own
// channel and its clocks 6 ms apart, both 400 frames; what breaks their steady output is each
// row's. Then one DSP or two whose images follow one another in ways that tell one DSP from two
// only by how each starts after the one before it. With half frames the rows where how long an
// image is drawn matters: two DSPs on channels of their own, on the same channels 15 ms and 10 s
// apart, one DSP's image channels, and the one DSP's pause, frames of two lengths and darkness.
// Not 20 ms apart: two DSPs drawing 20 ms of their frames 20 ms apart on one clock are one DSP of
// 20 ms frames as far as the records tell. Then rows again with their frames late as on a loaded
// machine, where that jitter must not be taken for a doubt, nor a doubt be missed for it; with
// half frames only where the rest of a frame does not take up the jitter by itself.
enum class Timing { Steady, Loaded };
std::vector<Scenario> Scenarios(Drawn drawn, Timing timing)
{
  constexpr int kFrames = 400;
  const bool whole = drawn == Drawn::WholeFrame;
  const bool loaded = timing == Timing::Loaded;
  auto late = [loaded](int srv, int imageChannel, int k) { return loaded ? LateUs(srv, imageChannel, k) : 0; };
  auto frame = [drawn, late](int srv, int imageChannel, int ch, std::int64_t clockUs, int k, std::int64_t realUs) {
    const std::int64_t lateUs = late(srv, imageChannel, k);
    return Frame(srv, imageChannel, ch, clockUs + lateUs, k, realUs + lateUs, drawn);
  };
  auto dark = [late](int srv, int imageChannel, int k) {
    return Dark(srv, imageChannel, k * kFrameUs + late(srv, imageChannel, k));
  };
  std::vector<Scenario> all;
  for (const std::int64_t apartUs : { std::int64_t(6000), std::int64_t(960) }) {
    if (apartUs == 6000 && (!loaded || !whole))
      continue;
    // Two DSPs on channels of their own, their clocks 6 ms apart, or within a millisecond, where
    // nothing tells them from one DSP with two channels.
    Scenario s { apartUs == 6000 ? "two DSPs on channels of their own" : "two DSPs on channels of their own 1 ms apart",
                 {}, false };
    for (int k = 0; k < kFrames; ++k)
      for (int srv = 0; srv < 2; ++srv)
        s.deliveries.push_back(
          frame(srv, 0, srv, kClockA + srv * apartUs + k * kFrameUs, k, k * kFrameUs + srv * apartUs));
    all.push_back(s);
  }
  if (!loaded) {
    // Each image stamped when the DSP built it: after a stall it catches up, an image starting
    // up to 21 ms before its frame (before the one before it ended, where that fills its frame).
    Scenario s { "overlapping frame times", {}, false };
    for (int k = 0; k < kFrames; ++k) {
      const std::int64_t early = (k % 7 == 3) ? Units(2000 + (k * 4096) % 19000) : 0;
      for (int srv = 0; srv < 2; ++srv)
        s.deliveries.push_back(frame(srv, 0, srv, (srv ? kClockB : kClockA) + k * kFrameUs - early, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  if (whole) {
    // DSP 0 is wound back 30 s at frame 150; the recording goes on after what it gave.
    Scenario s { "a rewind", {}, true };
    for (int k = 0; k < kFrames; ++k) {
      const std::int64_t back = k >= 150 ? Units(30000000) : 0;
      s.deliveries.push_back(frame(0, 0, 0, kClockA + Units(30000000) + k * kFrameUs - back, k, k * kFrameUs));
      s.deliveries.push_back(frame(1, 0, 1, kClockB + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  if (whole && !loaded) {
    // DSP 0 plays a show of 100 frames again and again.
    Scenario s { "a loop", {}, true };
    for (int k = 0; k < kFrames; ++k) {
      s.deliveries.push_back(frame(0, 0, 0, kClockA + (k % 100) * kFrameUs, k, k * kFrameUs));
      s.deliveries.push_back(frame(1, 0, 1, kClockB + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  for (const int dsps : { 2, 1 }) {
    if (!whole && (dsps == 2 || loaded))
      continue;
    // DSP 0 sends nothing for 10 s (a network drop, a skip), its clock going on.
    Scenario s { dsps == 2 ? "a 10 s pause" : "a 10 s pause of the only DSP", {}, false };
    constexpr int kPauseFrames = 10000000 / kFrameUs;
    for (int k = 0; k < kFrames + kPauseFrames; ++k) {
      if (k < 150 || k >= 150 + kPauseFrames)
        s.deliveries.push_back(frame(0, 0, 0, kClockA + k * kFrameUs, k, k * kFrameUs));
      if (dsps == 2)
        s.deliveries.push_back(frame(1, 0, 1, kClockB + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  if (whole && !loaded) {
    // DSP 0 goes dark for 3 s: it outputs nothing on its channel, and says so every frame.
    Scenario s { "a dark DSP", {}, false };
    for (int k = 0; k < kFrames; ++k) {
      if (k >= 150 && k < 225)
        s.deliveries.push_back(dark(0, 0, k));
      else
        s.deliveries.push_back(frame(0, 0, 0, kClockA + k * kFrameUs, k, k * kFrameUs));
      s.deliveries.push_back(frame(1, 0, 1, kClockB + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  if (!loaded) {
    // DSP 0 goes dark at frame 150 and stays so; DSP 1, its clock 5 s ahead, begins on DSP 0's
    // channel at frame 200 with frames like DSP 0's. DSP 0 saying every frame that it shows
    // nothing tells that the images are not its own.
    Scenario s { "a dark DSP, then another on its channel", {}, true };
    for (int k = 0; k < 300; ++k) {
      if (k < 150)
        s.deliveries.push_back(frame(0, 0, 0, kClockA + k * kFrameUs, k, k * kFrameUs));
      else
        s.deliveries.push_back(dark(0, 0, k));
      if (k >= 200)
        s.deliveries.push_back(frame(1, 0, 0, kClockA + Units(5000000) + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  if (whole && !loaded) {
    // DSP 1 joins at frame 150, on DSP 0's channel, its clock 10 s behind.
    Scenario s { "a second DSP joining late on the same channels", {}, true };
    for (int k = 0; k < kFrames; ++k) {
      s.deliveries.push_back(frame(0, 0, 0, kClockA + Units(10000000) + k * kFrameUs, k, k * kFrameUs));
      if (k >= 150)
        s.deliveries.push_back(frame(1, 0, 0, kClockB + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  {
    // DSP 0 outputs on two channels, the second's images stamped a moment after the first's;
    // DSP 1 on a third with its clock 5 s ahead.
    Scenario s { "one DSP with two channels", {}, true };
    for (int k = 0; k < kFrames; ++k) {
      s.deliveries.push_back(frame(0, 0, 0, kClockA + k * kFrameUs, k, k * kFrameUs));
      s.deliveries.push_back(frame(0, 1, 1, kClockA + Units(1000) + k * kFrameUs, k, k * kFrameUs));
      s.deliveries.push_back(frame(1, 0, 2, kClockB + Units(5000000) + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }

  constexpr int kImages = 300;
  for (const auto& [shortUs, longUs] : { std::pair<std::int64_t, std::int64_t> { 24000, 56000 }, { 10080, 20016 } }) {
    // Late by a few ms, frames of 10 ms are no steady rhythm at all.
    if (loaded ? shortUs < 24000 : shortUs == 24000 && !whole)
      continue;
    // An effect of two figures: its frames last one length and the other by turns.
    Scenario s { shortUs == 24000 ? "one DSP alternating 24 and 56 ms" : "one DSP alternating 10 and 20 ms", {}, false };
    std::int64_t at = 0;
    std::int64_t startUs = 0;
    for (int k = 0; k < kImages; ++k) {
      const std::int64_t length = k % 2 ? longUs : shortUs;
      // A frame goes out, and arrives, no sooner than the one before it.
      startUs = std::max(at + late(0, 0, k), startUs + kUnitUs);
      Delivery d = Image(0, 0, 0, kClockA + startUs, kClockA + startUs + DrawnUs(length, drawn), k, startUs);
      d.realUs = s.deliveries.empty() ? d.realUs : std::max(d.realUs, s.deliveries.back().realUs + 1);
      s.deliveries.push_back(d);
      at += length;
    }
    all.push_back(s);
  }
  for (const std::int64_t apartUs : { 15024, 20016, 10000032 }) {
    if ((apartUs == 20016 && !whole) || (apartUs < kFrameUs && loaded))
      continue;
    // Two DSPs on the same two channels, kept together by one clock some way apart.
    Scenario s { apartUs == 15024   ? "two DSPs on the same channels 15 ms apart"
                 : apartUs == 20016 ? "two DSPs on the same channels 20 ms apart"
                                    : "two DSPs on the same channels 10 s apart",
                 {}, apartUs > kFrameUs, apartUs > kFrameUs ? Without::AsStop : Without::Doubt };
    for (int k = 0; k < kImages; ++k)
      for (int srv = 0; srv < 2; ++srv)
        for (int ich = 0; ich < 2; ++ich)
          s.deliveries.push_back(frame(srv, ich, ich, kClockA + srv * apartUs + k * kFrameUs, k,
                                       k * kFrameUs + (apartUs < kFrameUs ? srv * apartUs : 0)));
    all.push_back(s);
  }
  for (const std::int64_t apartUs : { 15024, 10000032 }) {
    if (!whole || loaded)
      break;
    // The same on one channel, DSP 0's images arriving three at a time (its connection stalls):
    // DSP 1's run ahead of them in the file.
    Scenario s { apartUs < kFrameUs ? "two DSPs on one channel 15 ms apart, one arriving in bursts"
                                    : "two DSPs on one channel 10 s apart, one arriving in bursts",
                 {}, apartUs > kFrameUs, apartUs > kFrameUs ? Without::AsStop : Without::Doubt };
    for (int k = 0; k < kImages; ++k) {
      s.deliveries.push_back(frame(0, 0, 0, kClockA + k * kFrameUs, k, (k / 3 * 3 + 2) * kFrameUs));
      s.deliveries.push_back(frame(1, 0, 0, kClockA + apartUs + k * kFrameUs, k,
                                   k * kFrameUs + (apartUs < kFrameUs ? apartUs : 0)));
    }
    all.push_back(s);
  }
  if (whole && !loaded) {
    // The same 15 ms apart, killed a second in: without notes the doubt comes at once, and what
    // it leaves out, little as it is, is kept whole beside the show rather than cut off.
    Scenario s { "two DSPs on the same channels 15 ms apart, a second long", {}, false, Without::Doubt };
    for (int k = 0; k < 25; ++k)
      for (int srv = 0; srv < 2; ++srv)
        s.deliveries.push_back(frame(srv, 0, 0, kClockA + srv * 15024 + k * kFrameUs, k, k * kFrameUs + srv * 15024));
    all.push_back(s);
  }
  if (whole && !loaded) {
    // Two DSPs on one channel 15 ms apart for a moment, then a third on a channel of its own for
    // 10 s: without notes nothing from the first doubt on is placed, and that is far more than
    // a turn, although no slot's clock tells how long the third DSP went on.
    Scenario s { "a doubt, then another DSP on a channel of its own", {}, false, Without::Doubt };
    for (int k = 0; k < 5; ++k)
      for (int srv = 0; srv < 2; ++srv)
        s.deliveries.push_back(frame(srv, 0, 0, kClockA + srv * 15024 + k * kFrameUs, k, k * kFrameUs + srv * 15024));
    for (int k = 5; k < 255; ++k)
      s.deliveries.push_back(frame(2, 0, 5, kClockA + Units(3000000) + k * kFrameUs, k, k * kFrameUs));
    all.push_back(s);
  }
  if (whole && !loaded) {
    // The same doubt, then DSP 0 goes on alone, pausing 10 s at frame 150, its clock going on:
    // how long it went on is told by its own clock.
    Scenario s { "a doubt, then the DSP left pausing 10 s", {}, false, Without::Doubt };
    constexpr int kPauseFrames = 10000000 / kFrameUs;
    for (int k = 0; k < 300 + kPauseFrames; ++k) {
      if (k < 150 || k >= 150 + kPauseFrames)
        s.deliveries.push_back(frame(0, 0, 0, kClockA + k * kFrameUs, k, k * kFrameUs));
      if (k < 5)
        s.deliveries.push_back(frame(1, 0, 0, kClockA + 15024 + k * kFrameUs, k, k * kFrameUs + 15024));
    }
    all.push_back(s);
  }
  for (const int channels : { 1, 2 }) {
    for (const bool darkMeanwhile : { false, true }) {
      if ((!darkMeanwhile && (channels == 2 || !whole)) || (loaded && !whole && channels == 1))
        continue;
      // The only DSP plays 150 frames, pauses 10 s and plays its show from its start: silent while
      // it pauses, or saying every frame on each of its channels that it shows nothing. Silence
      // tells nothing of how long.
      Scenario s { channels == 2    ? "a DSP with two channels pausing 10 s and playing from its start, dark meanwhile"
                   : darkMeanwhile ? "a DSP pausing 10 s and playing from its start, dark meanwhile"
                                   : "a DSP pausing 10 s and playing from its start, silent meanwhile",
                   {}, true, darkMeanwhile ? Without::AsStop : Without::MayBeEarly };
      constexpr int kPauseFrames = 10000000 / kFrameUs;
      for (int k = 0; k < 150 + kPauseFrames + 100; ++k) {
        for (int ich = 0; ich < channels; ++ich) {
          if (k < 150)
            s.deliveries.push_back(frame(0, ich, ich, kClockA + k * kFrameUs, k, k * kFrameUs));
          else if (k >= 150 + kPauseFrames)
            s.deliveries.push_back(frame(0, ich, ich, kClockA + (k - 150 - kPauseFrames) * kFrameUs, k, k * kFrameUs));
          else if (darkMeanwhile)
            s.deliveries.push_back(dark(0, ich, k));
        }
      }
      all.push_back(s);
    }
  }
  if (whole && !loaded) {
    // DSP 0's image channel 0 moves from projector channel 0 to channel 1 at frame 150; its image
    // channel 1 stays on channel 2 with the same frames.
    Scenario s { "an image channel moving between projector channels", {}, false };
    for (int k = 0; k < kImages; ++k) {
      s.deliveries.push_back(frame(0, 0, k < 150 ? 0 : 1, kClockA + k * kFrameUs, k, k * kFrameUs));
      s.deliveries.push_back(frame(0, 1, 2, kClockA + k * kFrameUs, k, k * kFrameUs));
    }
    all.push_back(s);
  }
  if (whole && !loaded) {
    // Two image channels of DSP 0 on projector channel 0, with the same frames.
    Scenario s { "two layers on one channel", {}, false, Without::Doubt };
    for (int k = 0; k < kImages; ++k)
      for (int ich = 0; ich < 2; ++ich)
        s.deliveries.push_back(frame(0, ich, 0, kClockA + k * kFrameUs, k, k * kFrameUs));
    all.push_back(s);
  }
  return all;
}

// A row of the table: its images drawn for their whole frame or half of it. Each row is a test of
// its own, so that a loaded machine gives every row the time a test may take.
struct Row {
  Drawn drawn { Drawn::WholeFrame };
  Timing timing { Timing::Steady };
  Scenario s;
};

std::vector<Row> Rows()
{
  std::vector<Row> rows;
  for (const Drawn drawn : { Drawn::WholeFrame, Drawn::HalfFrame })
    for (const Timing timing : { Timing::Steady, Timing::Loaded })
      for (Scenario& s : Scenarios(drawn, timing))
        rows.push_back({ drawn, timing, std::move(s) });
  return rows;
}

std::string RowName(const Row& row)
{
  std::string name = std::string(row.s.what) + (row.drawn == Drawn::WholeFrame ? " whole frames" : " half frames") +
                     (row.timing == Timing::Loaded ? " late" : "");
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  name.erase(std::unique(name.begin(), name.end(), [](char a, char b) { return a == '_' && b == '_'; }), name.end());
  return name;
}

void PrintTo(const Row& row, std::ostream* out) { *out << RowName(row); }

class RecordReplayTable : public RecordReplay, public ::testing::WithParamInterface<Row> {};

TEST_P(RecordReplayTable, AKilledRecordingIsCompletedAsStopPlacedItOrSaysWhatItLeftOut)
{
  const Row& row = GetParam();
  const std::string stopped = Path("stopped.nzq");
  const Killed killed = Record(row.s.deliveries, stopped);
  ExpectCompletedAsStop(stopped, killed, row.s, m_dir.string());
}

INSTANTIATE_TEST_SUITE_P(Rows, RecordReplayTable, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) { return RowName(info.param); });

// The same on the real clock, for a DSP whose clock the recording moves: wound back at a frame
// of four seconds' recording, a second DSP on the same channels, their images drawn for half of
// their frames.
TEST_F(RecordReplay, OnTheRealClockARewoundDspIsPlacedAsStopPlacedIt)
{
  constexpr int kFrames = 100;
  Scenario s { "a rewind on the real clock", {}, true };
  for (int k = 0; k < kFrames; ++k) {
    const std::int64_t back = k >= 50 ? Units(10000000) : 0;
    s.deliveries.push_back(
      Frame(0, 0, 0, kClockA + Units(20000000) + k * kFrameUs - back, k, k * kFrameUs, Drawn::HalfFrame));
    s.deliveries.push_back(Frame(1, 0, 0, kClockB + k * kFrameUs, k, k * kFrameUs, Drawn::HalfFrame));
  }
  const std::string stopped = Path("stopped.nzq");
  const Killed killed = Record(s.deliveries, stopped, true);
  ExpectCompletedAsStop(stopped, killed, s, m_dir.string());
}

// On a disk too full for a second copy of the recording (here no file may grow beyond 1 MB,
// while the recording holds megabytes set aside ahead of its records), the show of what could be
// placed is still made beside it: from its records up to the last placed, nothing more.
TEST_F(RecordReplay, OnANearlyFullDiskAPartialShowIsMade)
{
  // DSP 1 joins DSP 0 on its channel at frame 200, its clock 15 ms behind: no notes tell them
  // apart from there on.
  std::vector<Delivery> deliveries;
  for (int k = 0; k < 300; ++k) {
    deliveries.push_back(Frame(0, 0, 0, kClockA + k * kFrameUs, k, k * kFrameUs));
    if (k >= 200)
      deliveries.push_back(Frame(1, 0, 0, kClockA + Units(15000) + k * kFrameUs, k, k * kFrameUs + 15000));
  }
  const std::string stopped = Path("stopped.nzq");
  const Killed killed = Record(deliveries, stopped);
  ASSERT_GT(fs::file_size(killed.file), 2u * 1024u * 1024u) << "the room set aside";
  const std::string partly = Path("partly.nzq");
  LQuillonStream::RecoveryResult result {};
  CError said;
  {
    FileSizeLimit full(1024 * 1024);
    ASSERT_TRUE(full.Ok());
    said = LQuillonStream::CompleteInterrupted(killed.file.c_str(), "", "", &result, partly.c_str());
  }
  ASSERT_EQ(int(result), int(LQuillonStream::RecoveryResult::Partly)) << said.GetErrorText().CStr();
  const Slots got = ReadSlots(partly);
  ASSERT_GE(got.size(), 1u);
  EXPECT_GE(got[0].size(), 200u);
  ExpectAsStopPlacedThem(ReadSlots(stopped), got, {}, false, said.GetErrorText().CStr());
}

} // namespace replaytest
