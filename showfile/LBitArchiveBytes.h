#pragma once
// LBitArchiveBytes: a bit stream cut into bytes. The first bit written into a byte takes its
// highest free bit; a field of n bits is written from bit n - 1 down. The byte source and target
// are the derived class's (ReadByte, WriteByte); here they give zeros and swallow bytes.

#include <cstdint>

#include "showfile/LBitArchive.h"

class LBitArchiveBytes : public LBitArchive {
public:
  static constexpr int kMaxFieldBits = 32;

  void WriteBits(std::uint32_t value, int n) override;
  std::uint32_t ReadBits(int n) override;
  virtual std::uint8_t ReadByte() { return 0; }
  virtual void WriteByte(std::uint8_t) {}
  // Writes out a partly filled output byte (its unused low bits 0), then drops any half-read
  // input byte, so that the stream ends and restarts on a byte boundary.
  virtual void Flush();

  int HeldBits(std::uint8_t& byte) const override
  {
    byte = m_readByte;
    return m_readBitsLeft;
  }
  void SetHeldBits(std::uint8_t byte, int count) override
  {
    m_readBitsLeft = count > 0 && count < 8 ? count : 0;
    m_readByte = std::uint8_t(byte & ((1u << m_readBitsLeft) - 1));
  }

private:
  std::uint8_t m_readByte { 0 }; // unread bits, right-aligned
  int m_readBitsLeft { 0 };
  std::uint8_t m_writeByte { 0 }; // filled from the top bit down
  int m_writeBitsFree { 8 };
};
