#pragma once
// The nearest DSP palette colour for an RGB colour, through cache tables built on first use:
// a 16 x 16 x 16 table per mode for the 64-colour palette, 32 x 32 x 32 tables for the
// 256-colour and the third palette. The tables live in the process-wide cache slots
// (ConvertGlobals.h); see LColorCacheSlot for how they are built and shared between threads.
//
// Components outside 0 to 255 are clamped first. When a table cannot be allocated the lookup
// answers 0 and the next call tries again.

#include <cstdint>

// Mode 0 refines the hue match over the four brightness levels of the palette; any other mode
// keeps the full-brightness row.
std::uint8_t LookupPalette64(int red, int green, int blue, int mode);
std::uint8_t LookupPalette256(int red, int green, int blue);
std::uint8_t LookupThirdPalette(int red, int green, int blue);
