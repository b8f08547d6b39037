#pragma once
// LArchiveSocket: the archive encoding over a connected TCP socket, for the DSP command protocol
// and the preview stream. The raw transfers receive from and send to the embedded socket handle,
// each call with the archive's time-out; socket failures and time-outs become the archive's
// error (the first one wins), which the owner tests after each exchange.
//
// The owner attaches the read and write buffers (LArchiveBase::SetReadBuffer/SetWriteBuffer)
// before use. No lock of its own: one conversation is used by one thread at a time, and every
// socket call takes SysLock inside the socket layer.

#include <cstdint>

#include "net/modules/lsockwin/LSocket.h"
#include "system/archive/LArchiveBase.h"

class LArchiveSocket : public LArchiveBase {
public:
  static constexpr std::int32_t kDefaultTimeoutTicks = 1500;

  LArchiveSocket() = default;
  // Flushes pending output, then the socket handle closes unless other handles share it.
  ~LArchiveSocket() override;

  int UnbufferedReadRaw(void* destination, int min, int max) override;
  int UnbufferedWriteRaw(const void* source, int length) override;
  // FlushNow when a write buffer is attached, then closes the socket handle; true unless an
  // error was recorded.
  bool Close(bool force) override;

  // Flushes pending output and shares the given socket; true when the archive has a socket.
  bool AttachSocket(const LSocket& socket);
  // Flushes pending output and hands the connection on: the returned handle keeps it open.
  LSocket DetachSocket();
  // Writes the buffered output and lets it leave at once (TCP_NODELAY on): the end of a request
  // or reply.
  void FlushNow();
  // Writes the buffered output and leaves it to the socket layer's 10 ms task (no push).
  void FlushDeferred();
  // True when unread input is buffered or arrives within the time-out (it is then buffered);
  // false on time-out (no error) or on a socket error (recorded).
  bool WaitForInput(std::int32_t timeoutTicks);
  // Records the socket's status text as the archive's error.
  void SetSocketError();

  LSocket& Socket() { return m_socket; }
  std::int32_t Timeout() const { return m_timeout; }
  void SetTimeout(std::int32_t ticks) { m_timeout = ticks; }
  int SendFlags() const { return m_sendFlags; }
  void SetSendFlags(int flags) { m_sendFlags = flags; }
  int ReceiveFlags() const { return m_receiveFlags; }
  void SetReceiveFlags(int flags) { m_receiveFlags = flags; }

private:
  LSocket m_socket;
  std::int32_t m_timeout { kDefaultTimeoutTicks };
  int m_sendFlags { 0 };
  int m_receiveFlags { 0 };
  // While WaitForInput fills the read buffer: one receive with this time-out, silence no error.
  bool m_waiting { false };
  std::int32_t m_waitTimeout { 0 };
};
