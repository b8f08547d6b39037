/*
 * Runs LArchiveSocket over a connected TCP pair and checks what each end sees. Typed records
 * written by one archive must come back in the same order from the other, after a flush has moved
 * them from the write buffer to the socket. The remaining tests cover a read that runs out of
 * time, a closed peer, waiting with bytes already buffered, and taking the socket back out of an
 * archive.
 */
#include "net/LArchiveSocket.h"

#include <gtest/gtest.h>

#include "tests/net/NetTestSupport.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

constexpr int kBufferBytes = 1024;

// An archive with both buffers over one end of a connection.
struct SocketArchive {
  explicit SocketArchive(const LSocket& socket)
  {
    archive.AttachSocket(socket);
    archive.SetReadBuffer(readBuffer, kBufferBytes);
    archive.SetWriteBuffer(writeBuffer, kBufferBytes);
  }
  char readBuffer[kBufferBytes] {};
  char writeBuffer[kBufferBytes] {};
  // Declared after the buffers so that it is destroyed before them, since it holds pointers into
  // both.
  LArchiveSocket archive;
};

// Gives each test a fresh pair; when the pair cannot be made, the failed assertion in SetUp keeps
// the test body from running.
class LArchiveSocketTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(MakeTcpPair(m_client, m_server)); }
  LSocket m_client;
  LSocket m_server;
};

TEST_F(LArchiveSocketTest, RecordsTravelBothWays)
{
  SocketArchive client(m_client);
  SocketArchive server(m_server);
  client.archive.WriteVersion(3, 1);
  client.archive.WriteInt32(-123456);
  // Too large for a 16-bit count (at most 65535), so the 32-bit form has to survive the trip.
  client.archive.WriteCount(70000);
  client.archive.WriteCString("command line");
  // One thread drives both ends, so the records must leave the buffer before the reads below wait
  // for them.
  client.archive.FlushNow();

  EXPECT_TRUE(server.archive.ReadVersion(3, 1));
  EXPECT_EQ(server.archive.ReadInt32(), -123456);
  EXPECT_EQ(server.archive.ReadCount(), 70000);
  XAString<char> text;
  server.archive.ReadString(text);
  EXPECT_STREQ(text.CStr(), "command line");
  EXPECT_FALSE(server.archive.IsError());

  server.archive.WriteInt64(0x0102030405060708LL);
  server.archive.FlushDeferred(); // leaves through the socket layer's 10 ms task
  EXPECT_EQ(client.archive.ReadInt64(), 0x0102030405060708LL);
  EXPECT_TRUE(client.archive.Close(false));
  EXPECT_TRUE(server.archive.Close(false));
}

TEST_F(LArchiveSocketTest, SilenceForTheWholeTimeoutEndsAShortRead)
{
  SocketArchive server(m_server);
  ASSERT_EQ(m_client.Send("abc", 3, 100, kSendFlushPush), 3);
  VirtualClockScope clock;
  int got = -1;
  char in[8] = {};
  // The read blocks until the clock is stepped, so it needs its own thread.
  TestThread reader([&] { got = server.archive.UnbufferedReadRaw(in, 8, 8); });
  ASSERT_TRUE(reader.Sleeping()); // the three bytes are in; it waits for more
  // 14990 ms must not end the wait; the further 10 ms complete 15000 and do.
  clock.StepMs(14990);
  ASSERT_TRUE(reader.Sleeping());
  clock.StepMs(10);
  ASSERT_TRUE(reader.Finish());
  EXPECT_EQ(got, 3);
  EXPECT_EQ(std::string(in, 3), "abc");
  EXPECT_STREQ(server.archive.GetErrorText().CStr(), "UnbufferedReadRaw: Timeout!");
  EXPECT_FALSE(server.archive.Close(false));
}

TEST_F(LArchiveSocketTest, PeerCloseBecomesTheArchiveError)
{
  SocketArchive server(m_server);
  m_client.Close(true);
  // A failed read yields 0, which a real record could also hold; only the error text tells them
  // apart.
  EXPECT_EQ(server.archive.ReadInt32(), 0);
  EXPECT_STREQ(server.archive.GetErrorText().CStr(), "Socket error: Connection shutdown!");
}

TEST_F(LArchiveSocketTest, WaitForInputUsesBufferedBytesFirst)
{
  SocketArchive server(m_server);
  EXPECT_FALSE(server.archive.WaitForInput(0)); // nothing yet, no error
  EXPECT_FALSE(server.archive.IsError());
  ASSERT_EQ(m_client.Send("\x01\x02\x03\x04", 4, 100, kSendFlushPush), 4);
  EXPECT_TRUE(server.archive.WaitForInput(300));
  // Tell counts consumed bytes, not received ones: 0 here with four arrived, 2 after two reads.
  EXPECT_EQ(server.archive.Tell(), 0);
  EXPECT_EQ(server.archive.ReadUInt8(), 1);
  // Three bytes stay buffered: the answer comes without the socket, even once it is gone.
  server.archive.Socket().Close(true);
  EXPECT_TRUE(server.archive.WaitForInput(0));
  EXPECT_EQ(server.archive.ReadUInt8(), 2);
  EXPECT_EQ(server.archive.Tell(), 2);
}

TEST_F(LArchiveSocketTest, DetachedSocketKeepsTheConnection)
{
  LSocket detached;
  {
    SocketArchive client(m_client);
    m_client.Close(false); // the archive is now the only user
    client.archive.WriteInt32(7);
    // The record was never flushed explicitly, so detaching must send its four bytes ahead of the
    // later 'z'.
    detached = client.archive.DetachSocket();
  }
  ASSERT_TRUE(detached.HasImplementation());
  ASSERT_EQ(detached.Send("z", 1, 100, kSendFlushPush), 1);
  char in[8] = {};
  EXPECT_EQ(m_server.Receive(in, 5, 8, 300, 0), 5); // the flushed record, then the byte
  // Int32 travels high byte first, so 7 sits in the last of its four bytes.
  EXPECT_EQ(in[3], 7);
  EXPECT_EQ(in[4], 'z');
}

} // namespace
