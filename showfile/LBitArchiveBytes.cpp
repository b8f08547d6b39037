#include "showfile/LBitArchiveBytes.h"

namespace {
constexpr std::uint32_t LowBits(std::uint32_t value, int n)
{
  return n >= 32 ? value : value & ((std::uint32_t(1) << n) - 1);
}
} // namespace

void LBitArchiveBytes::WriteBits(std::uint32_t value, int n)
{
  if (n > kMaxFieldBits)
    n = kMaxFieldBits;
  if (n <= 0)
    return;
  // The pending bits of the output byte (8 - free of them, from its top) and the field below
  // them, in one register; every whole byte at its top goes out.
  const int pending = 8 - m_writeBitsFree;
  std::uint64_t bits = std::uint64_t(m_writeByte >> m_writeBitsFree) << n | LowBits(value, n);
  int count = pending + n;
  if (count >= 8) {
    // As Flush does for every byte written out: a half-read input byte is dropped.
    m_readByte = 0;
    m_readBitsLeft = 0;
  }
  while (count >= 8) {
    count -= 8;
    WriteByte(std::uint8_t(bits >> count));
  }
  m_writeBitsFree = 8 - count;
  m_writeByte = std::uint8_t((bits & ((std::uint64_t(1) << count) - 1)) << m_writeBitsFree);
}

std::uint32_t LBitArchiveBytes::ReadBits(int n)
{
  if (n > kMaxFieldBits)
    n = kMaxFieldBits;
  std::uint64_t result = 0;
  while (n > 0) {
    if (m_readBitsLeft >= n) {
      m_readBitsLeft -= n;
      result |= std::uint64_t(m_readByte >> m_readBitsLeft);
      m_readByte = std::uint8_t(LowBits(m_readByte, m_readBitsLeft));
      break;
    }
    result |= std::uint64_t(m_readByte) << (n - m_readBitsLeft);
    n -= m_readBitsLeft;
    m_readByte = ReadByte();
    m_readBitsLeft = 8;
  }
  return std::uint32_t(result);
}

void LBitArchiveBytes::Flush()
{
  if (m_writeBitsFree < 8)
    WriteByte(m_writeByte);
  m_writeByte = 0;
  m_writeBitsFree = 8;
  m_readByte = 0;
  m_readBitsLeft = 0;
}
