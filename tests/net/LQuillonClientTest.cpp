#include "net/LQuillonClient.h"

#include <gtest/gtest.h>

#include "net/LDspDirectory.h"
#include "showfile/LQuillonClientCallback.h"
#include "net/NetDspComHandler.h"
#include "tests/net/FakeDspPreviewPeer.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

// Records the deliveries; read by the test thread.
class RecordingCallback : public LQuillonClientCallback {
public:
  struct Event {
    char kind { 0 }; // 'C'onnected, 'D'isconnected, 'P'arams, 'I'mage
    std::int32_t server { 0 };
    std::int32_t channel { 0 };
    std::int32_t subCh { 0 };
    std::int32_t frameRate { 0 };
    AMem<LDspImage> image;
    std::int32_t a { 0 };
    std::int32_t b { 0 };
  };
  void OnConnected(std::int32_t server) override { Add(Make('C', server)); }
  void OnDisconnected(std::int32_t server) override { Add(Make('D', server)); }
  void OnParams(std::int32_t server, std::int32_t ch, std::int32_t subCh, const LChannelParams& params) override
  {
    Event e = Make('P', server);
    e.channel = ch;
    e.subCh = subCh;
    e.frameRate = params.frameRate;
    Add(e);
  }
  void OnImage(std::int32_t server, std::int32_t channel, const AMem<LDspImage>& image, std::int32_t a, std::int32_t b) override
  {
    Event e = Make('I', server);
    e.channel = channel;
    e.image = image;
    e.a = a;
    e.b = b;
    Add(e);
  }
  std::vector<Event> Events()
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  int Count(char kind)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const Event& e : m_events)
      n += e.kind == kind ? 1 : 0;
    return n;
  }

private:
  static Event Make(char kind, std::int32_t server)
  {
    Event e;
    e.kind = kind;
    e.server = server;
    return e;
  }
  void Add(const Event& e)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(e);
  }
  std::mutex m_mutex;
  std::vector<Event> m_events;
};

// True once the thread sleeps in a wait that lasts (no newer sleep within kSettleMs of real time).
// Generous, so that a loaded machine that is slow to reschedule the thread does not pass it early.
constexpr DWORD kSettleMs = 150;
bool SettledAsleep(DWORD thread, std::uint64_t* serial)
{
  for (int i = 0; i < 100; ++i) {
    if (!SleptSinceStep(thread, kNetTestBoundMs, serial))
      return false;
    if (!clock_wait_for_sleeper(thread, kSettleMs, *serial, nullptr))
      return true;
  }
  return false;
}

// A preview client whose DSPs listen on the fake's port; names resolve through a discovery and
// directory of its own. Tests of timing run the clock virtually for their body only: a task
// waiting on its socket sees its stop signal once a slice of that wait has passed, so the
// connections are ended on the real clock.
class LQuillonClientTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_handler.SetPorts(0, 0);
    ASSERT_TRUE(m_dsp.Open());
    m_client.SetPort(m_dsp.Port());
    m_client.SetDiscovery(&m_handler, &m_directory);
    m_client.SetCallback(&m_callback);
  }
  void TearDown() override
  {
    m_client.SetCallback(nullptr);
    m_client.RemoveAllServers();
  }
  // Adds the fake DSP and waits for its channel request.
  void Connect(std::int32_t mask)
  {
    ASSERT_TRUE(m_client.AddServer("127.0.0.1", mask));
    ASSERT_TRUE(WaitUntil([&] { return m_callback.Count('C') == 1 && m_dsp.Requests().size() == 1; }));
  }
  DWORD TaskThread() { return m_client.Server(0)->TaskThreadId(); }

  LDspDirectory m_directory;
  NetDspComHandler m_handler { &m_directory };
  FakeDspPreviewPeer m_dsp;
  RecordingCallback m_callback;
  LQuillonClient m_client;
};

TEST_F(LQuillonClientTest, DeliversParamsImagesAndSnapshots)
{
  Connect(0x5);
  const FakeChannelRequest request = m_dsp.Requests()[0];
  EXPECT_EQ(request.version, 0);
  EXPECT_EQ(request.oldest, 0);
  EXPECT_EQ(request.mask, 0x5u);
  EXPECT_EQ(request.values, std::vector<std::int32_t>({ -1, -1 }));
  EXPECT_EQ(request.trailer, 0);
  XAString<char> text;
  EXPECT_TRUE(m_client.WaitConnected(0, &text));
  EXPECT_TRUE(text.IsEmpty());

  const AMem<LChannelStateList> before = m_client.GetChannelParams();
  ASSERT_TRUE(before);
  EXPECT_EQ(before->GetSize(), 0);
  LChannelParams params;
  params.frameRate = 50;
  m_dsp.Send(FakeDspPreviewPeer::Params(1, 2, params));
  m_dsp.Send(FakeDspPreviewPeer::Image(2, 7, 9, { 0x00112233, 0x00ABCDEF, 0x00FFFFFF }));
  m_dsp.Send(FakeDspPreviewPeer::NoImage(0, 1, 0));
  ASSERT_TRUE(WaitUntil([&] { return m_callback.Count('I') == 2; }));
  EXPECT_TRUE(m_client.GetChannelParams() == before); // no change notice yet
  m_dsp.Send(FakeDspPreviewPeer::ChangeNotice());
  ASSERT_TRUE(WaitUntil([&] { return !(m_client.GetChannelParams() == before); }));

  const std::vector<RecordingCallback::Event> events = m_callback.Events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[1].kind, 'P');
  EXPECT_EQ(events[1].server, 0);
  EXPECT_EQ(events[1].channel, 1);
  EXPECT_EQ(events[1].subCh, 2);
  EXPECT_EQ(events[1].frameRate, 50);
  const RecordingCallback::Event& image = events[2];
  ASSERT_TRUE(image.image);
  EXPECT_EQ(image.channel, 2);
  EXPECT_EQ(image.a, 7);
  EXPECT_EQ(image.b, 9);
  ASSERT_EQ(image.image->Count(), 3);
  EXPECT_EQ(image.image->Words()[1], 0x00ABCDEFu);
  EXPECT_FALSE(events[3].image);

  const AMem<LChannelStateList> snapshot = m_client.GetChannelParams();
  ASSERT_EQ(snapshot->GetSize(), 3);
  EXPECT_TRUE((*snapshot)[2].image == image.image); // the block read is the block kept
  EXPECT_FALSE((*snapshot)[0].image);
  EXPECT_FALSE((*snapshot)[1].image);
  ASSERT_TRUE((*snapshot)[0].params);
  EXPECT_EQ((*snapshot)[0].params->Get(1, 2).frameRate, 50);
  EXPECT_EQ((*snapshot)[0].params->Get(0, 0).frameRate, LChannelParams::kDefaultFrameRate);
  for (int i = 1; i < 3; ++i)
    EXPECT_TRUE((*snapshot)[i].params == (*snapshot)[0].params);
  EXPECT_TRUE(m_client.GetChannelParams() == snapshot);

  EXPECT_EQ(m_client.GetReceivedBytes(false), 12);
  EXPECT_EQ(m_client.GetReceivedBytes(false), 12);
  EXPECT_EQ(m_client.GetReceivedBytes(true), 12);
  EXPECT_EQ(m_client.GetReceivedBytes(false), 0);
}

TEST_F(LQuillonClientTest, OversizedImageKeepsItsFirstWordsAndStaysInStep)
{
  Connect(-1);
  EXPECT_EQ(m_dsp.Requests()[0].values.size(), 32u);
  std::vector<std::uint32_t> words(LDspImage::kMaxWords + 100);
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = std::uint32_t(i);
  m_dsp.Send(FakeDspPreviewPeer::Image(0, 1, 2, words));
  m_dsp.Send(FakeDspPreviewPeer::NoImage(3, 4, 5));
  ASSERT_TRUE(WaitUntil([&] { return m_callback.Count('I') == 2; }));
  const std::vector<RecordingCallback::Event> events = m_callback.Events();
  ASSERT_TRUE(events[1].image);
  ASSERT_EQ(events[1].image->Count(), LDspImage::kMaxWords);
  EXPECT_EQ(events[1].image->Words()[LDspImage::kMaxWords - 1], std::uint32_t(LDspImage::kMaxWords - 1));
  EXPECT_EQ(events[2].channel, 3);
  EXPECT_EQ(events[2].a, 4);
  EXPECT_EQ(events[2].b, 5);
  EXPECT_EQ(m_client.GetReceivedBytes(false), 4 * LDspImage::kMaxWords);
}

// A word count of -1 is an empty array: the image has no words and the stream stays in step,
// so nothing that follows is lost to a reconnect.
TEST_F(LQuillonClientTest, NegativeWordCountGivesAnEmptyImageAndTheStreamGoesOn)
{
  Connect(0x3);
  m_dsp.Send(FakeDspPreviewPeer::Image(0, 1, 1, { 0x00010203, 0x00040506 }));
  m_dsp.Send(FakeDspPreviewPeer::Image(1, 2, 2, {}, -1));
  m_dsp.Send(FakeDspPreviewPeer::Image(0, 3, 3, { 0x00070809 }));
  ASSERT_TRUE(WaitUntil([&] { return m_callback.Count('I') == 3; }));
  const std::vector<RecordingCallback::Event> events = m_callback.Events();
  ASSERT_EQ(events.size(), 4u);
  ASSERT_TRUE(events[1].image);
  EXPECT_EQ(events[1].image->Count(), 2);
  ASSERT_TRUE(events[2].image);
  EXPECT_EQ(events[2].channel, 1);
  EXPECT_EQ(events[2].a, 2);
  EXPECT_EQ(events[2].image->Count(), 0);
  ASSERT_TRUE(events[3].image);
  EXPECT_EQ(events[3].a, 3);
  ASSERT_EQ(events[3].image->Count(), 1);
  EXPECT_EQ(events[3].image->Words()[0], 0x00070809u);
  EXPECT_EQ(m_callback.Count('D'), 0);
  EXPECT_EQ(m_dsp.Handshakes(), 1);
  EXPECT_EQ(m_client.GetReceivedBytes(false), 12);
}

TEST_F(LQuillonClientTest, BrokenStreamsAreReportedAndReconnectedAfter500Ticks)
{
  Connect(0x1);
  VirtualClockScope clock;
  struct Case {
    const char* name;
    std::vector<unsigned char> message;
  };
  const Case cases[] = {
    { "unknown command", FakeWriter().Count(99).Bytes() },
    { "negative image channel", FakeDspPreviewPeer::NoImage(-1, 0, 0) },
    { "image channel far beyond the mask", FakeDspPreviewPeer::NoImage(1000000, 0, 0) },
  };
  std::uint64_t serial = 0;
  int round = 1;
  for (const Case& c : cases) {
    m_dsp.Send(c.message);
    ASSERT_TRUE(WaitUntil([&] { return m_callback.Count('D') == round; })) << c.name;
    ASSERT_TRUE(SettledAsleep(TaskThread(), &serial)) << c.name;
    XAString<char> text;
    EXPECT_TRUE(m_client.GetError(&text)) << c.name;
    EXPECT_STREQ(text.CStr(), "Connection to \"127.0.0.1\" failed!") << c.name;
    clock.StepMs(4990);
    ASSERT_TRUE(SettledAsleep(TaskThread(), &serial)) << c.name;
    EXPECT_EQ(m_dsp.Handshakes(), round) << c.name;
    clock.StepMs(10);
    ++round;
    ASSERT_TRUE(WaitUntil([&] { return m_callback.Count('C') == round && int(m_dsp.Requests().size()) == round; }))
      << c.name;
    EXPECT_FALSE(m_client.GetError(&text)) << c.name;
  }
}

TEST_F(LQuillonClientTest, OneKeepAlivePer1500TicksOfSilence)
{
  Connect(0x1);
  VirtualClockScope clock;
  std::uint64_t serial = 0;
  ASSERT_TRUE(SettledAsleep(TaskThread(), &serial));
  clock.StepMs(14990);
  ASSERT_TRUE(SettledAsleep(TaskThread(), &serial));
  clock.StepMs(10);
  ASSERT_TRUE(WaitUntil([&] { return m_dsp.KeepAlives() == 1; }));
  ASSERT_TRUE(SettledAsleep(TaskThread(), &serial));
  // Data from the DSP restarts the silence.
  clock.StepMs(10000);
  ASSERT_TRUE(SettledAsleep(TaskThread(), &serial));
  m_dsp.Send(FakeDspPreviewPeer::ChangeNotice());
  ASSERT_TRUE(SettledAsleep(TaskThread(), &serial)); // woke for the notice, waits again
  clock.StepMs(10000);
  ASSERT_TRUE(SettledAsleep(TaskThread(), &serial));
  EXPECT_EQ(m_dsp.KeepAlives(), 1);
  clock.StepMs(5000);
  ASSERT_TRUE(WaitUntil([&] { return m_dsp.KeepAlives() == 2; }));
}

// A recording starts by giving the client its callback and asking for fresh connections. An
// image the old connection is still reading then belongs to what is being left: it reaches
// neither callback (else the recording would begin with it and the images lost while the
// connection is made again would leave a gap behind it). The image arrives in two halves; the
// client is pointed elsewhere while its task waits for the second.
TEST_F(LQuillonClientTest, AnImageStillArrivingOnAConnectionBeingLeftReachesNoCallback)
{
  Connect(0x1);
  RecordingCallback fresh;
  {
    VirtualClockScope clock;
    std::uint64_t serial = 0;
    ASSERT_TRUE(SettledAsleep(TaskThread(), &serial));
    const std::vector<unsigned char> image =
      FakeDspPreviewPeer::Image(0, 7, 8, std::vector<std::uint32_t>(64, 0x00123456));
    const auto half = image.begin() + std::ptrdiff_t(image.size() / 2);
    m_dsp.Send(std::vector<unsigned char>(image.begin(), half));
    ASSERT_TRUE(WaitUntil([&] { return m_dsp.Sent(); }));
    ASSERT_TRUE(SettledAsleep(TaskThread(), &serial)); // woke for the first half, waits for the second
    ASSERT_TRUE(m_client.AddServer("127.0.0.1", 0x3));
    m_client.SetCallback(&fresh);
    m_dsp.Send(std::vector<unsigned char>(half, image.end()));
  }
  ASSERT_TRUE(WaitUntil([&] { return fresh.Count('C') == 1; })); // connected afresh
  EXPECT_EQ(fresh.Count('I'), 0);
  EXPECT_EQ(m_callback.Count('I'), 0);
  // The fake DSP takes the new connection's request on its own thread, maybe after the client
  // has told of the connection.
  EXPECT_TRUE(WaitUntil([&] { return m_dsp.Requests().size() == 2; }));
  EXPECT_EQ(m_dsp.Requests().back().mask, 0x3u);
  m_client.SetCallback(&m_callback);
}

TEST_F(LQuillonClientTest, ServersAreKeyedByNameAndNumberedFromZero)
{
  XAString<char> text("x");
  EXPECT_TRUE(m_client.WaitConnected(100, &text));
  EXPECT_TRUE(text.IsEmpty());
  const AMem<LChannelStateList> empty = m_client.GetChannelParams();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetSize(), 0);
  EXPECT_TRUE(m_client.GetChannelParams() == empty);

  Connect(0x1);
  // The same DSP in other letter case only changes the mask: the stream starts again with it.
  ASSERT_TRUE(m_client.AddServer("127.0.0.1", 0x6));
  EXPECT_EQ(m_client.ServerCount(), 1);
  ASSERT_TRUE(WaitUntil([&] { return m_dsp.Requests().size() == 2; }));
  EXPECT_EQ(m_dsp.Requests()[1].mask, 0x6u);
  ASSERT_TRUE(m_client.AddServer("Stage", 1));
  ASSERT_TRUE(m_client.AddServer("STAGE", 1));
  ASSERT_TRUE(m_client.AddServer("Front", 1));
  ASSERT_EQ(m_client.ServerCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(m_client.Server(i)->Server(), i);
  ASSERT_TRUE(m_client.AddServer("Back", 1));
  EXPECT_EQ(m_client.Server(3)->Server(), 3);
  m_client.RemoveAllServers();
  EXPECT_EQ(m_client.ServerCount(), 0);
  ASSERT_TRUE(m_client.AddServer("Back", 1));
  EXPECT_EQ(m_client.Server(0)->Server(), 0);
}

// Long enough that the steps a waiter used to be given all pass while it waits for the lock, and
// short enough that both rounds end well within the first scan window (150 ticks): a name still
// looked up after it is said not to be found, and the waiter then sees that instead.
constexpr std::uint64_t kLockHeldMs = 60;

TEST_F(LQuillonClientTest, WaitConnectedReportsFailuresAndTimeouts)
{
  bool connected = true;
  XAString<char> text;
  XAString<char> name;
  {
    // A DSP name not heard yet is still being looked up for the first scan window. On a busy
    // machine the waiter may sleep for SysLock, held by another thread, while the clock moves
    // on: its time-out counts from when it has the lock and reads the clock.
    VirtualClockScope clock;
    ASSERT_TRUE(m_client.AddServer("Pending", 1));
    for (const bool lockHeld : { false, true }) {
      SCOPED_TRACE(lockHeld ? "SysLock held for a while" : "SysLock free");
      std::atomic<bool> holding { false };
      TestThread holder([&] {
        if (!lockHeld)
          return;
        SysLock.Lock();
        holding = true;
        const std::uint64_t until = clock_now_us() + kLockHeldMs * 1000u;
        while (!clock_wait_until_us(until)) {
        }
        SysLock.Unlock();
      });
      ASSERT_TRUE(WaitUntil([&] { return holding.load() == lockHeld; }));
      TestThread waiter([&] { connected = m_client.WaitConnected(5, &text, &name); });
      ASSERT_TRUE(clock.StepUntilDone(waiter, 10));
      ASSERT_TRUE(holder.Finish());
      EXPECT_FALSE(connected);
      EXPECT_STREQ(text.CStr(), "Connecting...");
      EXPECT_STREQ(name.CStr(), "Pending");
    }
  }
  m_client.RemoveAllServers();

  // Nothing listens on another loopback address: the failure is stored and returned at once.
  ASSERT_TRUE(m_client.AddServer("127.0.0.3", 1));
  ASSERT_TRUE(WaitUntil([&] { return m_client.GetError(&text); }));
  EXPECT_FALSE(m_client.WaitConnected(1000, &text, &name));
  EXPECT_STREQ(text.CStr(), "Cannot connect to \"127.0.0.3\"!");
  EXPECT_STREQ(name.CStr(), "127.0.0.3");
  // The end of the connection clears its error.
  m_client.RemoveAllServers();
  EXPECT_FALSE(m_client.GetError(&text));
}

TEST(LChannelStateListTest, TablesAreSharedAndCopiedOnWrite)
{
  LChannelStateList list;
  EXPECT_FALSE(list.Reserve(-1));
  EXPECT_FALSE(list.Reserve(LChannelStateList::kMaxImageChannels));
  AMem<LDspImage> image;
  ASSERT_TRUE(image.Alloc(1));
  ASSERT_TRUE(list.SetImage(5, image));
  ASSERT_EQ(list.GetSize(), 6);
  for (int i = 0; i < 5; ++i)
    EXPECT_FALSE(list[i].image) << i;
  EXPECT_TRUE(list[5].image == image);
  EXPECT_FALSE(list[0].params);

  LChannelParams params;
  params.frameRate = 60;
  ASSERT_TRUE(list.SetParams(3, 15, params));
  const AMem<LChannelParamsTable> first = list[0].params;
  ASSERT_TRUE(first);
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(list[i].params == first) << i;
  // Outside 4 x 16 nothing changes, but the list still gets a new table.
  params.frameRate = 70;
  ASSERT_TRUE(list.SetParams(4, 0, params));
  ASSERT_TRUE(list.SetParams(0, 16, params));
  EXPECT_FALSE(list[0].params == first);
  EXPECT_EQ(list[0].params->Get(3, 15).frameRate, 60);
  EXPECT_EQ(list[0].params->Get(0, 0).frameRate, LChannelParams::kDefaultFrameRate);
  // A table once shared is never changed.
  params.frameRate = 80;
  ASSERT_TRUE(list.SetParams(3, 15, params));
  EXPECT_EQ(first->Get(3, 15).frameRate, 60);
  EXPECT_EQ(list[5].params->Get(3, 15).frameRate, 80);
  list.Clear();
  EXPECT_EQ(list.GetSize(), 0);
}

} // namespace
