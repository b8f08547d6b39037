#pragma once
// LDspDllConnection: one conversation of the DSP command protocol (TCP port 8204, then the call
// port the DSP names). The archive's CError records transport and handshake failures; a
// connection is healthy while that holds no error. A broken connection is never used again.
//
// No lock of its own: the owning LDspDllClient uses it only under the client's lock. The buffer
// is the client's one block, shared by all its connections; only the current connection touches
// it. The block holds a 1460-byte read buffer and, behind it, a 1460-byte write buffer: a DSP
// that sends ahead of the exchange must not have its unread bytes overwritten by a request.

#include <cstdint>

#include "net/LArchiveSocket.h"
#include "net/LDspDllBase.h"
#include "system/defines/amem/AMem.h"

class LDspDllConnection : public LDspDllBase {
public:
  static constexpr int kBufferBytes = 1460;
  static constexpr int kBlockBytes = 2 * kBufferBytes;
  static constexpr std::int32_t kArchiveTimeoutTicks = 1000;

  LDspDllConnection() = default;
  LDspDllConnection(const LDspDllConnection&) = delete;
  LDspDllConnection& operator=(const LDspDllConnection&) = delete;

  // Abort, clear the archive's error, take the shared buffer (a new block when there is none)
  // as the archive's read and write buffer, time-out 1000 ticks. False with "Out of memory!".
  bool Prepare(const AMem<char>& buffer);
  // Not connected any more; the socket is shut down both ways, the buffer let go, and
  // "Connection Aborted!" recorded unless an error is held already.
  void Abort();

  bool IsHealthy() const { return !m_archive.IsError(); }
  bool IsConnected() const { return m_connected != 0; }
  std::uint32_t Address() const { return m_address; }
  LArchiveSocket& Archive() { return m_archive; }
  const CError& Error() const { return m_archive.Error(); }

protected:
  LArchiveSocket m_archive;
  std::int16_t m_connected { 0 };
  std::uint32_t m_address { 0 };
  AMem<char> m_buffer;
};
