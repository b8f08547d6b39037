#include "net/modules/lsockwin/LSocket.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "net/modules/lsockwin/IpAddress.h"
#include "net/modules/lsockwin/LSockWin.h"
#include "net/modules/lsockwin/LSocketSet.h"
#include "net/modules/lsockwin/LiSocketVCpp.h"
#include "system/modules/LMutex.h"
#include "tests/net/NetTestSupport.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

LiSocketVCpp* Impl(const LSocket& socket) { return static_cast<LiSocketVCpp*>(socket.Implementation().Data()); }

std::string Text(const LSocket& socket) { return socket.GetStatusText().CStr(); }

TEST(IpAddress, TextConversions)
{
  struct Case {
    const char* text;
    std::uint32_t address;
  };
  const Case cases[] = {
    { "10.0.0.1", 0x0A000001 },
    { "255.255.255.255", 0xFFFFFFFF },
    { "1..2.3", 0x01000203 }, // an empty octet counts as 0
    { "1.2.3", 0 },
    { "1.2.3.4 ", 0 },
    { " 1.2.3.4", 0 },
    { "256.1.1.1", 0 },
    { "1.2.3.4.5", 0 },
    { "1.2.3.x", 0 },
    { "", 0 },
  };
  for (const Case& c : cases)
    EXPECT_EQ(StringToIpAddress(c.text), c.address) << c.text;
  EXPECT_EQ(StringToIpAddress(nullptr), 0u);
  EXPECT_STREQ(IpAddressToString(0xC0A8000A).CStr(), "192.168.0.10");
  EXPECT_STREQ(IpAddressToString(0).CStr(), "0.0.0.0");
}

TEST(LSocket, HandleWithoutImplementationAndCreateErrors)
{
  LSocket none;
  const char data[4] = {};
  EXPECT_EQ(none.Send(data, 4, 0, 0), -1);
  EXPECT_EQ(Text(none), "Socket error: Invalid socket!");
  EXPECT_FALSE(none.Close(false));

  LSocket s;
  EXPECT_FALSE(s.Create(kSocketProtocolUdp, 1));
  EXPECT_EQ(Text(s), "Socket error: Invalid type!");
  EXPECT_FALSE(s.Create(5, 0));
  EXPECT_EQ(Text(s), "Socket error: Invalid protocol!");
  ASSERT_TRUE(s.Create(kSocketProtocolUdp, 0));
  EXPECT_EQ(Text(s), "Socket status: no error.");
  EXPECT_EQ(LSocket::StatusText(19), XAString<char>("Socket error: Unknown!"));
  EXPECT_EQ(LSocket::StatusText(20), XAString<char>("Socket error: <unknown>?!"));
  EXPECT_EQ(LSocket::StatusText(-1), XAString<char>("Socket error: <unknown>?!"));
}

TEST(LSocket, CopiesShareOneSocketThatTheLastCloseCloses)
{
  LSocket first;
  int port = 0;
  ASSERT_TRUE(MakeUdp(first, &port));
  LSocket second(first);
  EXPECT_EQ(Impl(first), Impl(second));
  EXPECT_EQ(first.Implementation()->UseCount(), 2);

  EXPECT_TRUE(first.Close(false));
  EXPECT_FALSE(first.HasImplementation());
  std::uint32_t address = 0;
  int stillPort = 0;
  EXPECT_TRUE(second.GetLocalAddress(&address, &stillPort)); // still open and bound
  EXPECT_EQ(stillPort, port);
  EXPECT_TRUE(second.Close(false));
  EXPECT_FALSE(second.HasImplementation());

  // A forced close through either copy closes the socket at once.
  LSocket a;
  ASSERT_TRUE(MakeUdp(a, &port));
  LSocket b;
  ASSERT_TRUE(b.Assign(a));
  const AMem<LiSocketBase> object = a.Implementation();
  EXPECT_TRUE(a.Close(true));
  EXPECT_FALSE(object->GetLocalAddress(&address, &stillPort));
  EXPECT_EQ(object->UseCount(), 1);
}

TEST(LSocket, BindToAForeignAddressFailsAndLeavesTheSocketUnbound)
{
  LSocket s;
  ASSERT_TRUE(s.Create(kSocketProtocolUdp, 0));
  EXPECT_FALSE(s.Bind(StringToIpAddress("192.0.2.1"), 0));
  EXPECT_EQ(Text(s), "Socket error: General error!");
  std::uint32_t address = 1;
  int port = 1;
  EXPECT_FALSE(s.GetLocalAddress(&address, &port));
  EXPECT_EQ(address, 0u);
  EXPECT_EQ(port, 0);
}

TEST(LSocket, SmallTcpSendsAreCoalescedAndFlushedByFlagOrTimer)
{
  LSocket client;
  LSocket server;
  ASSERT_TRUE(MakeTcpPair(client, server));
  EXPECT_EQ(LSockWin::TableCount() >= 2, true);
  char data[4000];
  for (int i = 0; i < 4000; ++i)
    data[i] = char(i * 7);
  char in[4000] = {};

  // Without flags the bytes wait in the buffer; the 100 ms task sends them.
  EXPECT_EQ(client.Send(data, 10, 100, 0), 10);
  EXPECT_EQ(server.Receive(in, 10, 10, 300, 0), 10);
  EXPECT_EQ(std::memcmp(in, data, 10), 0);

  // Flag 1 sends during the call with TCP_NODELAY on.
  EXPECT_EQ(client.Send(data, 10, 100, kSendFlushPush), 10);
  EXPECT_EQ(Impl(client)->BufferedBytes(), 0);
  EXPECT_TRUE(Impl(client)->NoDelay());
  EXPECT_EQ(server.Receive(in, 10, 10, 300, 0), 10);

  // 4000 bytes: two full segments leave, 1080 bytes stay.
  EXPECT_EQ(client.Send(data, 4000, 100, 0), 4000);
  EXPECT_EQ(Impl(client)->BufferedBytes(), 1080);
  // Flag 0x1000 queues nothing while data waits.
  EXPECT_EQ(client.Send(data, 10, 100, kSendIfBufferEmpty), 0);
  EXPECT_EQ(Impl(client)->BufferedBytes(), 1080);
  EXPECT_TRUE(client.Flush());
  EXPECT_EQ(Impl(client)->BufferedBytes(), 0);
  EXPECT_EQ(server.Receive(in, 4000, 4000, 300, 0), 4000);
  EXPECT_EQ(std::memcmp(in, data, 4000), 0);

  // A requested flush leaves through the 10 ms task.
  EXPECT_EQ(client.Send(data, 20, 100, 0), 20);
  EXPECT_TRUE(client.RequestFlush());
  EXPECT_EQ(server.Receive(in, 20, 20, 300, 0), 20);

  EXPECT_EQ(client.SendTo(data, 4, 0, 0, kLoopback, 1), -1);
  EXPECT_EQ(Text(client), "Socket error: Operation not supported!");
}

TEST(LSocket, PeerCloseGivesRemainingBytesThenShutdown)
{
  LSocket client;
  LSocket server;
  ASSERT_TRUE(MakeTcpPair(client, server));
  ASSERT_EQ(server.Send("hello", 5, 100, kSendFlushPush), 5);
  ASSERT_TRUE(server.Close(false));
  char in[16] = {};
  EXPECT_EQ(client.Receive(in, 8, 16, 300, 0), 5);
  EXPECT_EQ(std::string(in, 5), "hello");
  EXPECT_EQ(client.Receive(in, 1, 16, 300, 0), -1);
  EXPECT_EQ(Text(client), "Socket error: Connection shutdown!");
  // Further receives fail at once with the same status.
  EXPECT_EQ(client.Receive(in, 1, 16, 300, 0), -1);
  EXPECT_EQ(Text(client), "Socket error: Connection shutdown!");

  // A set wait on a socket whose peer has closed returns at once.
  LSocketSet set;
  ASSERT_TRUE(set.Add(client));
  VirtualClockScope clock; // a time-out could only pass if a test stepped it
  EXPECT_TRUE(LSocketSet::Wait(&set, nullptr, 0, 1000, 0));
}

TEST(LSocket, ClosedTcpSocketLeavesTheTable)
{
  LSocket client;
  LSocket server;
  ASSERT_TRUE(MakeTcpPair(client, server));
  LiSocketVCpp* object = Impl(client);
  SysLock.Lock();
  EXPECT_TRUE(LSockWin::InTable(object));
  SysLock.Unlock();
  const AMem<LiSocketBase> keep = client.Implementation();
  EXPECT_TRUE(client.Close(false));
  SysLock.Lock();
  EXPECT_FALSE(LSockWin::InTable(object));
  SysLock.Unlock();
}

TEST(LSocket, UdpReceiveTakesTheFirstDatagramOfTheMinimumLength)
{
  LSocket receiver;
  int port = 0;
  ASSERT_TRUE(MakeUdp(receiver, &port));
  LSocket sender;
  ASSERT_TRUE(sender.Create(kSocketProtocolUdp, 0));
  char small[10] = { 1 };
  char big[20] = { 2 };
  ASSERT_EQ(sender.SendTo(small, 10, 100, 0, kLoopback, port), 10);
  ASSERT_EQ(sender.SendTo(big, 20, 100, kSendDatagramAlternate, kLoopback, port), 20);
  char in[64] = {};
  std::uint32_t from = 0;
  int fromPort = 0;
  EXPECT_EQ(receiver.ReceiveFrom(in, 16, 64, 300, 0, &from, &fromPort), 20);
  EXPECT_EQ(in[0], 2);
  EXPECT_EQ(from, kLoopback);
  std::uint32_t senderAddress = 0;
  int senderPort = 0;
  ASSERT_TRUE(sender.GetLocalAddress(&senderAddress, &senderPort)); // bound on its first send
  EXPECT_EQ(fromPort, senderPort);

  // Minimum 0 does not wait.
  EXPECT_EQ(receiver.Receive(in, 0, 64, 1000, 0), 0);
  EXPECT_EQ(Text(receiver), "Socket error: Timeout!");

  // An over-long datagram fails in the socket layer and is gone.
  char huge[100] = {};
  ASSERT_EQ(sender.SendTo(huge, 100, 100, 0, kLoopback, port), 100);
  ASSERT_EQ(sender.SendTo(big, 20, 100, 0, kLoopback, port), 20);
  EXPECT_EQ(receiver.Receive(in, 16, 64, 300, 0), -1);
  EXPECT_EQ(Text(receiver), "Socket error: General error!");
  EXPECT_EQ(receiver.Receive(in, 16, 64, 300, 0), 20);

  EXPECT_EQ(sender.SendTo(big, 20, 100, kSendFlushPush, kLoopback, port), -1);
  EXPECT_EQ(Text(sender), "Socket error: Operation not supported!");
  EXPECT_EQ(receiver.Receive(in, 1, 64, 0, 1), -1); // no receive flags exist
  EXPECT_EQ(Text(receiver), "Socket error: Operation not supported!");
}

TEST(LSocket, UdpReceiveTimesOutOnTheVirtualClock)
{
  LSocket receiver;
  int port = 0;
  ASSERT_TRUE(MakeUdp(receiver, &port));
  VirtualClockScope clock;
  int result = 1;
  TestThread waiter([&] {
    char in[64];
    result = receiver.Receive(in, 16, 64, 150, 0);
  });
  ASSERT_TRUE(waiter.Sleeping());
  clock.StepMs(1490);
  ASSERT_TRUE(waiter.Sleeping()); // still waiting 10 ms before the deadline
  clock.StepMs(10);
  ASSERT_TRUE(waiter.Finish());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Text(receiver), "Socket error: Timeout!");
}

TEST(LSocket, SecondSendWhileOneRunsIsBusy)
{
  LSocket client;
  LSocket server;
  ASSERT_TRUE(MakeTcpPair(client, server));
  // The server never reads, so a large send ends up waiting for room with SysLock released. Its
  // deadline lies far beyond any test: only the server's close ends it, and the close comes after
  // the second send has been tried, on every way through, however slowly either thread runs.
  constexpr std::int32_t kHourTicks = 360000;
  std::vector<char> bulk(64 << 20, 'x');
  int first = 0;
  TestThread sender([&] { first = client.Send(bulk.data(), int(bulk.size()), kHourTicks, 0); });
  const bool sending = WaitUntil([&] { return Impl(client)->IsSending(); });
  EXPECT_TRUE(sending);
  if (sending) {
    EXPECT_EQ(client.Send("abc", 3, 0, 0), -1);
    EXPECT_EQ(Text(client), "Socket error: Busy!");
  }
  server.Close(true); // ends the first send with an error
  ASSERT_TRUE(sender.Finish());
  EXPECT_NE(first, int(bulk.size()));
}

TEST(LSocketSet, AddKeepsOneEntryPerSocketAndAtMost32)
{
  LSocketSet set;
  LSocket none;
  EXPECT_FALSE(set.Add(none));
  std::vector<LSocket> sockets(33);
  for (LSocket& s : sockets)
    ASSERT_TRUE(s.Create(kSocketProtocolUdp, 0));
  EXPECT_TRUE(set.Add(sockets[0]));
  EXPECT_TRUE(set.Add(sockets[0]));
  LSocket copy(sockets[0]);
  EXPECT_TRUE(set.Add(copy));
  EXPECT_EQ(set.Count(), 1);
  for (int i = 1; i < 32; ++i)
    EXPECT_TRUE(set.Add(sockets[std::size_t(i)]));
  EXPECT_EQ(set.Count(), 32);
  EXPECT_FALSE(set.Add(sockets[32]));
}

TEST(LSocketSet, WaitEndsOnDataOrTimeout)
{
  LSocket receiver;
  int port = 0;
  ASSERT_TRUE(MakeUdp(receiver, &port));
  LSocketSet set;
  ASSERT_TRUE(set.Add(receiver));
  VirtualClockScope clock;
  bool result = true;
  TestThread waiter([&] { result = LSocketSet::Wait(&set, nullptr, 0, 30, 0); });
  // Slices of at most 10 ticks: three steps of 100 ms end the wait.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(waiter.Sleeping());
    clock.StepMs(100);
  }
  ASSERT_TRUE(waiter.Finish());
  EXPECT_FALSE(result);

  TestThread reader([&] { result = LSocketSet::Wait(&set, nullptr, 0, 1000, 0); });
  ASSERT_TRUE(reader.Sleeping());
  LSocket sender;
  ASSERT_TRUE(sender.Create(kSocketProtocolUdp, 0));
  ASSERT_EQ(sender.SendTo("ping", 4, 100, 0, kLoopback, port), 4);
  ASSERT_TRUE(reader.Finish());
  EXPECT_TRUE(result);
}

} // namespace
