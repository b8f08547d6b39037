/*
 * Packs a compressor's settings into a record of six 32-bit words and reads them back. The words
 * are put together byte by byte, so the host's byte order and alignment do not matter.
 */
#include "platform/video/LVideoCodecState.h"

#include <algorithm>

namespace {

void PutWord(std::uint8_t* out, DWORD value)
{
  out[0] = std::uint8_t(value);
  out[1] = std::uint8_t(value >> 8);
  out[2] = std::uint8_t(value >> 16);
  out[3] = std::uint8_t(value >> 24);
}

DWORD GetWord(const std::uint8_t* in)
{
  return DWORD(in[0]) | (DWORD(in[1]) << 8) | (DWORD(in[2]) << 16) | (DWORD(in[3]) << 24);
}

} // namespace

void LVideoCodecState::Serialize(std::uint8_t* out) const
{
  PutWord(out, handler);
  PutWord(out + 4, kVersion);
  PutWord(out + 8, quality);
  PutWord(out + 12, keyFrameInterval);
  PutWord(out + 16, bitRate);
  PutWord(out + 20, DWORD(speed));
}

bool LVideoCodecState::Parse(const std::uint8_t* data, std::int64_t size, DWORD expectedHandler)
{
  if (!data || size != kRecordBytes)
    return false;
  if (GetWord(data) != expectedHandler || GetWord(data + 4) != kVersion)
    return false;
  // Fields change only from here on, so a refused record leaves the state untouched.
  handler = expectedHandler;
  quality = std::min<DWORD>(GetWord(data + 8), 10000);
  keyFrameInterval = std::clamp<DWORD>(GetWord(data + 12), 1, kMaxKeyFrameInterval);
  bitRate = std::min<DWORD>(GetWord(data + 16), kMaxBitRate);
  // Clamping before the cast keeps the enum valid: a stored 7 becomes Slow (2).
  speed = Speed(std::min<DWORD>(GetWord(data + 20), DWORD(Speed::Slow)));
  return true;
}
