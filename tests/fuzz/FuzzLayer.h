#pragma once
// The outer layers that the targets build around fuzzed inner bytes, so that the readers behind
// a checksum and a cipher are reached: the enciphering archive layer as the program writes it.

#include <cstddef>
#include <cstdint>

#include "system/archive/LArchiveXString.h"
#include "system/defines/XAString.h"

// A string archive opened for writing that keeps its content when it is closed: the enciphering
// layer closes its raw archive, and the caller wants the raw bytes afterwards.
class FuzzCapturingArchive : public LArchiveXString<XAString<char>> {
public:
  explicit FuzzCapturingArchive(int capacity) : LArchiveXString<XAString<char>>(capacity) {}
  // Writing over existing bytes, standing at offset 0 (a file opened for update).
  void OpenOver(const std::uint8_t* data, std::size_t size);
  bool Close(bool force) override;
  const XAString<char>& Captured() const { return m_captured; }

private:
  XAString<char> m_captured;
  bool m_closed { false };
};

// The raw bytes of a new enciphering layer holding size bytes of plaintext, behind prefixSize
// bytes of prefix (the layer pads the prefix with zeros to 64 bytes). Empty when the layer
// refused.
XAString<char> FuzzEncipher(const std::uint8_t* prefix, std::size_t prefixSize, const std::uint8_t* data,
  std::size_t size);
