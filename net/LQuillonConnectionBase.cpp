/*
 * Gives the archive a fresh buffer block for each connection attempt and takes it back on failure
 * or destruction. The archive only borrows the block, so it is detached before the block is
 * released.
 */
#include "net/LQuillonConnectionBase.h"

LQuillonConnectionBase::~LQuillonConnectionBase()
{
  m_archive.DiscardBuffers();
  m_archive.SetReadBuffer(nullptr, 0);
  m_archive.SetWriteBuffer(nullptr, 0);
  m_buffer.Clear();
}

bool LQuillonConnectionBase::Prepare()
{
  Abort();
  // Abort has just recorded its own error, which would otherwise make the new attempt look failed.
  m_archive.Error().Clear();
  if (!m_buffer.AllocRaw(kBlockBytes)) {
    m_archive.Error().SetOutOfMemory();
    return false;
  }
  m_archive.SetReadBuffer(m_buffer.Data(), kBufferBytes);
  m_archive.SetWriteBuffer(m_buffer.Data() + kBufferBytes, kBufferBytes);
  m_archive.SetTimeout(kConnectTimeoutTicks);
  return true;
}

void LQuillonConnectionBase::Abort()
{
  m_archive.DiscardBuffers();
  if (m_archive.Socket().HasImplementation())
    m_archive.Socket().Close(true);
  m_archive.SetReadBuffer(nullptr, 0);
  m_archive.SetWriteBuffer(nullptr, 0);
  m_buffer.Clear();
  m_archive.Error().SetError("Connection aborted!");
}

bool LQuillonConnectionBase::HandleUnknownCommand()
{
  Abort();
  return false;
}
