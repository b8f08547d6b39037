#pragma once
// LQuillonConnectionBase: the archive over a preview stream's current TCP socket with its
// buffer block. The archive's CError is the connection's error record, reset by Prepare.
//
// No lock: only the connection's "PreviewCli" task uses the archive (and the destructor, after
// the task has ended).

#include <cstdint>

#include "net/LArchiveSocket.h"
#include "system/defines/amem/AMem.h"

class LQuillonConnectionBase {
public:
  static constexpr int kBufferBytes = 1460;
  // The block holds the read buffer and, behind it, the write buffer, so that a request or
  // keep-alive never overwrites bytes that arrived but are not read yet.
  static constexpr int kBlockBytes = 2 * kBufferBytes;
  static constexpr std::int32_t kConnectTimeoutTicks = 1500;

  LQuillonConnectionBase() = default;
  virtual ~LQuillonConnectionBase();
  LQuillonConnectionBase(const LQuillonConnectionBase&) = delete;
  LQuillonConnectionBase& operator=(const LQuillonConnectionBase&) = delete;

  // Abort, clear the error, attach a new buffer block, time-out 1500 ticks. False with
  // "Out of memory!".
  bool Prepare();
  // Drops buffered input and output, closes the socket, lets the buffer go and records
  // "Connection aborted!" unless an error is held already.
  void Abort();
  // Abort; false.
  bool HandleUnknownCommand();

  LArchiveSocket& Archive() { return m_archive; }

protected:
  LArchiveSocket m_archive;
  AMem<char> m_buffer;
};
