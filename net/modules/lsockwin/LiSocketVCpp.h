#pragma once
// LiSocketVCpp: the Winsock implementation of LiSocketBase. IPv4 only; every system socket is
// non-blocking and every wait is a select in ticks of 10 ms. Outgoing TCP data is coalesced in a
// buffer of one segment (1460 bytes) that goes out with TCP_NODELAY on (a push) or off, when it
// is full, when a send or flush asks for it, or at the latest through the layer's timer tasks
// (LSockWin): the 10 ms task serves flush requests, the 100 ms task flushes whatever waits,
// drains input and completes pending half-closes.
//
// The system socket is created on first need. All state is guarded by SysLock, which every
// caller holds; the coalescing buffer is in addition guarded by the object's own mutex, which a
// Send holds for its whole run (also while it waits with SysLock released) and which the timer
// tasks only try, skipping the object when it is taken.

#include <cstdint>

#include "net/modules/lsockwin/LiSocketBase.h"
#include "system/modules/LMutex.h"

class LiSocketVCpp : public LiSocketBase {
public:
  static constexpr int kSegmentBytes = 1460;

  // A new object of the wanted kind in its own block (use count 0, no system socket), the
  // allocation retried once; null when memory is exhausted. Starts the layer on first use.
  static AMem<LiSocketBase> Make(bool tcp);

  explicit LiSocketVCpp(bool tcp);
  ~LiSocketVCpp() override;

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

  bool IsTcp() const { return m_tcp; }
  bool IsConnected() const { return m_connected; }
  // Bytes waiting in the coalescing buffer.
  int BufferedBytes() const { return m_count; }
  // Whether TCP_NODELAY was last set on (the state of the last flush: push or not).
  bool NoDelay() const { return m_noDelay; }
  // A Send is running (it may be waiting with SysLock released).
  bool IsSending() const { return m_busy; }

  // One pass of the timer tasks over this object; SysLock held by the task.
  void OnTimer100ms();
  void OnTimer10ms();

private:
  bool OpenSystemSocket();
  bool EnsureOpen();
  bool CheckWritable();
  bool CheckReadable();
  bool WaitWritable(std::int32_t timeoutTicks);
  bool WaitReadable(std::int32_t timeoutTicks);
  int SendRaw(const void* data, int length, std::int32_t timeoutTicks, int flags, std::uint32_t address, int port);
  int SendBuffered(std::int32_t timeoutTicks, bool push);
  // Flush and FlushNoPush: a push flush or a plain one.
  bool FlushNow(bool push);
  // Reads and discards input while it comes; the last result of recv (0: the peer's end).
  int DiscardInput(int chunk);
  void Reset();
  void ResetFlags();

  winsock::SOCKET m_socket { winsock::INVALID_SOCKET };
  bool m_tcp { true };
  bool m_listening { false };
  bool m_connecting { false };
  bool m_connected { false };
  bool m_sendShutdownPending { false };
  bool m_sendShutdown { false };
  bool m_receiveDraining { false };
  bool m_receiveClosed { false };
  std::uint32_t m_localAddress { 0 };
  int m_localPort { 0 };
  // A local address was requested (and, after a successful open, obtained).
  bool m_bound { false };
  std::uint32_t m_peerAddress { 0 };
  int m_peerPort { 0 };
  bool m_noDelay { false };
  // A Send is running on this object (it may wait with SysLock released).
  bool m_busy { false };
  // Guards the coalescing buffer and its count.
  LMutex m_mutex { nullptr };
  char m_buffer[kSegmentBytes] {};
  int m_count { 0 };
  // Flushes asked for while a Send ran, honoured when it ends.
  bool m_pushAfterBusy { false };
  bool m_plainAfterBusy { false };
  // Flushes the 10 ms task serves.
  bool m_pushRequested { false };
  bool m_plainRequested { false };
};
