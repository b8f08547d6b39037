#include "net/LOBDspDll.h"

#include <gtest/gtest.h>

#include "net/LDspDirectory.h"
#include "net/NetDspComHandler.h"
#include "tests/net/FakeDspCommandPeer.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

// A command client that resolves through a discovery and directory of its own (the discovery's
// broadcasts go nowhere: the process may reach only loopback) and whose DSPs listen on a port
// of the system's choice.
class LOBDspDllTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    m_handler.SetPorts(0, 0);
    m_dll.SetDiscovery(&m_handler, &m_directory);
    ASSERT_TRUE(m_dsp.Open());
    m_dll.SetCommandPort(m_dsp.Port());
  }

  LDspDirectory m_directory;
  NetDspComHandler m_handler { &m_directory };
  FakeDspCommandPeer m_dsp;
  LOBDspDll m_dll;
};

TEST_F(LOBDspDllTest, RequestsTravelInTheDspCharacterSet)
{
  ASSERT_TRUE(m_dll.SelectDsp(kLoopback, 300)) << m_dll.GetErrorText().CStr();
  FakeDspCommandPeer::Answer answer;
  answer.time = -123456;
  answer.result = 42;
  answer.value = 2.5;
  answer.text = "Gr\x81n"; // u-umlaut in the DSP character set
  m_dsp.SetAnswer(answer);

  EXPECT_TRUE(m_dll.SendCommand("L\xF6sche")); // o-umlaut in the Windows character set
  std::int32_t result = 0;
  double value = 0.0;
  EXPECT_TRUE(m_dll.CallFunction("DspInfo", 1, -2, 300, 70000, &result, &value));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(value, 2.5);
  XAString<char> text;
  EXPECT_TRUE(m_dll.CallFunctionText("Script", 0, 0, 0, 7, &text));
  EXPECT_STREQ(text.CStr(), "Gr\xFCn");
  std::int32_t time = 0;
  EXPECT_TRUE(m_dll.QueryTime(&time));
  EXPECT_EQ(time, -123456);

  const std::vector<FakeCommandRequest> requests = m_dsp.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].kind, 1);
  EXPECT_EQ(requests[0].text, "L\x94sche");
  EXPECT_EQ(requests[1].kind, 11);
  EXPECT_EQ(requests[1].text, "DspInfo");
  const int expectedArgs[4] = { 1, -2, 300, 70000 };
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(requests[1].args[i], expectedArgs[i]);
  EXPECT_EQ(requests[2].kind, 13);
  EXPECT_EQ(requests[2].marker, 1);
  EXPECT_EQ(requests[2].args[3], 7);
  EXPECT_EQ(requests[3].kind, 4);
  for (const FakeCommandRequest& r : requests)
    EXPECT_EQ(r.timeout, 300);
  EXPECT_EQ(m_dsp.Handshakes(), 1);
}

TEST_F(LOBDspDllTest, DspErrorIsReportedWithoutRetry)
{
  ASSERT_TRUE(m_dll.SelectDsp(kLoopback, 100));
  FakeDspCommandPeer::Answer answer;
  answer.state = 2;
  answer.code = 17;
  answer.message = "Film fehlt: \x84"; // a-umlaut in the DSP character set
  answer.result = 5;
  m_dsp.SetAnswer(answer);
  std::int32_t result = -1;
  double value = -1.0;
  EXPECT_FALSE(m_dll.CallFunction("Script", 0, 0, 0, 0, &result, &value));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(value, 0.0);
  EXPECT_STREQ(m_dll.GetErrorText().CStr(), "Film fehlt: \xE4");
  EXPECT_EQ(m_dll.Error().Code(), 17);
  EXPECT_EQ(m_dsp.Requests().size(), 1u);
  EXPECT_EQ(m_dsp.Handshakes(), 1);
  // The connection stays in use.
  answer.state = 1; // information counts as success
  m_dsp.SetAnswer(answer);
  EXPECT_TRUE(m_dll.SendCommand("Stop"));
  EXPECT_EQ(m_dsp.Handshakes(), 1);
}

TEST_F(LOBDspDllTest, BrokenConnectionIsRetriedOnceOnAFreshOne)
{
  ASSERT_TRUE(m_dll.SelectDsp(kLoopback, 100));
  m_dsp.DropNext(1);
  EXPECT_TRUE(m_dll.SendCommand("Play 0")) << m_dll.GetErrorText().CStr();
  EXPECT_EQ(m_dsp.Handshakes(), 2);
  EXPECT_EQ(m_dsp.Requests().size(), 2u);

  m_dsp.DropNext(2);
  std::int32_t time = 5;
  EXPECT_FALSE(m_dll.QueryTime(&time));
  EXPECT_EQ(time, 0);
  EXPECT_EQ(m_dsp.Handshakes(), 3);
  EXPECT_EQ(m_dsp.Requests().size(), 4u);
  // The second connection's transport error.
  EXPECT_STREQ(m_dll.GetErrorText().CStr(), "Socket error: Connection shutdown!");
  // The next request starts afresh once more.
  EXPECT_TRUE(m_dll.QueryTime(&time));
  EXPECT_EQ(m_dsp.Handshakes(), 4);
}

TEST_F(LOBDspDllTest, SelectingTheCurrentDspOnlyChangesTheCallTimeout)
{
  ASSERT_TRUE(m_dll.SelectDsp(kLoopback, 100));
  ASSERT_TRUE(m_dll.SelectDsp(kLoopback, 250));
  EXPECT_EQ(m_dsp.Handshakes(), 1);
  EXPECT_EQ(m_dll.Client().CallTimeout(), 250);
  EXPECT_TRUE(m_dll.SendCommand("Stop"));
  ASSERT_EQ(m_dsp.Requests().size(), 1u);
  EXPECT_EQ(m_dsp.Requests()[0].timeout, 250);
}

TEST_F(LOBDspDllTest, HandshakeFailuresAreReported)
{
  struct Case {
    const char* name;
    int version;
    int oldest;
    bool closedCallPort;
    bool closedControlPort;
    std::uint32_t address;
    const char* error;
  };
  const Case cases[] = {
    { "newer DSP", 3, 2, false, false, kLoopback, "Cannot handle incompatible (newer) format!" },
    { "no call port", 1, 1, true, false, kLoopback, "Cannot connect to DSP! (2)" },
    { "nothing listens", 1, 0, false, true, kLoopback, "Cannot connect to DSP!" },
    { "address 0", 1, 0, false, false, 0, "Cannot connect to DSP!" },
  };
  for (const Case& c : cases) {
    FakeDspCommandPeer dsp;
    ASSERT_TRUE(dsp.Open());
    dsp.SetVersion(c.version, c.oldest);
    FakeListener unused; // a port that was free a moment ago
    ASSERT_TRUE(unused.Open(kLoopback, 0));
    const int closedPort = unused.Port();
    unused.Close();
    if (c.closedCallPort)
      dsp.SetCallPort(closedPort);
    LOBDspDll dll;
    dll.SetDiscovery(&m_handler, &m_directory);
    dll.SetCommandPort(c.closedControlPort ? closedPort : dsp.Port());
    EXPECT_FALSE(dll.SelectDsp(c.address, 100)) << c.name;
    EXPECT_STREQ(dll.GetErrorText().CStr(), c.error) << c.name;
  }
  // A request on a connection that never knew its DSP's address is not retried.
  LOBDspDll dll;
  dll.SetDiscovery(&m_handler, &m_directory);
  dll.SelectDsp(0, 100);
  EXPECT_FALSE(dll.SendCommand("Stop"));
  EXPECT_STREQ(dll.GetErrorText().CStr(), "SYSTEM: Current DSP address unknown/invalid");
}

// A connection whose handshake failed after the control connection was made is never used: the
// next request writes nothing onto the old control socket and goes at once, within one new
// handshake, on a fresh connection.
TEST_F(LOBDspDllTest, FailedHandshakeIsReplacedBeforeTheNextRequest)
{
  enum class Fault { NewerVersion, NoCallPort, Stall };
  struct Case {
    const char* name;
    Fault fault;
    const char* error;
  };
  const Case cases[] = {
    { "version refused", Fault::NewerVersion, "Cannot handle incompatible (newer) format!" },
    { "call port refused", Fault::NoCallPort, "Cannot connect to DSP! (2)" },
    { "stalled handshake", Fault::Stall, nullptr },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDspCommandPeer dsp;
    ASSERT_TRUE(dsp.Open());
    FakeListener unused; // a port that was free a moment ago
    ASSERT_TRUE(unused.Open(kLoopback, 0));
    const int closedPort = unused.Port();
    unused.Close();
    switch (c.fault) {
    case Fault::NewerVersion:
      dsp.SetVersion(3, 2);
      break;
    case Fault::NoCallPort:
      dsp.SetCallPort(closedPort);
      break;
    case Fault::Stall:
      dsp.StallNext(1);
      break;
    }
    LOBDspDll dll;
    dll.SetDiscovery(&m_handler, &m_directory);
    dll.SetCommandPort(dsp.Port());
    VirtualClockScope clock;
    bool selected = true;
    TestThread select([&] { selected = dll.SelectDsp(kLoopback, 100); });
    if (c.fault == Fault::Stall) {
      // The DSP has read the client's version header: the client waits for the port until the
      // archive's time-out of 1000 ticks has passed.
      ASSERT_TRUE(WaitUntil([&] { return dsp.Handshakes() == 1; }));
      ASSERT_TRUE(clock.StepUntilDone(select, 1000));
    }
    ASSERT_TRUE(select.Finish());
    EXPECT_FALSE(selected);
    if (c.error) {
      EXPECT_STREQ(dll.GetErrorText().CStr(), c.error);
    }
    dsp.SetVersion(1, 0);
    dsp.SetCallPort(0);
    const int handshakes = dsp.Handshakes();

    // The clock stands still: a request that waited for a reply on the old connection would not
    // come back.
    bool sent = false;
    TestThread request([&] { sent = dll.SendCommand("Stop"); });
    ASSERT_TRUE(request.Finish());
    EXPECT_TRUE(sent) << dll.GetErrorText().CStr();
    EXPECT_EQ(dsp.Handshakes(), handshakes + 1);
    ASSERT_EQ(dsp.Requests().size(), 1u);
    EXPECT_EQ(dsp.Requests()[0].text, "Stop");
    EXPECT_EQ(dsp.StrayControlBytes(), 0);
  }
}

TEST_F(LOBDspDllTest, RequestsWithoutSelectedDsp)
{
  std::int32_t time = 7;
  EXPECT_FALSE(m_dll.QueryTime(&time));
  EXPECT_EQ(time, -1);
  EXPECT_STREQ(m_dll.GetErrorText().CStr(), "No current connection");
  std::int32_t result = 9;
  double value = 9.0;
  EXPECT_FALSE(m_dll.CallFunction("DspInfo", 0, 0, 0, 0, &result, &value));
  EXPECT_EQ(result, 9);
  EXPECT_EQ(value, 9.0);
  XAString<char> text("old");
  EXPECT_FALSE(m_dll.CallFunctionText("DspInfo", 0, 0, 0, 0, &text));
  EXPECT_TRUE(text.IsEmpty());
}

TEST_F(LOBDspDllTest, PoolKeepsTenIdleConnections)
{
  // Twelve DSPs on twelve loopback addresses, all on the command port of the first.
  constexpr int kDsps = 12;
  std::unique_ptr<FakeDspCommandPeer> dsps[kDsps];
  for (int i = 0; i < kDsps; ++i) {
    dsps[i] = std::make_unique<FakeDspCommandPeer>();
    ASSERT_TRUE(dsps[i]->Open(kLoopback + 1 + std::uint32_t(i), i == 0 ? 0 : dsps[0]->Port())) << i;
  }
  LOBDspDll dll;
  dll.SetDiscovery(&m_handler, &m_directory);
  dll.SetCommandPort(dsps[0]->Port());
  for (int i = 0; i < kDsps; ++i)
    ASSERT_TRUE(dll.SelectDsp(kLoopback + 1 + std::uint32_t(i), 100)) << i << dll.GetErrorText().CStr();
  EXPECT_EQ(dll.Client().PoolCount(), 10);
  EXPECT_EQ(dll.Client().Current()->Address(), kLoopback + kDsps);
  EXPECT_TRUE(WaitUntil([&] { return dsps[0]->ClosedByClient() == 1; }));
  for (int i = 1; i < kDsps; ++i)
    EXPECT_EQ(dsps[i]->ClosedByClient(), 0) << i;
  // A pooled DSP comes back without a new handshake.
  ASSERT_TRUE(dll.SelectDsp(kLoopback + 2, 100));
  EXPECT_TRUE(dll.SendCommand("Stop"));
  EXPECT_EQ(dsps[1]->Handshakes(), 1);
  EXPECT_EQ(dsps[1]->Requests().size(), 1u);
  EXPECT_EQ(dll.Client().PoolCount(), 10);
}

TEST_F(LOBDspDllTest, ReplyWaitIsTheCallTimeoutPlus1000Ticks)
{
  VirtualClockScope clock;
  ASSERT_TRUE(m_dll.SelectDsp(kLoopback, 200));
  m_dsp.SilenceNext(1);
  bool ok = false;
  std::int32_t time = 0;
  TestThread caller([&] { ok = m_dll.QueryTime(&time); });
  ASSERT_TRUE(caller.Sleeping());
  clock.StepMs(11990);
  ASSERT_TRUE(caller.Sleeping());
  EXPECT_EQ(m_dsp.Handshakes(), 1);
  clock.StepMs(10);
  ASSERT_TRUE(caller.Finish());
  // The silent connection counted as broken: the request went again on a new one.
  EXPECT_TRUE(ok) << m_dll.GetErrorText().CStr();
  EXPECT_EQ(m_dsp.Handshakes(), 2);
  EXPECT_EQ(m_dsp.Requests().size(), 2u);
}

TEST_F(LOBDspDllTest, ListsAndResolvesDsps)
{
  m_directory.AddOrUpdate("Stage-Left", 0x0A000001, 0);
  m_directory.AddOrUpdate("Front", 0x05060708, 0);
  EXPECT_EQ(m_dll.RefreshDspList(), 2);
  std::uint32_t address = 0;
  XAString<char> name;
  ASSERT_TRUE(m_dll.GetNextDsp(&address, &name));
  EXPECT_EQ(address, 0x0A000001u);
  EXPECT_STREQ(name.CStr(), "Stage-Left");
  ASSERT_TRUE(m_dll.GetNextDsp(&address, &name));
  EXPECT_FALSE(m_dll.GetNextDsp(&address, &name));
  EXPECT_EQ(address, 0u);
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_STREQ(m_dll.GetErrorText().CStr(), "No more dsps in current list!");

  struct Case {
    const char* name;
    std::uint32_t resolved;
  };
  const Case cases[] = {
    { "127.0.0.5", 0x7F000005 },              // dotted, the directory is not asked
    { "Laser (10.0.0.7)", 0x0A000007 },       // the address in parentheses
    { "A (1.2.3.4) (5.6.7.8)", 0x01020304 },  // the first parentheses
    { "stage-LEFT", 0x0A000001 },             // the name, ignoring case
  };
  for (const Case& c : cases)
    EXPECT_EQ(m_dll.ResolveDspAddress(c.name), c.resolved) << c.name;
  // FindDsp takes the last parentheses, and only a DSP the directory lists.
  ASSERT_TRUE(m_dll.FindDsp("A (1.2.3.4) (5.6.7.8)", &address, &name));
  EXPECT_EQ(address, 0x05060708u);
  EXPECT_STREQ(name.CStr(), "Front");
}

TEST_F(LOBDspDllTest, UnknownNamesWaitForTheFirstScanWindow)
{
  VirtualClockScope clock;
  m_directory.AddOrUpdate("A", 0x0A000001, 0);
  m_directory.AddOrUpdate("CF-Tobrin 1", 0x0A000002, 0);
  m_directory.AddOrUpdate("B", 0x0A000003, 0);
  m_directory.AddOrUpdate("CF-Tobrin 2", 0x0A000004, 0);
  std::uint32_t address = 1;
  std::uint64_t waitedUs = 0;
  TestThread resolver([&] {
    const std::uint64_t startUs = clock_now_us();
    address = m_dll.ResolveDspAddress("nobody");
    waitedUs = clock_now_us() - startUs;
  });
  ASSERT_TRUE(clock.StepUntilDone(resolver, 10));
  ASSERT_TRUE(resolver.Finish());
  EXPECT_EQ(address, 0u);
  const std::int64_t ticks = std::int64_t(waitedUs / 10000u);
  EXPECT_GE(ticks, NetDspComHandler::kFirstScanTicks);
  EXPECT_LT(ticks, NetDspComHandler::kFirstScanTicks + 20);

  // Once the window has passed an empty name picks the last "CF-Tobrin" DSP at once.
  XAString<char> name;
  EXPECT_TRUE(m_dll.FindDsp("", &address, &name));
  EXPECT_EQ(address, 0x0A000004u);
  m_directory.Remove(0x0A000002);
  m_directory.Remove(0x0A000004);
  EXPECT_TRUE(m_dll.FindDsp("", &address, &name));
  EXPECT_EQ(address, 0x0A000001u);
  EXPECT_FALSE(m_dll.FindDsp("nobody", &address, &name));
}

} // namespace
