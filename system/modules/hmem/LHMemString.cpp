/*
 * Measures the text, then sets the length only once its copy exists.
 */
#include "system/modules/hmem/LHMemString.h"

#include <cstring>

LHMemString::LHMemString(const char* text)
{
  std::size_t length = text ? std::strlen(text) : 0;
  // INT32_MAX is refused because adding the terminator would overflow the count.
  if (length == 0 || length >= std::size_t(INT32_MAX))
    return;
  if (char* data = static_cast<char*>(AllocBytes(std::int32_t(length + 1), 0))) {
    std::memcpy(data, text, length + 1);
    m_length = std::int32_t(length);
  }
}
