#include "showfile/LBitLArchive.h"

#include "system/archive/LArchiveBase.h"

CError& LBitLArchive::GetError() { return m_archive ? m_archive->Error() : LBitArchiveBytes::GetError(); }

const CError& LBitLArchive::GetError() const { return m_archive ? m_archive->Error() : LBitArchiveBytes::GetError(); }

std::uint8_t LBitLArchive::ReadByte() { return m_archive ? std::uint8_t(m_archive->ReadUInt8()) : 0; }

void LBitLArchive::WriteByte(std::uint8_t byte)
{
  if (m_archive)
    m_archive->WriteUInt8(byte);
}

int LBitLArchive::BufferedBytes(const std::uint8_t*& bytes)
{
  if (!m_archive) {
    bytes = nullptr;
    return 0;
  }
  bytes = reinterpret_cast<const std::uint8_t*>(m_archive->ReadCursor());
  return bytes ? m_archive->ReadBufferedCount() : 0;
}

void LBitLArchive::TakeBytes(int count)
{
  if (m_archive && count > 0)
    m_archive->SkipRaw(count, count);
}

bool LBitLArchive::ShowBytes(int count)
{
  if (!m_archive || !m_archive->HasReadBuffer() || m_archive->IsError())
    return false;
  if (m_archive->ReadBufferedCount() >= count)
    return true;
  // Only bytes the size vouches for: asking for more could reach the end of the data, which
  // records an error that a bit-by-bit reader would not meet.
  const std::int64_t left = std::int64_t(m_archive->GetSize()) - m_archive->Tell();
  if (left < count)
    return false;
  return m_archive->FillReadBuffer(count) >= count;
}
