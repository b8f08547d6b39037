#pragma once
// LDspEntry: one DSP heard on the network, as the DSP directory keeps it and hands out copies.

#include <cstdint>

#include "system/defines/XAString.h"

struct LDspEntry {
  // As announced, at most 32 characters.
  XAString<char> name;
  // IPv4, host order.
  std::uint32_t address { 0 };
  // The info word of the DSP's last announcement; opaque to the system.
  std::int32_t info { 0 };
  // Tick (10 ms) of the last announcement.
  std::int32_t lastHeard { 0 };
};
