/*
 * Exercises sending timecode as UDP broadcasts, following it from the network, and the
 * process-wide switches behind the menu commands. The fixture redirects broadcasts to a loopback
 * listener, and Drain turns the waiting datagrams back into values, so a test sees exactly what
 * went out since the last Drain. Sending and following share one state in which starting either
 * ends the other. The value -1 means stopped, and the last value sent decides whether a stop has
 * to be announced.
 */
#include "net/LNetTimecode.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/LDspDirectory.h"
#include "net/NetDspComHandler.h"
#include "tests/net/NetTestSupport.h"

namespace {

// Reads a big-endian word: bytes 00 00 00 0C give 12. Each byte is widened before its shift, as
// shifting a promoted int by 24 could reach the sign bit.
std::uint32_t Be32(const std::uint8_t* p)
{
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// Broadcasts arrive at a loopback socket that stands in for the network.
class LNetTimecodeTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    net_redirect_broadcast(kLoopback);
    ASSERT_TRUE(MakeUdp(m_listener, &m_port));
    m_timecode.SetPort(m_port);
  }
  void TearDown() override
  {
    // The handler may have been started by StartSync, so it is stopped while broadcasts still go
    // to loopback.
    m_handler.Stop();
    net_redirect_broadcast(0);
  }

  // The values of every timecode datagram waiting, after checking each byte for byte.
  std::vector<std::int32_t> Drain()
  {
    std::vector<std::int32_t> values;
    for (int guard = 0; guard < 100; ++guard) {
      std::uint8_t buffer[512];
      const int n = m_listener.Receive(buffer, 1, int(sizeof buffer), 0, 0);
      if (n <= 0)
        break;
      // Seven words of 4 bytes: a 16-byte header and the 12 bytes of payload it announces. A
      // datagram of another size fails the test but is skipped, since its fields could lie beyond
      // the bytes received.
      EXPECT_EQ(n, 28);
      if (n != 28)
        continue;
      EXPECT_EQ(Be32(buffer), 1u);       // type
      EXPECT_EQ(Be32(buffer + 4), 1u);   // version
      EXPECT_EQ(Be32(buffer + 8), 0u);
      EXPECT_EQ(Be32(buffer + 12), 12u); // payload length
      EXPECT_EQ(Be32(buffer + 16), 0u);  // frames of 1/25 s
      EXPECT_EQ(Be32(buffer + 20), 0u);
      // The cast restores the sign: FF FF FF FF becomes -1.
      values.push_back(std::int32_t(Be32(buffer + 24)));
    }
    return values;
  }

  LSocket m_listener;
  int m_port { 0 };
  // Declaration order matters: the handler points to the directory and the timecode to the
  // handler, so each is destroyed before what it uses.
  LDspDirectory m_directory;
  NetDspComHandler m_handler { &m_directory };
  LNetTimecode m_timecode { &m_handler };
};

TEST_F(LNetTimecodeTest, SendsOnlyValuesWithinOneHundredHours)
{
  struct Case {
    std::int32_t value;
    bool sent;
  };
  // 100 h x 3600 s x 25 frames is 9000000, the first value refused. Of the negative values tried,
  // only -1 passes, as the stopped value.
  const Case cases[] = {
    { -1, true }, { 0, true }, { 1234, true }, { 8999999, true }, { 9000000, false }, { -2, false }, { INT32_MIN, false },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    m_timecode.Send(c.value);
    const std::vector<std::int32_t> got = Drain();
    if (c.sent)
      EXPECT_EQ(got, std::vector<std::int32_t> { c.value });
    else
      EXPECT_TRUE(got.empty());
  }
  // Sending directly is not a position: the last value sent stays.
  EXPECT_EQ(m_timecode.LastValueSent(), -1);
}

TEST_F(LNetTimecodeTest, PositionsGoOutOnChangeAndStoppingSendsTheStoppedValueOnce)
{
  m_timecode.SendPosition(5); // not sending yet
  EXPECT_TRUE(Drain().empty());

  EXPECT_FALSE(m_timecode.StartSend());
  EXPECT_TRUE(m_timecode.IsSending());
  for (std::int32_t value : { 10, 10, 11, -1, -1, 12 })
    m_timecode.SendPosition(value);
  EXPECT_EQ(Drain(), (std::vector<std::int32_t> { 10, 11, -1, 12 }));
  EXPECT_EQ(m_timecode.LastValueSent(), 12);

  m_timecode.StopSend();
  m_timecode.StopSend();
  EXPECT_FALSE(m_timecode.IsSending());
  EXPECT_EQ(Drain(), std::vector<std::int32_t> { -1 });
  EXPECT_EQ(m_timecode.LastValueSent(), -1);

  // Without a position sent, stopping says nothing.
  m_timecode.ToggleSend();
  EXPECT_TRUE(m_timecode.IsSending());
  m_timecode.ToggleSend();
  EXPECT_FALSE(m_timecode.IsSending());
  EXPECT_TRUE(Drain().empty());
}

TEST_F(LNetTimecodeTest, SendingAndFollowingExcludeEachOther)
{
  LSocket queries; // the receiver's queries land here, not at the listener
  int queryPort = 0;
  ASSERT_TRUE(MakeUdp(queries, &queryPort));
  m_handler.SetPorts(0, queryPort);

  m_timecode.StartSend();
  // Records a position without a datagram, so that the stop implied by StartSync has one to revoke
  // and sends the -1 expected below.
  m_timecode.SetLastValueSent(1234);
  ASSERT_FALSE(m_handler.IsStarted());
  m_timecode.StartSync();
  EXPECT_TRUE(m_timecode.IsFollowing());
  EXPECT_FALSE(m_timecode.IsSending());
  EXPECT_TRUE(m_handler.IsStarted());
  EXPECT_EQ(Drain(), std::vector<std::int32_t> { -1 });

  // StartSend returns true here because it ended following; with nothing to end, as in the call
  // below, it returns false.
  EXPECT_TRUE(m_timecode.StartSend());
  EXPECT_FALSE(m_timecode.IsFollowing());
  EXPECT_TRUE(m_timecode.IsSending());
  EXPECT_FALSE(m_timecode.StartSend());

  m_timecode.ToggleSync();
  EXPECT_TRUE(m_timecode.IsFollowing());
  EXPECT_FALSE(m_timecode.IsSending());
  m_timecode.ToggleSync();
  EXPECT_FALSE(m_timecode.IsFollowing());
  EXPECT_FALSE(m_timecode.IsSending());
  EXPECT_TRUE(Drain().empty());
}

TEST(LNetTimecodeFrames, PositionsBecomeFramesOfOneTwentyFifth)
{
  struct Case {
    std::int64_t us;
    std::int32_t frames;
  };
  // A frame lasts 40000 us and partial frames are dropped, so 39999 gives 0. Plain division would
  // turn -1 into 0, yet it must stay -1, and a result too large for 32 bits is capped at
  // INT32_MAX.
  const Case cases[] = {
    { -1, -1 }, { 0, 0 }, { 39999, 0 }, { 40000, 1 }, { 360000000000, 9000000 }, { INT64_MAX, INT32_MAX },
  };
  for (const Case& c : cases)
    EXPECT_EQ(LNetTimecode::FramesOfUs(c.us), c.frames) << c.us;
}

TEST(NetTimecodeSwitches, MenuCommandsToggleTheProcessWideSwitches)
{
  // The switches outlive a test, so this one requires both to be off at the start and leaves
  // sending off at its end.
  ASSERT_FALSE(IsSendNetTimecode());
  ASSERT_FALSE(IsSyncToNetTimecode());
  ToggleSendNetTimecode();
  EXPECT_TRUE(IsSendNetTimecode());
  // Stopping a sync that is not running must leave sending on.
  StopSyncToNetTimecode();
  EXPECT_TRUE(IsSendNetTimecode());
  ToggleSendNetTimecode(); // no position was sent: nothing goes out
  EXPECT_FALSE(IsSendNetTimecode());
  EXPECT_FALSE(StartSendNetTimecode());
  StopSendNetTimecode();
  EXPECT_FALSE(IsSendNetTimecode());
}

} // namespace
