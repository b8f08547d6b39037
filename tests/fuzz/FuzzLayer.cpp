/*
 * Runs plaintext through LArchiveCrypt into an in-memory archive that copies its content aside at
 * its first close, since the layer closes the raw archive before FuzzEncipher can read the result.
 */
#include "tests/fuzz/FuzzLayer.h"

#include "system/archive/LArchiveCrypt.h"

void FuzzCapturingArchive::OpenOver(const std::uint8_t* data, std::size_t size)
{
  OpenWrite(0);
  if (size > 0)
    WriteRaw(data, int(size));
  Seek(0);
  m_closed = false;
}

bool FuzzCapturingArchive::Close(bool force)
{
  if (!m_closed) {
    m_captured = GetString();
    m_closed = true;
  }
  return LArchiveXString<XAString<char>>::Close(force);
}

XAString<char> FuzzEncipher(const std::uint8_t* prefix, std::size_t prefixSize, const std::uint8_t* data,
  std::size_t size)
{
  if (size > std::size_t(LArchiveCrypt::kMaxLength) || prefixSize > std::size_t(LArchiveCrypt::kPrefixBytes))
    return XAString<char>();
  FuzzCapturingArchive raw(int(size) + LArchiveCrypt::kDataOffset + 8);
  // The prefix goes in before Attach, because the layer builds on what the raw archive already
  // holds.
  if (prefixSize > 0)
    raw.WriteRaw(prefix, int(prefixSize));
  raw.Flush();
  LArchiveCrypt layer;
  if (!layer.Attach(&raw, false))
    return XAString<char>();
  layer.WriteRaw(data, int(size));
  if (!layer.Close(false))
    return XAString<char>();
  return raw.Captured();
}
