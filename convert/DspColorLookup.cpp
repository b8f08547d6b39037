/*
 * Turns an RGB colour into a palette index by rounding each component to a cell and reading one
 * byte from a cube of precomputed answers. The first lookup in a slot fills the whole cube in
 * private memory and then publishes it, so later lookups cost only the rounding and the read.
 * Filling compares cell colours with the palette rows by the hue-weighted distance of
 * DspMatchColor. The cell layout, red then green then blue, is shared by builders and lookups, and
 * a slot must stay paired with one CacheKind because it does not record which table it holds.
 */
#include "convert/DspColorLookup.h"

#include <cstdlib>

#include "convert/ColorModels.h"
#include "convert/ConvertGlobals.h"
#include "convert/DspMatchColor.h"
#include "convert/DspPalettes.h"

namespace {

constexpr int kCells16 = 16;
constexpr int kCells32 = 32;
// Greys of the third palette: components that differ pairwise by less than this.
constexpr int kThirdGreySpread = 16;

int SquaredRgbDistance(int r1, int g1, int b1, const DspPaletteRow& row)
{
  const int dr = row.red - r1;
  const int dg = row.green - g1;
  const int db = row.blue - b1;
  return dr * dr + dg * dg + db * db;
}

DspMatchColor RowColor(int row)
{
  const DspPaletteRow& p = DspPaletteTable[std::size_t(row)];
  return DspMatchColor::Of(p.red, p.green, p.blue);
}

// The first of count rows from first that is nearest to the colour; ties go to the earlier row.
int NearestRow(const DspMatchColor& colour, const DspMatchColor* rows, int first, int count)
{
  // The rows array starts at 0 while the result is a row of the whole palette table, hence first +
  // i. The cell colour has to be the receiver of DistanceTo: the hue term is weighted by the
  // receiver's saturation and value, so swapping the sides changes the result.
  int best = first;
  int bestDistance = colour.DistanceTo(rows[0]);
  for (int i = 1; i < count; ++i) {
    const int distance = colour.DistanceTo(rows[i]);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = first + i;
    }
  }
  return best;
}

// The cell's colour at full brightness: scaled so that its largest component is 255; black
// counts as white.
DspMatchColor FullBrightness(int r, int g, int b)
{
  int m = r > g ? r : g;
  if (b > m)
    m = b;
  if (m == 0)
    return DspMatchColor::Of(255, 255, 255);
  if (m < 255) {
    // Scaling keeps the ratio of the components: (17, 34, 0) has m = 34 and becomes (127, 255, 0).
    r = ClampComponent(r * 255 / m);
    g = ClampComponent(g * 255 / m);
    b = ClampComponent(b * 255 / m);
  }
  return DspMatchColor::Of(r, g, b);
}

void BuildPalette64Table(std::uint8_t* table, bool refineLevels)
{
  DspMatchColor level0[16];
  for (int c = 0; c < 16; ++c)
    level0[c] = RowColor(kPalette64First + c);
  for (int i = 0; i < kCells16; ++i)
    for (int j = 0; j < kCells16; ++j)
      for (int k = 0; k < kCells16; ++k) {
        const int r = 17 * i;
        const int g = 17 * j;
        const int b = 17 * k;
        // Dark cells are brightened first, so that hue and not darkness decides among the sixteen
        // brightest rows.
        int best = NearestRow(FullBrightness(r, g, b), level0, kPalette64First, 16);
        if (refineLevels) {
          // The same colour at its four levels, matched by plain RGB distance to the cell.
          const int colour = best;
          int bestDistance = SquaredRgbDistance(r, g, b, DspPaletteTable[std::size_t(colour)]);
          for (int level = 1; level < 4; ++level) {
            // Levels of one colour lie 16 rows apart. Cell (68, 0, 0) matches row 4 at full
            // brightness; its levels have red 255, 191, 127 and 63, and the last is only 5 away,
            // so row 52 wins.
            const int row = colour + 16 * level;
            const int distance = SquaredRgbDistance(r, g, b, DspPaletteTable[std::size_t(row)]);
            if (distance < bestDistance) {
              bestDistance = distance;
              best = row;
            }
          }
        }
        table[(i * kCells16 + j) * kCells16 + k] = std::uint8_t(DspPaletteTable[std::size_t(best)].index);
      }
}

// The colour of cell i of the 32-step axis: 0, 8, 16, 24, 33 ... 255.
int Cell32Component(int i) { return 33 * i / 4; }

void BuildPalette32Table(std::uint8_t* table, int firstRow, int rowCount, bool greysToWhite)
{
  DspMatchColor rows[kPalette256Count];
  for (int n = 0; n < rowCount; ++n)
    rows[n] = RowColor(firstRow + n);
  for (int i = 0; i < kCells32; ++i)
    for (int j = 0; j < kCells32; ++j)
      for (int k = 0; k < kCells32; ++k) {
        const int r = Cell32Component(i);
        const int g = Cell32Component(j);
        const int b = Cell32Component(k);
        std::uint8_t index;
        // All three pairs are tested because closeness does not carry over: 0, 8 and 16 differ by
        // 8 from neighbour to neighbour, yet by 16 end to end, and so are not grey.
        if (greysToWhite && std::abs(r - g) < kThirdGreySpread && std::abs(g - b) < kThirdGreySpread
            && std::abs(r - b) < kThirdGreySpread)
          index = std::uint8_t(kThirdPaletteGreyIndex);
        else
          index = std::uint8_t(DspPaletteTable[std::size_t(NearestRow(DspMatchColor::Of(r, g, b), rows, firstRow, rowCount))].index);
        table[(i * kCells32 + j) * kCells32 + k] = index;
      }
}

enum class CacheKind { Palette64Refined, Palette64, Palette256, Third };

// The published table of the slot, built and published first when there is none; null when
// the table cannot be allocated.
const std::uint8_t* CacheTable(LColorCacheSlot& slot, CacheKind kind)
{
  if (const std::uint8_t* table = slot.Get())
    return table;
  const bool small = kind == CacheKind::Palette64Refined || kind == CacheKind::Palette64;
  const int cells = small ? kCells16 * kCells16 * kCells16 : kCells32 * kCells32 * kCells32;
  AMem<std::uint8_t> block;
  std::uint8_t* table = block.AllocRaw(cells);
  if (!table)
    return nullptr;
  switch (kind) {
  case CacheKind::Palette64Refined:
    BuildPalette64Table(table, true);
    break;
  case CacheKind::Palette64:
    BuildPalette64Table(table, false);
    break;
  case CacheKind::Palette256:
    BuildPalette32Table(table, kPalette256First, kPalette256Count, false);
    break;
  case CacheKind::Third:
    BuildPalette32Table(table, kThirdPaletteFirst, kThirdPaletteCount, true);
    break;
  }
  // Publish may keep another thread's table and free this one, so its return value is used and not
  // the local pointer.
  return slot.Publish(block);
}

int Cell16(int component)
{
  // Adding 8 rounds instead of cutting; from 248 up the quotient is 16, one past the last cell, so
  // it is capped at 15.
  const int c = (ClampComponent(component) + 8) / 16;
  return c < kCells16 - 1 ? c : kCells16 - 1;
}

int Cell32(int component)
{
  // The same rounding with cells of 8: 252 and above would give 32 and are capped at 31.
  const int c = (ClampComponent(component) + 4) / 8;
  return c < kCells32 - 1 ? c : kCells32 - 1;
}

std::uint8_t Lookup32(LColorCacheSlot& slot, CacheKind kind, int red, int green, int blue)
{
  const std::uint8_t* table = CacheTable(slot, kind);
  if (!table)
    return 0;
  return table[(Cell32(red) * kCells32 + Cell32(green)) * kCells32 + Cell32(blue)];
}

} // namespace

std::uint8_t LookupPalette64(int red, int green, int blue, int mode)
{
  const bool refined = mode == 0;
  LColorCacheSlot& slot = refined ? DspLookupCache64Refined : DspLookupCache64;
  const std::uint8_t* table = CacheTable(slot, refined ? CacheKind::Palette64Refined : CacheKind::Palette64);
  if (!table)
    return 0;
  return table[(Cell16(red) * kCells16 + Cell16(green)) * kCells16 + Cell16(blue)];
}

std::uint8_t LookupPalette256(int red, int green, int blue)
{
  return Lookup32(DspLookupCache256, CacheKind::Palette256, red, green, blue);
}

std::uint8_t LookupThirdPalette(int red, int green, int blue)
{
  return Lookup32(DspLookupCacheThird, CacheKind::Third, red, green, blue);
}
