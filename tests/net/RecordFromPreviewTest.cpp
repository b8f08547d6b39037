// A recording end to end: two fake DSPs on loopback send parameters and images over the preview
// stream, the preview client delivers them to a show stream on its "PreviewCli" tasks, the
// stream is closed as the recording flow closes it (callback back to none, finalisation, the
// default compression pass), and the file is opened again and read by time.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "net/LDspDirectory.h"
#include "net/LQuillonClient.h"
#include "net/NetDspComHandler.h"
#include "showfile/LQuillonStream.h"
#include "tests/net/FakeDspPreviewPeer.h"
#include "tests/platform/base/ThreadTestSupport.h"
#include "tests/showfile/ShowfileTestUtil.h"

namespace {

namespace fs = std::filesystem;

// Taken before a test points TMP into a folder of its own.
const fs::path g_tempBase = fs::temp_directory_path();

// Image times are whole milliseconds (the compressed index keeps milliseconds) and whole units
// of 48 us (the unit of the DSP's time words): steps of 42 ms from 20.004 s, the second DSP 6 ms
// behind the first.
constexpr std::int64_t kUnitUs = 48;
std::int64_t ImageTime(int srv, int k) { return 20004000 + k * 42000 + srv * 6000; }

// The words of image k of a DSP's image channel: two points apart from each other and from the
// origin where the beam starts (the codec would fold a move that stays put into a hold). DSP 0 draws on Ch 1 SubCh 2, DSP 1 on Ch 0 SubCh 5, so that the
// compression pass keeps those parameter records.
std::vector<std::uint32_t> ImageWordsAt(int srv, int channel, int k, std::int64_t timeUs)
{
  using namespace showtest;
  return Cat({ TimeWord(timeUs / kUnitUs), Header(0x0F0000, srv == 0 ? 1 : 0, srv == 0 ? 2 : 5),
               MoveColour(srv * 1000 + channel * 100 + k, k * 10 + 1, 0x405060u, 3, false), Move(-1 - k, srv) });
}
std::vector<std::uint32_t> ImageWords(int srv, int channel, int k)
{
  return ImageWordsAt(srv, channel, k, ImageTime(srv, k));
}

LDspImage MakeImage(int srv, int channel, int k)
{
  LDspImage image;
  showtest::SetWords(image, ImageWords(srv, channel, k));
  return image;
}

LChannelParams ParamsWithRate(int rate)
{
  LChannelParams params;
  params.frameRate = rate;
  return params;
}

// Watches the recording: where and under which lock the progress calls come.
class WatchingProgress : public LQuillonRecordProgressInterface {
public:
  explicit WatchingProgress(LQuillonStream& stream) : m_stream(stream) {}
  bool OnCompressProgress(const char*, float) override
  {
    ++compressCalls;
    return true;
  }
  void OnRecordProgress(std::int64_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
  {
    ++recordCalls;
    if (!m_stream.Lock().IsOwnedByCurrentThread())
      lockMissing = true;
    if (std::this_thread::get_id() == testThread)
      onTestThread = true;
  }

  std::thread::id testThread { std::this_thread::get_id() };
  std::atomic<int> recordCalls { 0 };
  std::atomic<int> compressCalls { 0 };
  std::atomic<bool> lockMissing { false };
  std::atomic<bool> onTestThread { false };

private:
  LQuillonStream& m_stream;
};

// Whatever happens in a test, the connections end (on the real clock) before the stream they
// deliver to and its progress watcher, declared before this.
struct EndConnections {
  LQuillonClient& client;
  ~EndConnections()
  {
    client.SetCallback(nullptr);
    client.RemoveAllServers();
  }
};

class RecordFromPreviewTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = g_tempBase / (std::string("nzq_rec_preview_") + info->name() + "_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
    fs::create_directories(m_dir / "tmp");
    setenv("TMP", (m_dir / "tmp").c_str(), 1);
    m_handler.SetPorts(0, 0);
    m_client.SetDiscovery(&m_handler, &m_directory);
  }
  void TearDown() override
  {
    m_client.SetCallback(nullptr);
    m_client.RemoveAllServers();
    fs::remove_all(m_dir);
  }

  // As the recording flow does: the stream becomes the callee, then the two DSPs connect with
  // the image channels of their masks and ask for them.
  void Connect(LQuillonStream& stream, FakeDspPreviewPeer& dsp0, int channels0, FakeDspPreviewPeer& dsp1, int channels1)
  {
    m_client.SetCallback(&stream);
    m_client.SetPort(dsp0.Port());
    ASSERT_TRUE(m_client.AddServer("127.0.0.1", channels0));
    m_client.SetPort(dsp1.Port());
    ASSERT_TRUE(m_client.AddServer("127.0.0.2", channels1));
    XAString<char> text;
    ASSERT_TRUE(m_client.WaitConnected(1000, &text)) << text.CStr();
    ASSERT_TRUE(WaitUntil([&] { return dsp0.Requests().size() == 1 && dsp1.Requests().size() == 1; }));
  }

  fs::path m_dir;
  LDspDirectory m_directory;
  NetDspComHandler m_handler { &m_directory };
  LQuillonClient m_client;
};

constexpr int kImages = 10;

TEST_F(RecordFromPreviewTest, TwoDspsIntoAShowFile)
{
  FakeDspPreviewPeer dsp0;
  FakeDspPreviewPeer dsp1;
  ASSERT_TRUE(dsp0.Open(kLoopback));
  ASSERT_TRUE(dsp1.Open(kLoopback + 1));

  const std::string path = (m_dir / "show.nzq").string();
  LQuillonStream stream;
  WatchingProgress progress(stream);
  EndConnections endConnections { m_client };
  ASSERT_TRUE(stream.Create(path.c_str()));
  stream.SetRecordProgress(&progress, 0);
  ASSERT_NO_FATAL_FAILURE(Connect(stream, dsp0, 0x9, dsp1, 0x2)); // image channels 0 and 3; 1

  // The record clock runs on the process clock: virtual while the DSPs deliver, so that the
  // "no image" deliveries come a known 100 ms after the images (the compressed index keeps
  // milliseconds only; an empty image within the millisecond of the last image would hide it).
  std::optional<VirtualClockScope> clock;
  clock.emplace();
  dsp0.Send(FakeDspPreviewPeer::Params(1, 2, ParamsWithRate(45)));
  dsp1.Send(FakeDspPreviewPeer::Params(0, 5, ParamsWithRate(55)));
  for (int k = 0; k < kImages; ++k) {
    // DSP 0 skips number 5 on image channel 0; DSP 1 skips 4 and 5 on image channel 1.
    dsp0.Send(FakeDspPreviewPeer::Image(0, k, k + 1 + (k >= 4 ? 1 : 0), ImageWords(0, 0, k)));
    if (k < kImages / 2)
      dsp0.Send(FakeDspPreviewPeer::Image(3, k, 0, ImageWords(0, 3, k)));
    dsp1.Send(FakeDspPreviewPeer::Image(1, k, k + 1 + (k >= 3 ? 2 : 0), ImageWords(1, 1, k)));
  }
  const int images = kImages + kImages / 2 + kImages;
  ASSERT_TRUE(WaitUntil([&] { return stream.GetImageCount() == images; })) << stream.GetImageCount();
  clock->StepMs(100);
  dsp0.Send(FakeDspPreviewPeer::NoImage(0, 0, 0));
  dsp1.Send(FakeDspPreviewPeer::NoImage(1, 0, 0));
  // Every "no image" of a channel that had images counts too.
  ASSERT_TRUE(WaitUntil([&] { return stream.GetImageCount() == images + 2; })) << stream.GetImageCount();
  clock.reset();
  EXPECT_EQ(stream.LostImages(), 1 + 2);
  EXPECT_EQ(stream.SlotsUsed(), 3);
  EXPECT_GT(progress.recordCalls.load(), 0);
  EXPECT_FALSE(progress.lockMissing.load());
  EXPECT_FALSE(progress.onTestThread.load());

  // The end of the recording: deliveries stop, the stream finalises and compresses the file.
  m_client.SetCallback(nullptr);
  ASSERT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
  EXPECT_GT(progress.compressCalls.load(), 0);
  EXPECT_TRUE(fs::is_empty(m_dir / "tmp"));
  m_client.RemoveAllServers();

  LQuillonStream reader;
  ASSERT_TRUE(reader.Open(path.c_str())) << reader.GetError().GetErrorText().CStr();
  EXPECT_TRUE(reader.Codec().IsActive());
  EXPECT_EQ(reader.IndexPosition(), reader.EndOfHeaders()); // the index leads the data
  EXPECT_EQ(reader.StartTime(), ImageTime(0, 0));
  ASSERT_EQ(reader.SlotsUsed(), 3);

  struct Pair {
    int srv;
    int channel;
    int images;
  };
  const Pair pairs[] = { { 0, 0, kImages }, { 0, 3, kImages / 2 }, { 1, 1, kImages } };
  bool found[3] {};
  for (int slot = 0; slot < 3; ++slot) {
    LDspImage image;
    const int srv = reader.SlotServer(slot);
    ASSERT_TRUE(reader.ReadImage(slot, ImageTime(srv, 0), image)) << slot;
    int which = -1;
    for (int i = 0; i < 3; ++i)
      if (pairs[i].srv == srv && image.Equals(MakeImage(srv, pairs[i].channel, 0)))
        which = i;
    ASSERT_GE(which, 0) << "slot " << slot << " of server " << srv << " holds an unknown image";
    found[which] = true;
    const Pair& pair = pairs[which];
    EXPECT_FALSE(reader.ReadImage(slot, ImageTime(srv, 0) - 1000, image)) << slot;
    for (int k = 0; k < pair.images; ++k) {
      ASSERT_TRUE(reader.ReadImage(slot, ImageTime(srv, k), image)) << slot << " " << k;
      EXPECT_TRUE(image.Equals(MakeImage(srv, pair.channel, k))) << slot << " " << k;
    }
    // Closed by an empty image: the delivered one (channels 0 and 1) or the closing image.
    ASSERT_TRUE(reader.ReadImage(slot, ImageTime(srv, pair.images) + 10000000, image)) << slot;
    EXPECT_EQ(image.Count(), 0) << slot;
  }
  EXPECT_TRUE(found[0] && found[1] && found[2]);

  // The parameter records each DSP drew with.
  ASSERT_TRUE(reader.ParamsTable(0));
  ASSERT_TRUE(reader.PresenceTable(0));
  EXPECT_TRUE(reader.PresenceTable(0)[1 * 16 + 2]);
  EXPECT_EQ(reader.ParamsTable(0)->Get(1, 2).frameRate, 45);
  ASSERT_TRUE(reader.ParamsTable(1));
  ASSERT_TRUE(reader.PresenceTable(1));
  EXPECT_TRUE(reader.PresenceTable(1)[0 * 16 + 5]);
  EXPECT_EQ(reader.ParamsTable(1)->Get(0, 5).frameRate, 55);
}

// Two DSPs send an image every 42 ms as their shows run, DSP 1's clock 10 s behind DSP 0's;
// halfway DSP 1 restarts its show (its clock begins again at 1 s). Read back after the closing
// compression pass, the images that arrived together play together: each of DSP 1's images
// within one send interval of DSP 0's, before and after the restart, in one slot per DSP.
TEST_F(RecordFromPreviewTest, DspsWhoseClocksDifferAreRecordedInStep)
{
  constexpr int kRounds = 40;
  constexpr int kRestart = 20;
  constexpr std::int64_t kSendUs = 42000;
  constexpr std::int64_t kBehindUs = 9996000; // whole units of the time words and whole milliseconds
  constexpr std::int64_t kRestartUs = 1002000;
  auto timeOf = [&](int srv, int k) {
    if (srv == 0)
      return ImageTime(0, k);
    return k < kRestart ? ImageTime(0, k) - kBehindUs : kRestartUs + (k - kRestart) * kSendUs;
  };

  FakeDspPreviewPeer dsp0;
  FakeDspPreviewPeer dsp1;
  ASSERT_TRUE(dsp0.Open(kLoopback));
  ASSERT_TRUE(dsp1.Open(kLoopback + 1));
  const std::string path = (m_dir / "step.nzq").string();
  LQuillonStream stream;
  WatchingProgress progress(stream); // instead of console lines
  EndConnections endConnections { m_client };
  ASSERT_TRUE(stream.Create(path.c_str()));
  stream.SetRecordProgress(&progress, 10);
  ASSERT_NO_FATAL_FAILURE(Connect(stream, dsp0, 0x1, dsp1, 0x1));

  // Each image arrives before the clock moves on: the virtual clock says when it came.
  {
    VirtualClockScope clock;
    FakeDspPreviewPeer* dsps[2] = { &dsp0, &dsp1 };
    int images = 0;
    for (int k = 0; k < kRounds; ++k) {
      clock.StepMs(kSendUs / 1000);
      for (int srv = 0; srv < 2; ++srv) {
        dsps[srv]->Send(FakeDspPreviewPeer::Image(0, k, k + 1, ImageWordsAt(srv, 0, k, timeOf(srv, k))));
        ++images;
        ASSERT_TRUE(WaitUntil([&] { return stream.GetImageCount() == images; })) << k << " " << srv;
      }
    }
  }
  m_client.SetCallback(nullptr);
  ASSERT_TRUE(stream.Close(false)) << stream.GetError().GetErrorText().CStr();
  m_client.RemoveAllServers();

  LQuillonStream reader;
  ASSERT_TRUE(reader.Open(path.c_str())) << reader.GetError().GetErrorText().CStr();
  ASSERT_EQ(reader.SlotsUsed(), 2);
  std::vector<std::int64_t> played[2] { std::vector<std::int64_t>(kRounds, -1), std::vector<std::int64_t>(kRounds, -1) };
  for (int slot = 0; slot < 2; ++slot) {
    const int srv = reader.SlotServer(slot);
    ASSERT_TRUE(srv == 0 || srv == 1) << slot;
    const LQuillonIndex& list = reader.SlotList(slot);
    for (int i = 0; i < list.GetSize(); ++i) {
      LDspImage image;
      ASSERT_TRUE(reader.ReadImage(slot, list[i].time, image)) << slot << " " << i;
      for (int k = 0; k < kRounds; ++k) {
        LDspImage sent;
        showtest::SetWords(sent, ImageWordsAt(srv, 0, k, 0));
        if (image.Count() > 0 && image.Equals(sent))
          played[srv][std::size_t(k)] = list[i].time;
      }
    }
  }
  for (int k = 0; k < kRounds; ++k) {
    ASSERT_GE(played[0][std::size_t(k)], 0) << "DSP 0's image " << k << " is missing";
    ASSERT_GE(played[1][std::size_t(k)], 0) << "DSP 1's image " << k << " is missing";
    EXPECT_EQ(played[0][std::size_t(k)], timeOf(0, k)) << k;
    EXPECT_LT(std::abs(played[1][std::size_t(k)] - played[0][std::size_t(k)]), kSendUs) << k;
  }
}

} // namespace
