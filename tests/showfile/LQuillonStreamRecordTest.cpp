// Recording through the preview client's callbacks: deliveries of two DSPs from their own threads,
// sequence gaps, parameters before and after images, reconnections, the record clock behind
// "no image" deliveries, progress calls and console lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "showfile/LQuillonStream.h"
#include "system/modules/SysTime.h"
#include "tests/platform/base/ThreadTestSupport.h"
#include "tests/platform/fs/FileSizeLimit.h"
#include "tests/showfile/ShowfileTestUtil.h"

using namespace showtest;
namespace fs = std::filesystem;

namespace {

// Taken before any test points TMP into a folder of its own (and removes that folder).
const fs::path g_tempBase = fs::temp_directory_path();

// A folder of its own per test, also used as TMP (by the compression pass), removed afterwards.
class QuillonRecordTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = g_tempBase / (std::string("nzq_record_") + info->name() + "_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "tmp");
    const char* tmp = std::getenv("TMP");
    m_oldTmp = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    setenv("TMP", (m_dir / "tmp").c_str(), 1);
  }
  // TMP goes back to what it was: a folder removed here must not stay the temporary folder of
  // the tests that follow.
  void TearDown() override
  {
    if (m_oldTmp)
      setenv("TMP", m_oldTmp->c_str(), 1);
    else
      unsetenv("TMP");
    fs::remove_all(m_dir);
  }
  std::string Path(const char* name) const { return (m_dir / name).string(); }

  fs::path m_dir;
  std::optional<std::string> m_oldTmp;
};

// Image times are whole units of 48 us; the images follow each other every 42 ms.
constexpr std::int64_t kUnitUs = 48;
constexpr std::int64_t kBaseUnits = 208375; // 10.002 s
constexpr std::int64_t kStepUnits = 875;    // 42 ms
std::int64_t ImageTime(int k, int srv) { return (kBaseUnits + k * kStepUnits + srv * 125) * kUnitUs; }

// An image whose move names the server, the image channel and the image number.
AMem<LDspImage> MakeImage(int srv, int channel, int k)
{
  AMem<LDspImage> image;
  if (image.Alloc(1))
    SetWords(*image, Cat({ TimeWord(ImageTime(k, srv) / kUnitUs), Header(0x0F0000, channel % 4, 0),
                           MoveColour(srv * 100 + channel, k, 0x203040u, 2, false), Move(k, srv) }));
  return image;
}

LChannelParams ParamsWithRate(int rate)
{
  LChannelParams params;
  params.frameRate = rate;
  return params;
}

constexpr int kImagesPerChannel = 20;
constexpr int kChannels[] = { 2, 0, 1 };

// What one DSP delivers, as its "PreviewCli" task would: connected, parameters, its images on
// three image channels with a gap of two in every channel's numbering, parameters again, a
// "no image" per channel, disconnected. With reconnect the DSP drops out halfway and numbers
// its images afresh from 5000.
void DeliverDsp(LQuillonStream& stream, int srv, bool reconnect)
{
  stream.OnConnected(srv);
  stream.OnParams(srv, 1, 2, ParamsWithRate(40 + srv));
  for (int k = 0; k < kImagesPerChannel; ++k) {
    const bool renumbered = reconnect && k >= kImagesPerChannel / 2;
    if (reconnect && k == kImagesPerChannel / 2) {
      stream.OnDisconnected(srv);
      stream.OnConnected(srv);
    }
    for (int channel : kChannels) {
      const int sequence = renumbered ? 5000 + k : k + 1 + (k >= 5 ? 2 : 0);
      stream.OnImage(srv, channel, MakeImage(srv, channel, k), k, sequence);
    }
  }
  stream.OnParams(srv, 3, 15, ParamsWithRate(60 + srv));
  stream.OnParams(srv, 4, 0, ParamsWithRate(99)); // no such channel: refused
  for (int channel : kChannels)
    stream.OnImage(srv, channel, AMem<LDspImage>(), 0, 0);
  stream.OnDisconnected(srv);
}

TEST_F(QuillonRecordTest, TwoDspsDeliveringFromTheirOwnThreads)
{
  const std::string path = Path("two.nzq");
  {
    LQuillonStream stream;
    ASSERT_TRUE(stream.Create(path.c_str()));
    stream.SetWriting(false); // keep the recorded order, so that the records can be checked as written
    std::thread dsp0([&] { DeliverDsp(stream, 0, false); });
    std::thread dsp1([&] { DeliverDsp(stream, 1, true); });
    dsp0.join();
    dsp1.join();
    // Out of range or unknown: nothing recorded.
    stream.OnImage(32, 0, MakeImage(0, 0, 0), 0, 0);
    stream.OnImage(0, 32, MakeImage(0, 0, 0), 0, 0);
    stream.OnImage(-1, 0, MakeImage(0, 0, 0), 0, 0);
    stream.OnImage(5, 7, AMem<LDspImage>(), 0, 0); // a channel that never had an image
    stream.OnParams(-1, 0, 0, ParamsWithRate(1));

    // Two per channel of DSP 0; DSP 1 loses two per channel before it reconnects, none after.
    EXPECT_EQ(stream.LostImages(), 2 * 3 + 2 * 3);
    // Every image, and every "no image" of a channel that had images (kept or dropped).
    EXPECT_EQ(stream.GetImageCount(), 2 * 3 * (kImagesPerChannel + 1));
    EXPECT_EQ(stream.SlotsUsed(), 6);
    ASSERT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
  }

  LQuillonStream stream;
  ASSERT_TRUE(stream.Open(path.c_str())) << stream.GetError().GetErrorText().CStr();
  ASSERT_EQ(stream.SlotsUsed(), 6);
  EXPECT_EQ(stream.StartTime(), ImageTime(0, 0));
  EXPECT_GE(stream.EndTime(), ImageTime(kImagesPerChannel - 1, 1));

  // Each slot holds one (DSP, image channel) pair in time order, closed by an empty image (the
  // delivered one, or the closing image when the delivered one came too early to be kept).
  std::map<int, std::set<int>> channelsOf;
  for (int slot = 0; slot < 6; ++slot) {
    const int srv = stream.SlotServer(slot);
    ASSERT_TRUE(srv == 0 || srv == 1) << slot;
    LDspImage image;
    ASSERT_TRUE(stream.ReadImage(slot, ImageTime(0, srv), image));
    int channel = -1;
    for (int c : kChannels)
      if (image.Equals(*MakeImage(srv, c, 0)))
        channel = c;
    ASSERT_GE(channel, 0) << "slot " << slot << " holds an unknown image";
    channelsOf[srv].insert(channel);
    EXPECT_EQ(stream.SlotList(slot).GetSize(), kImagesPerChannel + 1) << slot;
    for (int k = 0; k < kImagesPerChannel; ++k) {
      ASSERT_TRUE(stream.ReadImage(slot, ImageTime(k, srv), image)) << slot << " " << k;
      EXPECT_EQ(WordsOf(image), WordsOf(*MakeImage(srv, channel, k))) << slot << " " << k;
    }
    ASSERT_TRUE(stream.ReadImage(slot, ImageTime(kImagesPerChannel, srv) + 10000000, image));
    EXPECT_EQ(image.Count(), 0) << slot;
  }
  EXPECT_EQ(channelsOf[0], std::set<int>({ 0, 1, 2 }));
  EXPECT_EQ(channelsOf[1], std::set<int>({ 0, 1, 2 }));

  // Parameters from before and after the images; the DSP's other records with their defaults.
  for (int srv = 0; srv < 2; ++srv) {
    ASSERT_TRUE(stream.ParamsTable(srv)) << srv;
    EXPECT_EQ(stream.ParamsTable(srv)->Get(1, 2).frameRate, 40 + srv);
    EXPECT_EQ(stream.ParamsTable(srv)->Get(3, 15).frameRate, 60 + srv);
    EXPECT_EQ(stream.ParamsTable(srv)->Get(0, 0).frameRate, LChannelParams::kDefaultFrameRate);
    ASSERT_TRUE(stream.PresenceTable(srv));
    for (int i = 0; i < LQuillonStream::kPresenceCount; ++i)
      EXPECT_TRUE(stream.PresenceTable(srv)[i]) << srv << " " << i;
  }
  EXPECT_FALSE(stream.ParamsTable(2));
}

TEST_F(QuillonRecordTest, NoImageRecordsAnEmptyImageAtTheRecordClock)
{
  VirtualClockScope clock;
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(Path("clock.nzq").c_str()));
  stream.SetWriting(false);

  const AMem<LDspImage> image = MakeImage(0, 0, 0);
  LDspImageInfo info;
  image->Analyze(info);
  ASSERT_EQ(info.startUs, ImageTime(0, 0));
  ASSERT_GT(info.endUs, info.startUs);
  stream.OnImage(0, 0, image, 0, 0);
  EXPECT_EQ(stream.StartTime(), info.startUs);
  EXPECT_EQ(stream.EndTime(), info.endUs);

  // The record clock runs on from the image's end: 0.5 s later "no image" is recorded there and
  // widens the show.
  clock.StepMs(500);
  stream.OnImage(0, 0, AMem<LDspImage>(), 0, 0);
  ASSERT_EQ(stream.SlotList(0).GetSize(), 2);
  EXPECT_EQ(stream.SlotList(0)[1].time, info.endUs + 500000);
  EXPECT_TRUE(stream.SlotEndsWithEmpty(0));
  EXPECT_EQ(stream.EndTime(), info.endUs + 500000);

  // An image without words is taken as no image: it neither moves the show's start to 0 nor
  // sets the record clock back.
  AMem<LDspImage> wordless;
  ASSERT_TRUE(wordless.Alloc(1));
  clock.StepMs(100);
  stream.OnImage(0, 0, wordless, 0, 0);
  EXPECT_EQ(stream.StartTime(), info.startUs);
  ASSERT_EQ(stream.SlotList(0).GetSize(), 3);
  EXPECT_EQ(stream.SlotList(0)[2].time, info.endUs + 600000);
  EXPECT_EQ(stream.GetImageCount(), 3);

  // A slot that already ends with an empty image gets no closing image.
  const std::string path = Path("clock.nzq");
  ASSERT_TRUE(stream.Close(false));
  // Deliveries to a closed stream are dropped.
  stream.OnImage(0, 0, image, 0, 0);
  stream.OnParams(0, 0, 0, ParamsWithRate(1));
  stream.OnConnected(0);
  EXPECT_EQ(stream.GetImageCount(), 0);
  EXPECT_EQ(stream.SlotsUsed(), 0);

  LQuillonStream reader;
  ASSERT_TRUE(reader.Open(path.c_str()));
  EXPECT_EQ(reader.SlotList(0).GetSize(), 3);
  EXPECT_EQ(reader.EndTime(), info.endUs + 600000);
}

// Sequence numbers come from the DSP as any 32-bit values; gaps are counted modulo 65536 and the
// total stops at the largest int32.
TEST_F(QuillonRecordTest, LostImagesFromAnySequenceNumbers)
{
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(Path("lost.nzq").c_str()));
  stream.SetWriting(false);
  LMutex& lock = stream.Lock();
  lock.Lock();
  struct Case {
    std::int32_t last;
    std::int32_t next;
    std::int32_t lost;
  };
  const Case cases[] = {
    { 65534, 65535, 0 }, { 65535, 2, 2 },         { 5, 5, 0 },         { INT32_MAX, INT32_MIN, 0 },
    { INT32_MIN, INT32_MAX, 65534 }, { -1, 1, 1 }, { 7, 3, 65531 },
  };
  for (const Case& c : cases) {
    stream.ResetLostCounters(0);
    const std::int32_t before = stream.LostImages();
    ASSERT_TRUE(stream.RecordImageAt(0, 0, 0, nullptr, 0, c.last));
    ASSERT_TRUE(stream.RecordImageAt(0, 0, 0, nullptr, 0, c.next));
    EXPECT_EQ(stream.LostImages() - before, c.lost) << c.last << " -> " << c.next;
  }
  // Unnumbered images forget the last number.
  const std::int32_t before = stream.LostImages();
  for (int b : { 10, 0, 20 })
    ASSERT_TRUE(stream.RecordImageAt(0, 1, 0, nullptr, 0, b));
  EXPECT_EQ(stream.LostImages(), before);

  // 65535 lost per step: the count saturates instead of wrapping negative.
  std::uint32_t b = 1;
  for (int i = 0; i < 40000; ++i, b += 65536u)
    ASSERT_TRUE(stream.RecordImageAt(1, 0, 0, nullptr, 0, std::int32_t(b)));
  EXPECT_EQ(stream.LostImages(), INT32_MAX);
  lock.Unlock();
  EXPECT_TRUE(stream.Close(true));
}

class CountingProgress : public LQuillonRecordProgressInterface {
public:
  explicit CountingProgress(LQuillonStream& stream) : m_stream(stream) {}
  bool OnCompressProgress(const char*, float) override { return true; }
  void OnRecordProgress(std::int64_t time, std::int32_t slotsUsed, std::int32_t imageCount, std::int32_t lostImages,
                        std::int32_t writePosition, std::int32_t refusedImages) override
  {
    ++calls;
    lastRefused = refusedImages;
    lockHeld = lockHeld && m_stream.Lock().IsOwnedByCurrentThread();
    lastTime = time;
    lastSlots = slotsUsed;
    lastImages = imageCount;
    lastLost = lostImages;
    lastPosition = writePosition;
  }

  int calls { 0 };
  bool lockHeld { true };
  std::int64_t lastTime { 0 };
  std::int32_t lastSlots { 0 };
  std::int32_t lastImages { 0 };
  std::int32_t lastLost { 0 };
  std::int32_t lastPosition { 0 };
  std::int32_t lastRefused { 0 };

private:
  LQuillonStream& m_stream;
};

// An image at a time in units of 48 us whose move names n.
AMem<LDspImage> ImageAtUnits(std::int64_t units, int n)
{
  AMem<LDspImage> image;
  if (image.Alloc(1))
    SetWords(*image, Cat({ TimeWord(units), Move(n, n) }));
  return image;
}

// Every entry of the slot but the closing empty image reads back as the image named by its
// move, in time order.
std::vector<int> NamesInSlot(LQuillonStream& stream, int slot)
{
  std::vector<int> names;
  const LQuillonIndex& list = stream.SlotList(slot);
  for (int i = 0; i < list.GetSize(); ++i) {
    LDspImage image;
    if (i > 0 && list[i].time <= list[i - 1].time)
      names.push_back(-2); // out of order
    if (!stream.ReadImage(slot, list[i].time, image))
      names.push_back(-1);
    else if (image.Count() > 0)
      names.push_back(std::int32_t(image.Words()[3] << 8) >> 16);
  }
  return names;
}

std::vector<int> Range(int first, int count)
{
  std::vector<int> out;
  for (int i = 0; i < count; ++i)
    out.push_back(first + i);
  return out;
}

// Three DSPs deliver an image each every 40 ms: DSP 0 first, DSP 1 with its clock 10 s behind,
// DSP 2 1.5 s ahead; after 50 rounds DSP 1 restarts (its clock begins again at 48 ms). Images
// that arrived together play together: DSP 1 is moved onto the recording's clock, also after
// the restart, in its one slot; DSP 2, within 2 s, keeps its exact times. With the DSPs' times
// kept (as the film sequencer's passes need), DSP 1 stays 10 s behind and its restart starts
// new slots. Images that cannot be recorded are counted and reported.
TEST_F(QuillonRecordTest, DspsWhoseClocksDifferPlayInStepAndImagesWithoutASlotAreCounted)
{
  constexpr std::int64_t kDsp0 = 2 * kBaseUnits; // 20.004 s
  constexpr std::int64_t kBehind = 208333;       // 10 s
  constexpr std::int64_t kAhead = 31250;         // 1.5 s
  constexpr std::int64_t kSendUnits = 833;       // 40 ms, the DSPs' send interval
  constexpr std::int64_t kSendUs = kSendUnits * kUnitUs;
  for (const bool keepTimes : { false, true }) {
    SCOPED_TRACE(keepTimes ? "times kept" : "moved onto the recording's clock");
    const std::string path = Path(keepTimes ? "kept.nzq" : "clocks.nzq");
    {
      VirtualClockScope clock;
      LQuillonStream stream;
      ASSERT_TRUE(stream.Create(path.c_str()));
      stream.SetWriting(false);
      stream.SetKeepDspTimes(keepTimes);
      CountingProgress progress(stream);
      stream.SetRecordProgress(&progress, 0);
      for (int k = 0; k < 60; ++k) {
        clock.StepMs(40);
        stream.OnImage(0, 0, ImageAtUnits(kDsp0 + k * kSendUnits, k), 0, k + 1);
        if (k < 50)
          stream.OnImage(1, 0, ImageAtUnits(kDsp0 - kBehind + k * kSendUnits, 1000 + k), 0, k + 1);
        else
          stream.OnImage(1, 0, ImageAtUnits(1000 + (k - 50) * kSendUnits, 2000 + k - 50), 0, k + 1);
        stream.OnImage(2, 0, ImageAtUnits(kDsp0 + kAhead + k * kSendUnits, 4000 + k), 0, k + 1);
      }
      const int slots = keepTimes ? 4 : 3;
      EXPECT_EQ(stream.SlotsUsed(), slots);
      EXPECT_EQ(stream.RefusedImages(), 0);
      EXPECT_EQ(stream.LostImages(), 0);

      // The slots left: a DSP on all 32 image channels has the rest refused.
      for (int channel = 0; channel < 32; ++channel)
        stream.OnImage(3, channel, ImageAtUnits(kDsp0 + 60 * kSendUnits, 3000 + channel), 0, 0);
      EXPECT_EQ(stream.SlotsUsed(), 32);
      EXPECT_EQ(stream.GetRefusedImages(), slots);
      EXPECT_EQ(progress.lastRefused, slots);
      // So is an image of a channel out of range; "no image" of an unknown channel is none.
      stream.Lock().Lock();
      EXPECT_FALSE(stream.RecordImageAt(0, 32, 1000000, ImageAtUnits(kDsp0, 0).Data(), 0, 0));
      EXPECT_TRUE(stream.RecordImageAt(5, 7, 1000000, nullptr, 0, 0));
      stream.Lock().Unlock();
      EXPECT_EQ(stream.GetRefusedImages(), slots + 1);
      ASSERT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
    }

    LQuillonStream reader;
    ASSERT_TRUE(reader.Open(path.c_str())) << reader.GetError().GetErrorText().CStr();
    ASSERT_EQ(reader.SlotsUsed(), 32);
    // Every image of DSPs 0 to 2 in its slot, in time order, and when each plays.
    std::map<int, std::int64_t> timeOf;
    std::vector<int> slotsOf[3];
    // DSP 1's first slot: moved onto the recording's clock, it goes on there after the restart.
    std::vector<int> dsp1FirstSlot = Range(1000, 50);
    if (!keepTimes)
      for (int name : Range(2000, 10))
        dsp1FirstSlot.push_back(name);
    for (int slot = 0; slot < 32; ++slot) {
      const int srv = reader.SlotServer(slot);
      if (srv > 2)
        continue;
      slotsOf[srv].push_back(slot);
      const std::vector<int> names = NamesInSlot(reader, slot);
      ASSERT_FALSE(names.empty()) << slot;
      const std::vector<int> expected = srv == 0 ? Range(0, 60)
        : srv == 2                               ? Range(4000, 60)
        : names[0] == 1000                       ? dsp1FirstSlot
                                                 : Range(2000, 10);
      EXPECT_EQ(names, expected) << "slot " << slot << " of DSP " << srv;
      const LQuillonIndex& list = reader.SlotList(slot);
      for (int i = 0; i < std::min<int>(list.GetSize(), int(names.size())); ++i)
        timeOf[names[std::size_t(i)]] = list[i].time;
    }
    EXPECT_EQ(slotsOf[0].size(), 1u);
    EXPECT_EQ(slotsOf[1].size(), keepTimes ? 2u : 1u);
    EXPECT_EQ(slotsOf[2].size(), 1u);
    for (int k = 0; k < 60; ++k) {
      SCOPED_TRACE(k);
      const std::int64_t t0 = timeOf[k];
      EXPECT_EQ(t0, (kDsp0 + k * kSendUnits) * kUnitUs);
      EXPECT_EQ(timeOf[4000 + k] - t0, kAhead * kUnitUs);
      const std::int64_t t1 = k < 50 ? timeOf[1000 + k] : timeOf[2000 + k - 50];
      if (!keepTimes)
        EXPECT_LT(std::abs(t1 - t0), kSendUs);
      else if (k < 50)
        EXPECT_EQ(t1 - t0, -kBehind * kUnitUs);
      else
        EXPECT_EQ(t1, (1000 + (k - 50) * kSendUnits) * kUnitUs);
    }
  }
}

// A DSP far from the recording's clock whose first image comes while that clock is still short
// of the image's length: moved onto the clock, its images start at 0, not before, and keep their
// spacing.
TEST_F(QuillonRecordTest, ImagesMovedOntoAYoungRecordingClockStartNoEarlierThanZero)
{
  constexpr std::int64_t kFarUnits = 2083333; // 100 s
  constexpr std::int64_t kSendUnits = 833;    // 40 ms
  VirtualClockScope clock;
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(Path("young.nzq").c_str()));
  stream.SetWriting(false);
  // An image without length at 0 starts the recording's clock there.
  AMem<LDspImage> first;
  ASSERT_TRUE(first.Alloc(1));
  SetWords(*first, TimeWord(0));
  stream.OnImage(0, 0, first, 0, 1);
  stream.OnImage(1, 0, ImageAtUnits(kFarUnits, 1), 0, 1);
  clock.StepMs(40);
  stream.OnImage(1, 0, ImageAtUnits(kFarUnits + kSendUnits, 2), 0, 2);
  const int slot = stream.FindStreamSlot(1, 0);
  ASSERT_GE(slot, 0);
  const LQuillonIndex& list = stream.SlotList(slot);
  ASSERT_EQ(list.GetSize(), 2);
  EXPECT_EQ(list[0].time, 0);
  EXPECT_EQ(list[1].time, kSendUnits * kUnitUs);
  EXPECT_EQ(stream.StartTime(), 0);
  stream.Close(true);
}

// A recording under a lowered size limit: it takes images until the next one would not fit
// with the closing images and the index, tells the progress receiver at once, then takes
// nothing more; the file it closes into stays within the limit and holds every image it took.
TEST_F(QuillonRecordTest, ARecordingEndsBeforeItsSizeLimitAndItsFileHoldsEverythingRecorded)
{
  struct RestoreLimit {
    ~RestoreLimit() { LQuillonStream::SetRecordLimit(LQuillonStream::kRecordLimitBytes); }
  } restoreLimit;
  constexpr std::int64_t kLimit = 40000;
  LQuillonStream::SetRecordLimit(kLimit);
  const std::string path = Path("limit.nzq");
  std::vector<std::vector<int>> names(6); // per (server, image channel): the images taken
  {
    LQuillonStream stream;
    ASSERT_TRUE(stream.Create(path.c_str()));
    stream.SetWriting(false);
    EXPECT_EQ(stream.SizeLimit(), kLimit);
    CountingProgress progress(stream);
    stream.SetRecordProgress(&progress, 100000); // the first image's call, then only the one at the limit
    stream.OnParams(0, 1, 2, ParamsWithRate(45));
    stream.OnParams(1, 0, 5, ParamsWithRate(55));
    int k = 0;
    for (; k < 10000 && !stream.GetLimitReached(); ++k) {
      for (int srv = 0; srv < 2; ++srv) {
        const int before = stream.GetImageCount();
        stream.OnImage(srv, k % 3, ImageAtUnits(kBaseUnits + k * kStepUnits + srv, srv * 10000 + k), 0, 0);
        if (stream.GetImageCount() > before)
          names[std::size_t(srv * 3 + k % 3)].push_back(srv * 10000 + k);
      }
    }
    ASSERT_TRUE(stream.GetLimitReached());
    EXPECT_EQ(progress.calls, 2);
    EXPECT_GT(stream.GetImageCount(), 500);

    // Nothing more is taken, and nothing is counted as refused: the recording has ended.
    const int position = stream.Layer().Tell();
    const int count = stream.GetImageCount();
    stream.OnImage(0, 0, ImageAtUnits(kBaseUnits + k * kStepUnits, 0), 0, 0);
    stream.OnImage(0, 0, AMem<LDspImage>(), 0, 0);
    stream.OnParams(2, 0, 0, ParamsWithRate(65));
    EXPECT_EQ(stream.Layer().Tell(), position);
    EXPECT_EQ(stream.GetImageCount(), count);
    EXPECT_FALSE(stream.ParamsTable(2));
    EXPECT_EQ(stream.GetRefusedImages(), 0);
    ASSERT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
  }

  LQuillonStream reader;
  ASSERT_TRUE(reader.Open(path.c_str())) << reader.GetError().GetErrorText().CStr();
  EXPECT_LE(reader.FileEnd(), kLimit);
  EXPECT_GT(reader.FileEnd(), kLimit - 200) << "the room left is less than an image and its entry";
  ASSERT_EQ(reader.SlotsUsed(), 6);
  ASSERT_TRUE(reader.ParamsTable(1));
  EXPECT_EQ(reader.ParamsTable(1)->Get(0, 5).frameRate, 55);
  std::vector<std::vector<int>> read;
  for (int slot = 0; slot < 6; ++slot)
    read.push_back(NamesInSlot(reader, slot));
  std::sort(read.begin(), read.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(read, names);
}

// An image of about 400 bytes at a time in units of 48 us whose moves name n (none of them to
// where the beam stands, which the codec would keep as a hold).
AMem<LDspImage> LargeImageAtUnits(std::int64_t units, int n)
{
  AMem<LDspImage> image;
  if (!image.Alloc(1))
    return image;
  std::vector<std::uint32_t> words = Cat({ TimeWord(units), Header(0x0F0000, 0, 0) });
  for (int i = 0; i < 50; ++i)
    for (std::uint32_t word : Move(1 + n % 1000 + i, 1 + n / 1000 + i))
      words.push_back(word);
  SetWords(*image, words);
  return image;
}

// A recording whose file cannot grow (the process's file size limit stands in for a full disk):
// it takes images until the room for the next one, its closing images and the index cannot be
// set aside in the file, tells the progress receiver at once and takes nothing more; Close
// completes the show with every image taken, and the file keeps no room beyond it. Where the
// compression pass then fails too (here: its temporary folder is a file), the show stays as
// recorded, complete, and Close tells the pass's failure apart from its own result.
TEST_F(QuillonRecordTest, ARecordingWhoseFileCannotGrowEndsWithEverythingRecordedInIt)
{
  constexpr rlim_t kFileLimit = 128 * 1024;
  for (const bool compressFails : { false, true }) {
    SCOPED_TRACE(compressFails ? "no room for the compression pass" : "compressed");
    const std::string path = Path(compressFails ? "uncompressed.nzq" : "full.nzq");
    if (compressFails) {
      std::ofstream(m_dir / "file").put('x');
      setenv("TMP", (m_dir / "file").c_str(), 1);
    }
    std::vector<std::vector<int>> taken(2); // per DSP: the images recorded
    {
      FileSizeLimit fileLimit(kFileLimit);
      ASSERT_TRUE(fileLimit.Ok());

      // Well past the time base's first ticks, which starts at its first reading.
      VirtualClockScope clock;
      GetSysTicks();
      clock.StepMs(1000);
      LQuillonStream stream;
      ASSERT_TRUE(stream.Create(path.c_str()));
      CountingProgress progress(stream);
      stream.SetRecordProgress(&progress, 100000); // the first image's call, then only the one at the end
      stream.OnParams(0, 0, 0, ParamsWithRate(45));
      int k = 0;
      for (; k < 10000 && !stream.GetRecordingStopped(); ++k) {
        for (int srv = 0; srv < 2; ++srv) {
          const int before = stream.GetImageCount();
          stream.OnImage(srv, 0, LargeImageAtUnits(kBaseUnits + k * kStepUnits + srv, srv * 10000 + k), 0, 0);
          if (stream.GetImageCount() > before)
            taken[std::size_t(srv)].push_back(srv * 10000 + k);
        }
      }
      ASSERT_TRUE(stream.GetRecordingStopped());
      EXPECT_EQ(stream.GetWriteFailure(), ERROR_FILE_TOO_LARGE);
      EXPECT_FALSE(stream.GetLimitReached());
      EXPECT_EQ(progress.calls, 2);
      EXPECT_GT(stream.GetImageCount(), 250);

      // Nothing more is taken, and nothing is counted as refused: the recording has ended.
      const int position = stream.Layer().Tell();
      const int count = stream.GetImageCount();
      stream.OnImage(0, 0, LargeImageAtUnits(kBaseUnits + k * kStepUnits, 0), 0, 0);
      stream.OnImage(0, 0, AMem<LDspImage>(), 0, 0);
      EXPECT_EQ(stream.Layer().Tell(), position);
      EXPECT_EQ(stream.GetImageCount(), count);
      EXPECT_EQ(stream.GetRefusedImages(), 0);
      ASSERT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
      EXPECT_EQ(stream.GetCompressFailure().IsError(), compressFails)
        << stream.GetCompressFailure().GetErrorText().CStr();
    }

    LQuillonStream reader;
    ASSERT_TRUE(reader.Open(path.c_str())) << reader.GetError().GetErrorText().CStr();
    EXPECT_EQ(reader.Codec().IsActive(), !compressFails);
    if (compressFails) {
      EXPECT_LE(std::int64_t(fs::file_size(path)), LArchiveCrypt::kDataOffset + reader.FileEnd() + 7);
      EXPECT_GT(std::int64_t(fs::file_size(path)), std::int64_t(kFileLimit) - 2048) << "the room left is more than an image";
    }
    ASSERT_EQ(reader.SlotsUsed(), 2);
    for (int slot = 0; slot < 2; ++slot) {
      const int srv = reader.SlotServer(slot);
      const std::vector<int>& names = taken[std::size_t(srv)];
      const LQuillonIndex& list = reader.SlotList(slot);
      ASSERT_EQ(list.GetSize(), int(names.size()) + 1) << "every image taken and the closing image, slot " << slot;
      for (int i = 0; i < int(names.size()); ++i) {
        LDspImage image;
        ASSERT_TRUE(reader.ReadImage(slot, list[i].time, image)) << slot << " " << i;
        EXPECT_TRUE(image.Equals(*LargeImageAtUnits(0, names[std::size_t(i)]))) << slot << " " << i;
      }
    }
  }
}

// 1000 images within one second (100 ticks), delivered from a thread of their own.
void DeliverSecond(LQuillonStream& stream, VirtualClockScope& clock)
{
  std::thread dsp([&] {
    for (int k = 0; k < 1000; ++k) {
      AMem<LDspImage> image;
      ASSERT_TRUE(image.Alloc(1));
      SetWords(*image, Cat({ TimeWord(kBaseUnits + k * 21), Move(k, k) }));
      stream.OnImage(0, 0, image, 0, k + 1 + (k >= 500 ? 1 : 0));
      clock.StepMs(1);
    }
  });
  dsp.join();
}

TEST_F(QuillonRecordTest, ProgressCallsAndConsoleLinesAreRateLimited)
{
  VirtualClockScope clock;
  clock.StepMs(1000); // well past the time base's first ticks
  {
    LQuillonStream stream;
    ASSERT_TRUE(stream.Create(Path("progress.nzq").c_str()));
    stream.SetWriting(false);
    CountingProgress progress(stream);
    stream.SetRecordProgress(&progress, 10);
    testing::internal::CaptureStderr();
    stream.OnParams(0, 0, 0, ParamsWithRate(50));
    DeliverSecond(stream, clock);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_GE(progress.calls, 10);
    EXPECT_LE(progress.calls, 11);
    EXPECT_TRUE(progress.lockHeld);
    EXPECT_EQ(progress.lastSlots, 1);
    EXPECT_GT(progress.lastImages, 880);
    EXPECT_EQ(progress.lastLost, 1);
    EXPECT_GT(progress.lastPosition, 1000 * 4);
    EXPECT_GE(progress.lastTime, kBaseUnits * kUnitUs);
    stream.SetRecordProgress(nullptr, 0);
    EXPECT_TRUE(stream.Close(true));
  }

  // Without an interface: one console line per 34 ticks, and one per parameter record.
  LQuillonStream stream;
  ASSERT_TRUE(stream.Create(Path("console.nzq").c_str()));
  stream.SetWriting(false);
  testing::internal::CaptureStderr();
  stream.OnParams(0, 1, 2, ParamsWithRate(50));
  DeliverSecond(stream, clock);
  const std::string console = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(console.begin(), console.end(), '\r'), 1 + 3) << console;
  EXPECT_NE(console.find("Params Srv: 0, Ch: 1, SubCh: 2   \r"), std::string::npos) << console;
  EXPECT_NE(console.find(" Srv0 Ch0 ICh0, Images: 1 (0), A: 0K, F: 0K \r"), std::string::npos) << console;
  EXPECT_TRUE(stream.Close(true));
}

} // namespace
