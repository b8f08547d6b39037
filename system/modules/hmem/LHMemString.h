#pragma once
// LHMemString: a terminated byte string copied into a memory-manager block, with its length.

#include <cstdint>

#include "system/modules/hmem/LHMemPtr.h"

class LHMemString : public LHMemPtr {
public:
  LHMemString() = default;
  // Copies the text with its terminator into a new block; a null or empty text gives length 0
  // and no block.
  explicit LHMemString(const char* text);

  std::int32_t Length() const { return m_length; }
  const char* Text() const { return As<const char>(); }

private:
  std::int32_t m_length { 0 };
};
