/*
 * Tests a message handler for DSPs from outside: a fake peer sends it raw datagrams on loopback,
 * and the results are read from the handler, the directory it fills and what the peer receives.
 * The handler works on a receiver thread of its own, so a result counts only once that thread is
 * known to be done. For incoming datagrams a marker sent afterwards shows this. For timed queries
 * the virtual clock is stepped and the test waits until the receiver sleeps again.
 */
#include "net/NetDspComHandler.h"

#include <gtest/gtest.h>

#include "system/modules/LSysTask.h"
#include "system/modules/SysTime.h"
#include "tests/net/FakeDspPeer.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

constexpr std::uint32_t kDspAddress = 0xC0A8000A; // announced, never contacted

// A handler on a port of the system's choice whose broadcasts reach a fake DSP on loopback,
// with the virtual clock.
class NetDspComHandlerTest : public ::testing::Test {
protected:
  // The redirect and the ports must be set before Start, as the receiver may broadcast from then
  // on. Waiting for its first sleep lets a test's first clock step find it already waiting.
  void SetUp() override
  {
    net_redirect_broadcast(kLoopback);
    ASSERT_TRUE(m_dsp.Open());
    m_handler.SetPorts(0, m_dsp.Port());
    m_handler.Start(true);
    m_port = m_handler.LocalPort();
    ASSERT_NE(m_port, 0);
    ASSERT_TRUE(WaitUntil([&] { return m_handler.ReceiverThreadId() != 0; }));
    ASSERT_TRUE(ReceiverSlept());
  }
  void TearDown() override
  {
    // Stopped while broadcasts still go to loopback, so that no late query leaves for the real
    // broadcast address.
    m_handler.Stop();
    net_redirect_broadcast(0);
  }

  // True once the receiver sleeps in a wait begun after the last one seen and the last step.
  bool ReceiverSlept()
  {
    return SleptSinceStep(m_handler.ReceiverThreadId(), kNetTestBoundMs, &m_lastSleep);
  }
  // Sends the datagram, then an announcement of a marker DSP, and waits until the marker is
  // listed: the datagram before it has been handled then.
  void SendAndSettle(const std::vector<unsigned char>& datagram)
  {
    ASSERT_TRUE(m_dsp.SendRaw(datagram, m_port));
    // The marker's address is the same in each call, so its old entry may still be listed; only
    // the new info value tells them apart.
    ++m_marker;
    ASSERT_TRUE(m_dsp.SendRaw(FakeDspPeer::Record(NDspComRecordKind::Announce, 0x7F0000FF, "marker", m_marker), m_port));
    ASSERT_TRUE(WaitUntil([&] {
      const HArray<LDspEntry> list = m_directory.GetSnapshot();
      for (int i = 0; i < list.GetSize(); ++i)
        if (list[i].address == 0x7F0000FF && list[i].info == m_marker)
          return true;
      return false;
    }));
  }
  // Counts instead of searching, so that an address listed twice gives 2 and fails a check for 1.
  int CountDsp(std::uint32_t address)
  {
    const HArray<LDspEntry> list = m_directory.GetSnapshot();
    int n = 0;
    for (int i = 0; i < list.GetSize(); ++i)
      n += list[i].address == address ? 1 : 0;
    return n;
  }

  // Members are destroyed in reverse order: the handler goes before the directory it points to,
  // the clock last.
  VirtualClockScope m_clock;
  FakeDspPeer m_dsp;
  LDspDirectory m_directory;
  NetDspComHandler m_handler { &m_directory };
  int m_port { 0 };
  std::uint64_t m_lastSleep { 0 };
  std::int32_t m_marker { 0 };
};

TEST_F(NetDspComHandlerTest, TimecodeDatagramsSetTheTimecode)
{
  EXPECT_EQ(m_handler.GetTimecodeUs(), -1);
  struct Case {
    std::int32_t rate;
    std::int32_t value;
    std::int64_t us;
  };
  // The time is value / rate: 250 at rate 25 is 10 s, 3 at rate 100 is 30000 us. The last case
  // leaves 30000, which the rejected datagrams below must not change.
  const Case cases[] = { { 25, 250, 10000000 }, { 24, 24, 1000000 }, { 1, 1000, 1000000 }, { 25, -1, -1 }, { 100, 3, 30000 } };
  for (const Case& c : cases) {
    SendAndSettle(FakeDspPeer::Timecode(c.rate, c.value));
    EXPECT_EQ(m_handler.GetTimecodeUs(), c.us) << c.rate << " " << c.value;
  }
  // Unknown rate, short, incomplete and newer datagrams change nothing.
  std::vector<unsigned char> unknownRate = FakeDspPeer::Timecode(7, 5);
  std::vector<unsigned char> shortDatagram = FakeDspPeer::Timecode(25, 5);
  shortDatagram.resize(15);
  std::vector<unsigned char> incomplete = FakeDspPeer::Timecode(25, 5);
  incomplete.resize(27);
  std::vector<unsigned char> newer = FakeDspPeer::Timecode(25, 5);
  newer[7] = 2;
  std::vector<unsigned char> shortPayload = FakeDspPeer::Timecode(25, 5);
  shortPayload[15] = 8; // claims 8 payload bytes: too few for a timecode
  std::vector<unsigned char> overlong(300, 0);
  for (const auto* d : { &unknownRate, &shortDatagram, &incomplete, &newer, &shortPayload, &overlong }) {
    SendAndSettle(*d);
    EXPECT_EQ(m_handler.GetTimecodeUs(), 30000);
  }
}

TEST_F(NetDspComHandlerTest, DspRecordsMaintainTheDirectory)
{
  SendAndSettle(FakeDspPeer::Record(NDspComRecordKind::Announce, 0, "query", 1));
  EXPECT_EQ(CountDsp(0), 0);
  SendAndSettle(FakeDspPeer::Record(NDspComRecordKind::Announce, kDspAddress, "DSP-A", 42));
  ASSERT_EQ(CountDsp(kDspAddress), 1);
  const HArray<LDspEntry> list = m_directory.GetSnapshot();
  ASSERT_EQ(list.GetSize(), 2); // the marker was heard first
  EXPECT_STREQ(list[1].name.CStr(), "DSP-A");
  EXPECT_EQ(list[1].info, 42);
  SendAndSettle(FakeDspPeer::Record(NDspComRecordKind::Remove, kDspAddress, "DSP-A", 42));
  EXPECT_EQ(CountDsp(kDspAddress), 0);
  // A query that carries an address lists its sender, as an announcement does.
  SendAndSettle(FakeDspPeer::Record(NDspComRecordKind::QueryFirst, kDspAddress, "DSP-B", 1));
  EXPECT_EQ(CountDsp(kDspAddress), 1);
  SendAndSettle(FakeDspPeer::Record(NDspComRecordKind(9), 0x0A000001, "odd", 1));
  EXPECT_EQ(CountDsp(0x0A000001), 0);
  std::vector<unsigned char> truncated = FakeDspPeer::Record(NDspComRecordKind::Announce, 0x0A000002, "cut", 1);
  truncated[15] = 47; // a record needs 48 payload bytes
  SendAndSettle(truncated);
  EXPECT_EQ(CountDsp(0x0A000002), 0);
  // Nothing is compared here: the marker sent after it must still get listed, so the receiver has
  // to survive a datagram without payload.
  SendAndSettle(FakeDspPeer::Datagram(NDspComType::Reserved, nullptr, 0));
}

TEST_F(NetDspComHandlerTest, QueriesFollowTheScheduleAfterStart)
{
  // Steps of one tick until a query arrives; returns the ticks stepped, -1 when none came.
  auto stepUntilQuery = [&](int maxTicks, std::vector<unsigned char>* query) {
    // Polls before stepping, so a query already there counts as 0 ticks. Without the wait for
    // sleep, a query could arrive after the poll and be counted late; -2 reports that this wait
    // failed.
    for (int ticks = 0; ticks <= maxTicks; ++ticks) {
      *query = m_dsp.Poll();
      if (!query->empty())
        return ticks;
      m_clock.StepMs(10);
      if (!ReceiverSlept())
        return -2;
    }
    return -1;
  };
  std::vector<unsigned char> query;
  // The first query leaves 20 to 29 ticks after the start; before that nothing.
  m_clock.StepMs(190);
  ASSERT_TRUE(ReceiverSlept());
  EXPECT_TRUE(m_dsp.Poll().empty());
  const int first = stepUntilQuery(20, &query);
  // 190 ms are 19 ticks, so first = 1 means tick 20, and 11 is the largest value accepted.
  ASSERT_GE(first, 1);
  EXPECT_LE(19 + first, 30);
  std::vector<int> kinds;
  std::vector<int> gaps;
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(query.size(), std::size_t(kNDspComHeaderBytes + kNDspComDspRecordBytes));
    NDspComHeader header;
    const unsigned char* payload = nullptr;
    int length = 0;
    ASSERT_TRUE(ndspcom_parse_header(query.data(), int(query.size()), &header, &payload, &length));
    EXPECT_EQ(header.type, 2u);
    NDspComDspRecord record;
    ASSERT_TRUE(ndspcom_parse_dsp_record(payload, length, &record));
    EXPECT_EQ(record.address, 0u);
    EXPECT_TRUE(record.name.IsEmpty());
    kinds.push_back(record.kind);
    // The next query is fetched after the current one is checked, so 8 queries give 7 gaps.
    if (i < 7) {
      const int gap = stepUntilQuery(160, &query);
      ASSERT_GE(gap, 0) << i;
      gaps.push_back(gap);
    }
  }
  // Gaps 0 to 3 lie between the five queries of kind 3; gaps 4 to 6 each come before one of kind
  // 2.
  EXPECT_EQ(kinds, (std::vector<int> { 3, 3, 3, 3, 3, 2, 2, 2 }));
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(gaps[std::size_t(i)], 19) << i;
    EXPECT_LE(gaps[std::size_t(i)], 30) << i;
  }
  for (int i = 4; i < 7; ++i) {
    EXPECT_GE(gaps[std::size_t(i)], 99) << i;
    EXPECT_LE(gaps[std::size_t(i)], 150) << i;
  }
  // Then the receiver only listens.
  for (int i = 0; i < 7; ++i) {
    // Seven steps make 350 ticks, more than twice the longest gap accepted, so a ninth query would
    // show.
    m_clock.StepMs(500);
    ASSERT_TRUE(ReceiverSlept());
  }
  EXPECT_TRUE(m_dsp.Poll().empty());
}

TEST_F(NetDspComHandlerTest, FirstScanWindowAndSingleStart)
{
  m_clock.StepMs(400);
  // 400 ms are 40 ticks, so 110 left means a window of 150 ticks. Once it has passed the count
  // stays at 0.
  EXPECT_EQ(m_handler.FirstScanRemaining(), 110);
  m_handler.Start(true); // already started: the same socket and task
  EXPECT_EQ(m_handler.LocalPort(), m_port);
  m_clock.StepMs(1600);
  EXPECT_EQ(m_handler.FirstScanRemaining(), 0);
  m_clock.StepMs(10);
  EXPECT_EQ(m_handler.FirstScanRemaining(), 0);
}

TEST_F(NetDspComHandlerTest, SendBroadcastsFromTheHandlersSocket)
{
  NDspComTimecode timecode;
  timecode.rateCode = 25;
  timecode.value = 99;
  unsigned char payload[kNDspComTimecodeBytes];
  ndspcom_write_timecode(timecode, payload);
  ASSERT_TRUE(m_handler.Send(1, payload, kNDspComTimecodeBytes, true));
  std::vector<unsigned char> got;
  // The clock is not stepped in this test, so no scheduled query arrives ahead of this datagram.
  ASSERT_TRUE(WaitUntil([&] { return !(got = m_dsp.Poll()).empty(); }));
  EXPECT_EQ(got, FakeDspPeer::Timecode(25, 99));
}

TEST_F(NetDspComHandlerTest, StopEndsTheReceiverAndClosesTheDirectory)
{
  SendAndSettle(FakeDspPeer::Record(NDspComRecordKind::Announce, kDspAddress, "DSP-A", 1));
  m_handler.Stop();
  EXPECT_TRUE(m_directory.IsClosed());
  EXPECT_EQ(m_directory.GetSnapshot().GetSize(), 0);
  // IsStarted stays true after Stop, so it does not tell whether the receiver runs; the task
  // lookup does.
  EXPECT_TRUE(m_handler.IsStarted());
  EXPECT_EQ(SysTaskFind(NetDspComHandler::kTaskName) != nullptr, false);
}

} // namespace
