/*
 * Checks colour matching from the bottom up: first the palette rows, then the lookups that turn a
 * colour into a palette index, then the LPicColor operations that store such an index and can
 * replace the colour with the palette's. The three palettes sit in one table, DspPaletteTable, and
 * are reached by adding kPalette256First or kThirdPaletteFirst to a row number, while the
 * 64-colour palette starts at row 0. The lookups fill caches shared by the whole process on first
 * use, so a test that needs those caches empty must run before these.
 */
#include <gtest/gtest.h>

#include "convert/ColorModels.h"
#include "convert/DspColorLookup.h"
#include "convert/DspPalettes.h"
#include "convert/LPicColor.h"

namespace {

// The defaulted comparison and the stream operator below let EXPECT_EQ compare whole colours and
// print both on a mismatch.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Takes a row of the whole table, not an index within one palette; callers add the palette's first
// row themselves.
Rgb RowColor(int row)
{
  const DspPaletteRow& p = DspPaletteTable[std::size_t(row)];
  return Rgb { p.red, p.green, p.blue };
}

int RowIndex(int row) { return DspPaletteTable[std::size_t(row)].index; }

// Stays in the same namespace as Rgb so that GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

} // namespace

// A row is 16 * level + colour, with level 0 the brightest. Row 33, for example, is colour 1 at
// level 2: (127, 64, 64).
TEST(DspPalettes, Palette64Levels)
{
  const int fullLevels[4] = { 255, 191, 127, 63 };
  const int halfLevels[4] = { 128, 96, 64, 32 };
  for (int level = 0; level < 4; ++level) {
    EXPECT_EQ(RowColor(16 * level + 0), (Rgb { fullLevels[level], fullLevels[level], fullLevels[level] })) << level;
    EXPECT_EQ(RowColor(16 * level + 1), (Rgb { fullLevels[level], halfLevels[level], halfLevels[level] })) << level;
    EXPECT_EQ(RowColor(16 * level + 12), (Rgb { 0, 0, fullLevels[level] })) << level;
  }
  for (int row = 0; row < kPalette64Count; ++row)
    EXPECT_EQ(RowIndex(row), row);
}

TEST(DspPalettes, Palette256Rows)
{
  struct Case {
    int index;
    Rgb colour;
  };
  const Case cases[] = {
    { 0, { 0, 0, 0 } },         { 1, { 255, 255, 255 } },   { 7, { 255, 0, 255 } },
    { 8, { 255, 128, 128 } },   { 9, { 255, 140, 128 } },   { 19, { 255, 255, 128 } },
    { 73, { 255, 128, 140 } },  { 74, { 255, 0, 0 } },      { 80, { 255, 139, 0 } },
    { 140, { 128, 0, 0 } },     { 205, { 128, 0, 12 } },    { 206, { 255, 192, 192 } },
    { 209, { 64, 0, 0 } },      { 210, { 255, 255, 192 } }, { 229, { 64, 0, 64 } },
    { 230, { 255, 96, 96 } },
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowColor(kPalette256First + c.index), c.colour) << c.index;
    EXPECT_EQ(RowIndex(kPalette256First + c.index), c.index);
  }
  const int greys[25] = { 255, 245, 235, 224, 213, 203, 192, 181, 171, 160, 149, 139, 128,
                          117, 107, 96,  85,  75,  64,  53,  43,  32,  21,  11,  0 };
  // The 25 greys end the palette, at indices 231 to 255. White and black therefore occur twice: at
  // 1 and 231, and at 0 and 255.
  for (int k = 0; k < 25; ++k)
    EXPECT_EQ(RowColor(kPalette256First + 231 + k), (Rgb { greys[k], greys[k], greys[k] })) << k;
}

TEST(DspPalettes, ThirdPaletteRows)
{
  const Rgb blues[8] = { { 0, 130, 255 }, { 0, 114, 255 }, { 0, 104, 255 }, { 10, 96, 255 },
                         { 0, 82, 255 },  { 0, 74, 255 },  { 0, 64, 255 },  { 0, 32, 255 } };
  // The blues are listed in full because they follow no even step: row 35 alone has some red in
  // it.
  for (int n = 32; n <= 39; ++n)
    EXPECT_EQ(RowColor(kThirdPaletteFirst + n), blues[n - 32]) << n;
  EXPECT_EQ(RowColor(kThirdPaletteFirst + 15), (Rgb { 255, 240, 0 }));
  EXPECT_EQ(RowColor(kThirdPaletteFirst + 16), (Rgb { 255, 255, 0 }));
  EXPECT_EQ(RowColor(kThirdPaletteFirst + 17), (Rgb { 223, 255, 0 }));
  EXPECT_EQ(RowColor(kThirdPaletteFirst + 47), (Rgb { 224, 0, 255 }));
  EXPECT_EQ(RowColor(kThirdPaletteFirst + 56), (Rgb { 255, 255, 255 }));
  EXPECT_EQ(RowColor(kThirdPaletteFirst + 63), (Rgb { 255, 32, 32 }));
  // The extra row: black, answering as white's index.
  EXPECT_EQ(RowColor(kThirdPaletteFirst + 64), (Rgb { 0, 0, 0 }));
  // Row 64 answers 56, not its own number, which keeps answers from this palette below 64.
  EXPECT_EQ(RowIndex(kThirdPaletteFirst + 64), 56);
}

// Mode 0 picks a brightness level as well as a colour: 36 is 16 * 2 + 4, red at level 2, and 48 is
// 16 * 3 + 0. Other modes tested here stay at level 0, so the same dark red gives 4.
TEST(DspColorLookup, KnownAnswers)
{
  EXPECT_EQ(LookupPalette64(255, 0, 0, 1), 4);
  EXPECT_EQ(LookupPalette64(128, 0, 0, 0), 36); // red at level 2
  EXPECT_EQ(LookupPalette64(128, 0, 0, 1), 4);
  EXPECT_EQ(LookupPalette64(0, 0, 0, 0), 48);   // black: white's darkest level
  EXPECT_EQ(LookupPalette64(0, 0, 0, 7), 0);    // any mode but 0 keeps full brightness
  EXPECT_EQ(LookupPalette64(255, 255, 255, 0), 0);
  EXPECT_EQ(LookupThirdPalette(100, 100, 100), 56);
  EXPECT_EQ(LookupThirdPalette(0, 0, 0), 56);
  EXPECT_EQ(LookupThirdPalette(0, 255, 0), 24);
  EXPECT_EQ(LookupThirdPalette(255, 0, 0), 0);
  // These colours also have later rows, such as red at 74, and the lower index is the one
  // expected.
  EXPECT_EQ(LookupPalette256(0, 0, 0), 0);
  EXPECT_EQ(LookupPalette256(255, 255, 255), 1);
  EXPECT_EQ(LookupPalette256(255, 0, 0), 2);
  EXPECT_EQ(LookupPalette256(0, 0, 255), 6);
}

// Components outside 0 to 255 answer as the nearest end, never as a cell outside the table.
TEST(DspColorLookup, ComponentsOutsideTheRangeClamp)
{
  EXPECT_EQ(LookupPalette64(-5, 300, -5, 0), LookupPalette64(0, 255, 0, 0));
  EXPECT_EQ(LookupPalette64(300, -5, -5, 1), LookupPalette64(255, 0, 0, 1));
  EXPECT_EQ(LookupPalette256(-5, 300, 300), LookupPalette256(0, 255, 255));
  EXPECT_EQ(LookupThirdPalette(-1000, -5, 300), LookupThirdPalette(0, 0, 255));
  // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
  // Both extremes must clamp without overflowing on the way.
  EXPECT_EQ(LookupPalette64(-2147483647 - 1, 2147483647, 0, 0), LookupPalette64(0, 255, 0, 0));
}

// Every cell of every table holds the index of the palette colour nearest to it, or, for a
// colour that the third palette takes as grey, white's index.
TEST(DspColorLookup, AnswersArePaletteIndices)
{
  // A step of 17 divides 255 evenly, so each channel takes 16 values including both ends, 4096
  // colours in all.
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 17) {
        EXPECT_LT(LookupPalette64(r, g, b, 0), 64);
        // Without levels only the first 16 rows can be an answer.
        EXPECT_LT(LookupPalette64(r, g, b, 1), 16);
        EXPECT_LT(LookupThirdPalette(r, g, b), 64);
      }
}

TEST(LPicColor, ThresholdWhitensDarkColoursOnly)
{
  LPicColor dark;
  dark.SetRGB(30, 20, 10);
  // Set after SetRGB, which clears the index. Threshold must then whiten the colour yet keep the
  // 9.
  dark.SetIndex(9);
  dark.Threshold(32);
  EXPECT_EQ(dark, LPicColor(255, 255, 255, 9));
  LPicColor red;
  red.SetRGB(40, 0, 0);
  // One component above the limit is enough to keep the colour: 40 exceeds 32 although green and
  // blue are 0.
  red.Threshold(32);
  EXPECT_EQ(red, LPicColor(40, 0, 0, 0));
}

TEST(LPicColor, SetRgbClampsAndClearsTheIndex)
{
  LPicColor c(1, 2, 3, 44);
  c.SetRGB(-7, 256, 128);
  EXPECT_EQ(c, LPicColor(0, 255, 128, 0));
}

TEST(LPicColor, PaletteMappingsStoreTheIndexAndApplyTheRowColour)
{
  LPicColor c;
  c.SetRGB(130, 10, 0);
  // Without apply only the index changes, so the next call starts from the same (130, 10, 0) and
  // finds 36 again before taking that row's colour.
  c.MapPalette64(0, false);
  EXPECT_EQ(c, LPicColor(130, 10, 0, 36));
  c.MapPalette64(0, true);
  EXPECT_EQ(c, LPicColor(127, 0, 0, 36));

  c.SetRGB(250, 5, 5);
  c.MapPalette256(true);
  EXPECT_EQ(c, LPicColor(255, 0, 0, 2));

  // A grey takes the third palette's white index, and with apply its colour is the first row
  // of that index: white.
  c.SetRGB(100, 104, 100);
  // The channels need not be equal to count as grey: here green is 4 above the others.
  c.MapThirdPalette(true);
  EXPECT_EQ(c, LPicColor(255, 255, 255, 56));
}

TEST(LPicColor, MappingByHueKeepsBrightness)
{
  // Half-bright red: matched as full red, then scaled back by its value 128.
  LPicColor c;
  c.SetRGB(128, 0, 0);
  // The index is 4, not the 36 that a plain lookup in mode 0 gives, because matching happens at
  // full brightness. The darkness goes into the colour instead: 255 * 128 / 256 = 127.
  c.MapPalette64ByHue(true, true, false);
  EXPECT_EQ(c, LPicColor(127, 0, 0, 4));

  // Without saturation: white's index in either palette.
  c.SetRGB(60, 60, 60);
  c.MapPalette64ByHue(false, true, false);
  EXPECT_EQ(c.Index(), 0);
  c.MapThirdPaletteByHue(false, true, false);
  EXPECT_EQ(c.Index(), 56);

  // Keep saturation: the hue at full saturation, then washed towards white by the colour's own.
  c.SetRGB(255, 128, 128);
  c.MapPalette64ByHue(true, false, true);
  EXPECT_EQ(c.Index(), 4);
  // The colour's saturation is 127 * 255 / 255 = 127, so the palette red weighs 127 and white the
  // remaining 128. Divided by 256 and truncated, that gives (254, 127, 127).
  EXPECT_EQ(c, LPicColor((255 * 127 + 255 * 128) / 256, (0 * 127 + 255 * 128) / 256, (0 * 127 + 255 * 128) / 256, 4));
}

TEST(LPicColor, QuantiseHueSnapsToTheIndexHue)
{
  LPicColor c;
  c.SetRGB(255, 20, 0); // hue 3: index 16, whose hue is 0
  // Passing false stores the index alone, which leaves (255, 20, 0) in place for the second call
  // to snap to hue 0.
  c.QuantiseHue(false);
  EXPECT_EQ(c, LPicColor(255, 20, 0, 16));
  c.QuantiseHue(true);
  EXPECT_EQ(c, LPicColor(255, 0, 0, 16));
  c.SetRGB(70, 70, 70);
  // A grey has no hue to snap to: it gets index 0 and keeps its colour even when the colour may be
  // replaced.
  c.QuantiseHue(true);
  EXPECT_EQ(c, LPicColor(70, 70, 70, 0));
}
