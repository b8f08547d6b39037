/*
 * Ties the archive's read and write areas to the buffer block, so that both are set up in Prepare
 * and taken away in Abort.
 */
#include "net/LDspDllConnection.h"

bool LDspDllConnection::Prepare(const AMem<char>& buffer)
{
  Abort();
  // Abort has just recorded its own message; left in place, it would make the new connection count
  // as broken.
  m_archive.Error().Clear();
  m_buffer = buffer;
  if (m_buffer && m_buffer.Count() < kBlockBytes)
    m_buffer.Clear();
  if (!m_buffer && !m_buffer.AllocRaw(kBlockBytes)) {
    m_archive.Error().SetOutOfMemory();
    return false;
  }
  m_archive.SetReadBuffer(m_buffer.Data(), kBufferBytes);
  m_archive.SetWriteBuffer(m_buffer.Data() + kBufferBytes, kBufferBytes);
  m_archive.SetTimeout(kArchiveTimeoutTicks);
  return true;
}

void LDspDllConnection::Abort()
{
  m_connected = 0;
  if (m_archive.Socket().HasImplementation())
    m_archive.Socket().Shutdown(false);
  // The archive must not point into a block it no longer holds.
  m_archive.DiscardBuffers();
  m_archive.SetReadBuffer(nullptr, 0);
  m_archive.SetWriteBuffer(nullptr, 0);
  m_buffer.Clear();
  m_archive.Error().SetError("Connection Aborted!");
}
