#pragma once
// FuzzMemorySocket: a connected TCP socket whose peer sends fixed runs of bytes and then closes
// its side. Receives hand out those bytes, in pieces no larger than the piece size, so that
// readers meet the short receives real connections give; afterwards every receive fails with
// Shutdown, as a closed connection does. A peer that answers requests sends run k only once
// the k-th send has gone out (a receive before that times out, returning 0); otherwise every
// run is there from the start. Sends are taken whole and dropped. The protocol readers of the
// DSP connections run over it unchanged (LSocket::Adopt), with no system socket, no wait and no
// traffic.
//
// The bytes are copied; one thread uses an object at a time (its callers hold SysLock).

#include <cstdint>
#include <vector>

#include "net/modules/lsockwin/LSocket.h"

class FuzzMemorySocket : public LiSocketBase {
public:
  using Bytes = std::vector<std::uint8_t>;

  FuzzMemorySocket(const std::vector<Bytes>& runs, bool answers, int pieceBytes);

  // A handle on a new object over the runs.
  static LSocket Make(const std::vector<Bytes>& runs, bool answers, int pieceBytes);

  bool GetLocalAddress(std::uint32_t* address, int* port) override;
  bool GetPeerAddress(std::uint32_t* address, int* port) override;
  bool Bind(std::uint32_t address, int port) override;
  bool Listen(int backlog) override;
  bool Accept(AMem<LiSocketBase>* newObject, std::int32_t timeoutTicks) override;
  bool Connect(std::uint32_t address, int port, std::int32_t timeoutTicks) override;
  bool WaitConnected(std::int32_t timeoutTicks) override;
  bool Poll() override;
  int PeekAvailable() override;
  bool GetReadWaitHandle(winsock::SOCKET* handle) override;
  bool GetWriteWaitHandle(winsock::SOCKET* handle) override;
  int Receive(void* buffer, int minimum, int maximum, std::int32_t timeoutTicks, int flags) override;
  int ReceiveFrom(void* buffer, int minimum, int maximum, std::int32_t timeoutTicks, int flags, std::uint32_t* address,
    int* port) override;
  int Send(const void* data, int length, std::int32_t timeoutTicks, int flags) override;
  int SendTo(const void* data, int length, std::int32_t timeoutTicks, int flags, std::uint32_t address, int port) override;
  bool Flush() override;
  bool RequestPushFlush() override;
  bool FlushNoPush() override;
  bool RequestFlush() override;
  bool ShutdownReceive(bool drain) override;
  bool ShutdownSend() override;
  bool Close() override;
  bool CloseGraceful(std::int32_t timeoutTicks) override;

private:
  bool Refuse();

  Bytes m_bytes;
  // Where each run ends in m_bytes.
  std::vector<std::size_t> m_runEnds;
  // Bytes sent so far by the peer: the end of the last run released.
  std::size_t m_released { 0 };
  std::size_t m_runsReleased { 0 };
  std::size_t m_at { 0 };
  int m_pieceBytes;
  bool m_open { true };
};
