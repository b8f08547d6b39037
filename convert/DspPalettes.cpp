/*
 * Works out the palette rows from base colours and step formulas while compiling. BuildTable runs
 * three builders in turn, each filling its own range of one array, so their order does not matter
 * but their ranges must not overlap. Within a builder a colour number serves both as the offset
 * from the palette's first row and as the stored index, except for the black row that closes the
 * third palette. The static assertions stop the build when a changed formula moves one of the
 * sampled values.
 */
#include "convert/DspPalettes.h"

#include <array>

namespace {

using PaletteArray = std::array<DspPaletteRow, kDspPaletteRows>;

struct Rgb {
  int r;
  int g;
  int b;
};

// round(x) = floor(x + 0.5) of a non-negative fraction num / den.
constexpr int RoundFraction(int num, int den) { return (2 * num + den) / (2 * den); }

constexpr void Put(PaletteArray& t, int row, int index, Rgb c) { t[std::size_t(row)] = DspPaletteRow { index, c.r, c.g, c.b }; }

// The sixteen colours of the 64-colour palette at full brightness.
constexpr Rgb kBase16[16] = {
  { 255, 255, 255 }, { 255, 128, 128 }, { 128, 255, 128 }, { 128, 128, 255 },
  { 255, 0, 0 }, { 255, 128, 0 }, { 255, 255, 0 }, { 128, 255, 0 },
  { 0, 255, 0 }, { 0, 255, 128 }, { 0, 255, 255 }, { 0, 128, 255 },
  { 0, 0, 255 }, { 128, 0, 255 }, { 255, 0, 255 }, { 255, 0, 128 },
};

constexpr void BuildPalette64(PaletteArray& t)
{
  for (int level = 0; level < 4; ++level)
    for (int c = 0; c < 16; ++c) {
      const Rgb base = kBase16[c];
      const int n = 16 * level + c;
      const int scale = 4 - level;
      // Division truncates: colour 1 at level 1 is (255, 128, 128) * 3 / 4 = (191, 96, 96), stored
      // at number 17.
      Put(t, kPalette64First + n, n, Rgb { base.r * scale / 4, base.g * scale / 4, base.b * scale / 4 });
    }
}

constexpr void BuildPalette256(PaletteArray& t)
{
  auto put = [&t](int n, Rgb c) { Put(t, kPalette256First + n, n, c); };
  constexpr Rgb kPrimaries[8] = {
    { 0, 0, 0 }, { 255, 255, 255 }, { 255, 0, 0 }, { 255, 255, 0 },
    { 0, 255, 0 }, { 0, 255, 255 }, { 0, 0, 255 }, { 255, 0, 255 },
  };
  for (int n = 0; n < 8; ++n)
    put(n, kPrimaries[n]);

  // Three colour wheels of 66 entries, six segments of 11 steps from (hi, lo, lo) around.
  constexpr int kWheelLow[3] = { 128, 0, 0 };
  // Low and high per wheel: 128 to 255 is pale, 0 to 255 full, 0 to 128 dark.
  constexpr int kWheelHigh[3] = { 255, 255, 128 };
  for (int wheel = 0; wheel < 3; ++wheel) {
    const int lo = kWheelLow[wheel];
    const int hi = kWheelHigh[wheel];
    // Wheels start at 8, 74 and 140; the last ends at 205, just before the shades.
    const int start = 8 + 66 * wheel;
    for (int segment = 0; segment < 6; ++segment)
      for (int s = 0; s <= 10; ++s) {
        // s stops at 10 of 11, so a segment ends short of its corner and the next one starts on it
        // without a duplicate. In the first wheel s = 1 gives 127 / 11, rounded to 12, so number 9
        // is (255, 140, 128).
        const int step = RoundFraction((hi - lo) * s, 11);
        Rgb c {};
        switch (segment) {
        case 0: c = { hi, lo + step, lo }; break; // green rises
        case 1: c = { hi - step, hi, lo }; break; // red falls
        case 2: c = { lo, hi, lo + step }; break; // blue rises
        case 3: c = { lo, hi - step, hi }; break; // green falls
        case 4: c = { lo + step, lo, hi }; break; // red rises
        default: c = { hi, lo, hi - step }; break; // blue falls
        }
        put(start + 11 * segment + s, c);
      }
  }

  // Red, yellow, green, cyan, blue, magenta in four shades each: (full, empty) component pairs.
  constexpr Rgb kShadeMask[6] = { { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 }, { 0, 1, 1 }, { 0, 0, 1 }, { 1, 0, 1 } };
  constexpr int kShadeFull[4] = { 255, 255, 192, 64 };
  constexpr int kShadeEmpty[4] = { 192, 64, 0, 0 };
  for (int colour = 0; colour < 6; ++colour)
    for (int shade = 0; shade < 4; ++shade) {
      const Rgb m = kShadeMask[colour];
      const int full = kShadeFull[shade];
      const int empty = kShadeEmpty[shade];
      // Red, for example, takes 206 to 209: (255, 192, 192), (255, 64, 64), (192, 0, 0), (64, 0,
      // 0).
      put(206 + 4 * colour + shade, Rgb { m.r ? full : empty, m.g ? full : empty, m.b ? full : empty });
    }

  put(230, Rgb { 255, 96, 96 });

  for (int n = 231; n <= 255; ++n) {
    const int k = n - 231;
    // A ramp from white to black in 24 steps: k = 0 gives 256, which is capped to 255, k = 1 gives
    // 245 and k = 24 gives 0.
    int level = RoundFraction(256 * (24 - k), 24);
    if (level > 255)
      level = 255;
    put(n, Rgb { level, level, level });
  }
}

constexpr void BuildThirdPalette(PaletteArray& t)
{
  auto put = [&t](int n, Rgb c) { Put(t, kThirdPaletteFirst + n, n, c); };
  // Green climbs by 16, and 16 * 16 = 256 would exceed a component's range, so the last step is
  // 255.
  for (int n = 0; n <= 16; ++n)
    put(n, Rgb { 255, n == 16 ? 255 : 16 * n, 0 });
  for (int n = 17; n <= 23; ++n)
    put(n, Rgb { 255 - 32 * (n - 16), 255, 0 });
  put(24, Rgb { 0, 255, 0 });
  for (int n = 25; n <= 31; ++n)
    put(n, Rgb { 0, 255, 32 * (n - 24) });
  constexpr Rgb kBlues[8] = { { 0, 130, 255 }, { 0, 114, 255 }, { 0, 104, 255 }, { 10, 96, 255 },
                              { 0, 82, 255 },  { 0, 74, 255 },  { 0, 64, 255 },  { 0, 32, 255 } };
  for (int n = 32; n <= 39; ++n)
    put(n, kBlues[n - 32]);
  put(40, Rgb { 0, 0, 255 });
  for (int n = 41; n <= 47; ++n)
    put(n, Rgb { 32 * (n - 40), 0, 255 });
  put(48, Rgb { 255, 0, 255 });
  for (int n = 49; n <= 55; ++n)
    put(n, Rgb { 255, 32 * (n - 48), 255 });
  put(56, Rgb { 255, 255, 255 });
  put(57, Rgb { 255, 224, 224 });
  // The same white as number 56; a search that keeps the earlier row on a tie answers 56.
  put(58, Rgb { 255, 255, 255 });
  constexpr Rgb kPinks[5] = { { 255, 160, 160 }, { 255, 128, 128 }, { 255, 96, 96 }, { 255, 64, 64 }, { 255, 32, 32 } };
  for (int n = 59; n <= 63; ++n)
    put(n, kPinks[n - 59]);
  // Calls Put directly because offset 64 and index 56 differ, which the put shorthand cannot
  // express.
  Put(t, kThirdPaletteFirst + 64, kThirdPaletteGreyIndex, Rgb { 0, 0, 0 });
}

constexpr PaletteArray BuildTable()
{
  PaletteArray t {};
  BuildPalette64(t);
  BuildPalette256(t);
  BuildThirdPalette(t);
  return t;
}

constexpr PaletteArray kTable = BuildTable();

// A few rows checked against the palettes' published colours.
static_assert(kTable[52].red == 63 && kTable[17].green == 96);
static_assert(kTable[kPalette256First + 8].green == 128 && kTable[kPalette256First + 19].blue == 128);
static_assert(kTable[kPalette256First + 232].red == 245 && kTable[kPalette256First + 255].red == 0);
static_assert(kTable[kThirdPaletteFirst + 64].index == 56 && kTable[kThirdPaletteFirst + 31].blue == 224);

} // namespace

// Declared extern in the header, so this constant-initialised definition has external linkage.
constexpr std::array<DspPaletteRow, kDspPaletteRows> DspPaletteTable = kTable;
