/*
 * Checks a Winsock-style socket layer against the numbers and rules Windows programs expect, using
 * real sockets on the loopback interface. The fixture starts the layer for each test and confines
 * it to loopback; the tests then open sockets, let the system pick ports, and wait through a
 * common select helper. Sockets recorded by the fixture are closed by it, so a test that closes a
 * socket itself creates it without recording it. The last error is read straight after the call
 * that failed, before another call can replace it. Timed waits run against a virtual clock on a
 * second thread.
 */
#include "platform/net/WinSock.h"

#include <cstring>

#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/platform/base/ThreadTestSupport.h"

namespace {

// The C library declares fd_set, timeval and u_long as well: those stay qualified.
using namespace winsock;

// Host byte order: Address() applies htonl, so callers pass this value unconverted.
constexpr std::uint32_t kLoopback = INADDR_LOOPBACK;

class WinSockTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The low byte is the major version and the high byte the minor one, so 0x0002 asks for 2.0.
    WSADATA data {};
    ASSERT_EQ(WSAStartup(0x0002, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0002);
    net_restrict_to_loopback(true);
  }
  void TearDown() override
  {
    // Closes what Open() recorded. A socket already closed by its test must not be in this list,
    // because its number may by then belong to something else.
    for (SOCKET s : m_sockets)
      closesocket(s);
    // The redirect is not tied to a socket, so it is reset here; the broadcast test relies on
    // starting without one.
    net_redirect_broadcast(0);
    WSACleanup();
  }

  SOCKET Open(int type)
  {
    const SOCKET s = socket(AF_INET, type, 0);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only return from a void
    // function.
    EXPECT_NE(s, INVALID_SOCKET);
    m_sockets.push_back(s);
    return s;
  }
  static sockaddr_in Address(std::uint32_t address, int port)
  {
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.S_addr = htonl(address);
    return a;
  }
  static const sockaddr* Raw(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }
  // Binds to loopback on a port of the system's choice; returns the port.
  static int BindLoopback(SOCKET s)
  {
    // Port 0 lets the system choose a free port, which getsockname then reports; fixed ports could
    // clash with other programs.
    const sockaddr_in a = Address(kLoopback, 0);
    EXPECT_EQ(bind(s, Raw(a), int(sizeof a)), 0);
    sockaddr_in bound {};
    int length = int(sizeof bound);
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length), 0);
    return ntohs(bound.sin_port);
  }
  static void NonBlocking(SOCKET s)
  {
    winsock::u_long on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  }
  // select for one socket; the sets are rewritten to the ready ones.
  static int Select(SOCKET s, bool read, bool write, long us, winsock::fd_set* r, winsock::fd_set* w, winsock::fd_set* e)
  {
    FdZero(r);
    FdZero(w);
    FdZero(e);
    if (read)
      FdSet(s, r);
    if (write)
      FdSet(s, w);
    // The socket is watched for exceptions whatever the caller asks for: that is where a refused
    // connect or a closed socket shows up.
    FdSet(s, e);
    // Splits microseconds into whole seconds and a rest: 2000000 becomes 2 s and 0 us. The first
    // argument of select is 0 because Winsock ignores it.
    const winsock::timeval tv { us / 1000000, us % 1000000 };
    return select(0, r, w, e, &tv);
  }

  std::vector<SOCKET> m_sockets;
};

TEST_F(WinSockTest, VersionsAndStartup)
{
  WSADATA data {};
  EXPECT_EQ(WSAStartup(0x0101, &data), 0);
  EXPECT_EQ(data.wVersion, 0x0101);
  EXPECT_EQ(WSACleanup(), 0);
  // With the major version in the low byte, 0x0100 is version 0.1, below anything supported.
  // 0x0303 is 3.3, which succeeds but is answered with the highest version there is.
  EXPECT_EQ(WSAStartup(0x0100, &data), WSAVERNOTSUPPORTED);
  EXPECT_EQ(WSAStartup(0x0303, &data), 0);
  EXPECT_EQ(data.wVersion, kHighestVersion);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(socket(AF_INET, 3, 0), INVALID_SOCKET); // raw sockets are not offered
  EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);
}

TEST_F(WinSockTest, WouldBlockAndAlreadyConnectedCarryWinsockNumbers)
{
  const SOCKET udp = Open(SOCK_DGRAM);
  BindLoopback(udp);
  NonBlocking(udp);
  char buffer[16];
  EXPECT_EQ(recv(udp, buffer, 16, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  const SOCKET listener = Open(SOCK_STREAM);
  const int port = BindLoopback(listener);
  ASSERT_EQ(listen(listener, 1), 0);
  const SOCKET client = Open(SOCK_STREAM);
  NonBlocking(client);
  const sockaddr_in to = Address(kLoopback, port);
  const int rc = connect(client, Raw(to), int(sizeof to));
  // A loopback connect may finish at once or still be under way. Winsock reports the second case
  // as WSAEWOULDBLOCK, and the error is looked at only if rc is not 0.
  EXPECT_TRUE(rc == 0 || WSAGetLastError() == WSAEWOULDBLOCK);
  winsock::fd_set r {}, w {}, e {};
  // Writable means the connection is made. Without this wait the second connect could meet one
  // still in progress and give another error than WSAEISCONN.
  ASSERT_EQ(Select(client, false, true, 2000000, &r, &w, &e), 1);
  EXPECT_TRUE(FdIsSet(client, &w));
  EXPECT_EQ(connect(client, Raw(to), int(sizeof to)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEISCONN);
}

TEST_F(WinSockTest, RefusedConnectIsAnExceptionNotWritable)
{
  // A port that was just free: bind, read it back, close.
  const SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
  const int port = BindLoopback(probe);
  closesocket(probe);
  const SOCKET client = Open(SOCK_STREAM);
  NonBlocking(client);
  const sockaddr_in to = Address(kLoopback, port);
  // The result is ignored because the refusal may come at once or later; select and SO_ERROR below
  // tell the outcome.
  connect(client, Raw(to), int(sizeof to));
  winsock::fd_set r {}, w {}, e {};
  // POSIX select marks a failed connect as writable, Winsock puts it in the exception set only.
  // Hence a count of 1 with the write set empty.
  ASSERT_EQ(Select(client, false, true, 2000000, &r, &w, &e), 1);
  EXPECT_FALSE(FdIsSet(client, &w));
  EXPECT_TRUE(FdIsSet(client, &e));
  int error = 0;
  int length = int(sizeof error);
  ASSERT_EQ(getsockopt(client, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length), 0);
  EXPECT_EQ(error, WSAECONNREFUSED);
}

TEST_F(WinSockTest, OverlongDatagramFailsAndIsConsumed)
{
  const SOCKET receiver = Open(SOCK_DGRAM);
  const int port = BindLoopback(receiver);
  const SOCKET sender = Open(SOCK_DGRAM);
  const sockaddr_in to = Address(kLoopback, port);
  char big[100] = { 9 };
  char small[8] = { 5 };
  // 100 bytes go to a 32-byte buffer. The 8-byte datagram sent after it proves that the whole long
  // one is dropped: the next recv gives 8 bytes starting with 5, not the remaining 68.
  ASSERT_EQ(sendto(sender, big, 100, 0, Raw(to), int(sizeof to)), 100);
  ASSERT_EQ(sendto(sender, small, 8, 0, Raw(to), int(sizeof to)), 8);
  char in[32] = {};
  EXPECT_EQ(recv(receiver, in, 32, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(recv(receiver, in, 32, 0), 8);
  EXPECT_EQ(in[0], 5);
}

TEST_F(WinSockTest, SendAfterPeerClosedFailsWithoutSignal)
{
  const SOCKET listener = Open(SOCK_STREAM);
  const int port = BindLoopback(listener);
  ASSERT_EQ(listen(listener, 1), 0);
  const SOCKET client = Open(SOCK_STREAM);
  const sockaddr_in to = Address(kLoopback, port);
  ASSERT_EQ(connect(client, Raw(to), int(sizeof to)), 0);
  const SOCKET server = accept(listener, nullptr, nullptr);
  ASSERT_NE(server, INVALID_SOCKET);
  ASSERT_EQ(send(server, "x", 1, 0), 1);
  closesocket(server); // unread data on close: the peer is reset
  char in[4];
  int rc = 0;
  // The first sends may still succeed, as the client learns of the close only later. The loop
  // stops at the first failure; a SIGPIPE here would end the test program instead.
  for (int i = 0; i < 100 && rc != SOCKET_ERROR; ++i)
    rc = send(client, "abcd", 4, 0);
  EXPECT_EQ(rc, SOCKET_ERROR);
  const int error = WSAGetLastError();
  EXPECT_TRUE(error == WSAECONNRESET || error == WSAESHUTDOWN) << error;
  (void)in;
}

TEST_F(WinSockTest, BroadcastIsRedirectedAndForeignDestinationsRefused)
{
  const SOCKET receiver = Open(SOCK_DGRAM);
  const int port = BindLoopback(receiver);
  const SOCKET sender = Open(SOCK_DGRAM);
  const sockaddr_in broadcast = Address(INADDR_BROADCAST, port);
  // The sender sets no broadcast option for either send, so the redirect alone turns the refusal
  // into a delivery to the loopback receiver.
  EXPECT_EQ(sendto(sender, "b", 1, 0, Raw(broadcast), int(sizeof broadcast)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEACCES);
  net_redirect_broadcast(kLoopback);
  ASSERT_EQ(sendto(sender, "b", 1, 0, Raw(broadcast), int(sizeof broadcast)), 1);
  char in[4] = {};
  EXPECT_EQ(recv(receiver, in, 4, 0), 1);
  const sockaddr_in foreign = Address(0xC0000201, port); // 192.0.2.1
  // The redirect covers the broadcast address only; other addresses stay barred by the loopback
  // restriction from SetUp().
  EXPECT_EQ(sendto(sender, "f", 1, 0, Raw(foreign), int(sizeof foreign)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEACCES);
}

TEST_F(WinSockTest, SelectWithoutSocketsIsRefused)
{
  winsock::fd_set r {};
  const winsock::timeval tv { 0, 0 };
  // POSIX allows a select without descriptors as a plain sleep; Winsock answers it with WSAEINVAL.
  EXPECT_EQ(select(0, &r, nullptr, nullptr, &tv), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

TEST_F(WinSockTest, SelectTimeOutRunsOnTheVirtualClockAndReadinessEndsItAtOnce)
{
  const SOCKET receiver = Open(SOCK_DGRAM);
  const int port = BindLoopback(receiver);
  VirtualClockScope clock;
  // -2 is neither a count nor SOCKET_ERROR, so it shows a thread that stored no result.
  int result = -2;
  TestThread waiter([&] {
    winsock::fd_set r {}, w {}, e {};
    result = Select(receiver, true, false, 2000000, &r, &w, &e);
  });
  ASSERT_TRUE(waiter.Sleeping());
  // 1999 ms and then 1 ms make up the 2000000 us asked for: the wait must hold until the last
  // millisecond.
  clock.StepMs(1999);
  ASSERT_TRUE(waiter.Sleeping());
  clock.StepMs(1);
  ASSERT_TRUE(waiter.Finish());
  EXPECT_EQ(result, 0);

  TestThread reader([&] {
    winsock::fd_set r {}, w {}, e {};
    // The clock is not stepped during this 60 s wait, so only the datagram can end it.
    result = Select(receiver, true, false, 60000000, &r, &w, &e);
  });
  ASSERT_TRUE(reader.Sleeping());
  const SOCKET sender = Open(SOCK_DGRAM);
  const sockaddr_in to = Address(kLoopback, port);
  ASSERT_EQ(sendto(sender, "d", 1, 0, Raw(to), int(sizeof to)), 1);
  ASSERT_TRUE(reader.Finish());
  EXPECT_EQ(result, 1);
}

TEST_F(WinSockTest, ClosingASocketEndsItsSelectEvenWhenItsNumberNamesAnotherObjectAtOnce)
{
  // A socket's number is free again once it is closed, and the next object opened (a select's
  // own wake-up object, say) may take it: the select must not wait on that object instead.
  int pipeEnds[2] = { -1, -1 };
  // Nothing is written to the pipe and its write end stays open, so the read end does not become
  // ready. A select that picked it up by mistake would go on waiting.
  ASSERT_EQ(::pipe(pipeEnds), 0);
  VirtualClockScope clock;
  // Closed before the select looks at it, and during its wait.
  for (const bool duringWait : { false, true }) {
    // Not opened through Open(): the number is handed to a copy of the pipe end, which this test
    // closes itself.
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    BindLoopback(s);
    if (!duringWait) {
      closesocket(s);
      ASSERT_EQ(::dup2(pipeEnds[0], int(s)), int(s));
    }
    int result = -2;
    bool failed = false;
    TestThread waiter([&] {
      winsock::fd_set r {}, w {}, e {};
      result = Select(s, true, false, 60000000, &r, &w, &e);
      failed = FdIsSet(s, &e) != 0;
    });
    if (duringWait) {
      ASSERT_TRUE(waiter.Sleeping());
      closesocket(s);
      // dup2 puts the pipe end on the very number just freed, which makes the reuse certain
      // instead of a matter of luck.
      ASSERT_EQ(::dup2(pipeEnds[0], int(s)), int(s));
    }
    ASSERT_TRUE(waiter.Finish()) << "closed during the wait: " << duringWait;
    // The closed socket counts as one ready socket, in the exception set, and not as a failure of
    // select itself.
    EXPECT_EQ(result, 1) << duringWait;
    EXPECT_TRUE(failed) << duringWait;
    ::close(int(s));
  }
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

} // namespace
