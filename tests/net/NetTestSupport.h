#pragma once
// Helpers of the network tests: every test process refuses destinations outside 127.0.0.0/8,
// bounded waits for conditions that other threads make true, and loopback socket pairs.

#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "net/modules/lsockwin/LSocket.h"
#include "platform/net/WinSock.h"

constexpr std::uint32_t kLoopback = 0x7F000001;
// Every real-time wait of a network test ends after this long.
constexpr int kNetTestBoundMs = 10000;

// Registered once in every test program that includes this header: no test can send beyond
// loopback, even by mistake.
class LoopbackOnlyEnvironment : public ::testing::Environment {
public:
  void SetUp() override { net_restrict_to_loopback(true); }
};
inline const ::testing::Environment* const g_loopbackOnly = ::testing::AddGlobalTestEnvironment(new LoopbackOnlyEnvironment);

// True once cond() holds; polls for at most kNetTestBoundMs of real time.
template <typename Cond> bool WaitUntil(Cond cond)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kNetTestBoundMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::yield();
  }
  return true;
}

// A listening TCP socket on a port of the system's choice on the loopback address.
inline bool MakeListener(LSocket& listener, int* port)
{
  std::uint32_t address = 0;
  return listener.Create(kSocketProtocolTcp, 0) && listener.Bind(kLoopback, 0) && listener.Listen(4) &&
    listener.GetLocalAddress(&address, port) && *port != 0;
}

// A connected client and server over loopback.
inline bool MakeTcpPair(LSocket& client, LSocket& server, std::int32_t timeoutTicks = 500)
{
  LSocket listener;
  int port = 0;
  if (!MakeListener(listener, &port))
    return false;
  if (!client.Create(kSocketProtocolTcp, 0) || !client.Connect(kLoopback, port, timeoutTicks))
    return false;
  return listener.Accept(server, timeoutTicks);
}

// A UDP socket bound to the loopback address on a port of the system's choice.
inline bool MakeUdp(LSocket& socket, int* port)
{
  std::uint32_t address = 0;
  return socket.Create(kSocketProtocolUdp, 0) && socket.Bind(kLoopback, 0) && socket.GetLocalAddress(&address, port);
}
