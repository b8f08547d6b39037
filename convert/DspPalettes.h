#pragma once
// The three stored DSP palettes as one table of 385 rows {index, red, green, blue}: rows 0 to 63
// the 64-colour palette (four brightness levels of sixteen colours), rows 64 to 319 the
// 256-colour palette, rows 320 to 384 the third palette (64 colours and an extra black row that
// answers as white's index 56). A row's index is the DSP colour number a lookup returns.
//
// Constant data, computed by the compiler from the palettes' construction rules, so it is ready
// before any code runs.

#include <array>
#include <cstdint>

struct DspPaletteRow {
  std::int32_t index;
  std::int32_t red;
  std::int32_t green;
  std::int32_t blue;
};

constexpr int kDspPaletteRows = 385;
constexpr int kPalette64First = 0;
constexpr int kPalette64Count = 64;
constexpr int kPalette256First = 64;
constexpr int kPalette256Count = 256;
constexpr int kThirdPaletteFirst = 320;
constexpr int kThirdPaletteCount = 65; // with the extra black row
// The third palette's index for greys, white and black.
constexpr int kThirdPaletteGreyIndex = 56;

extern const std::array<DspPaletteRow, kDspPaletteRows> DspPaletteTable;
