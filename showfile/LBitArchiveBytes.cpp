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
  while (n > 0) {
    value = LowBits(value, n);
    if (m_writeBitsFree > n) {
      m_writeByte = std::uint8_t(m_writeByte | (value << (m_writeBitsFree - n)));
      m_writeBitsFree -= n;
      return;
    }
    m_writeByte = std::uint8_t(m_writeByte | (value >> (n - m_writeBitsFree)));
    n -= m_writeBitsFree;
    m_writeBitsFree = 0;
    Flush();
  }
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
