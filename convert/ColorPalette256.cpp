/*
 * Builds a 256-colour palette in layers and derives a brightness-scaled working copy and a
 * highlight partner for each index. Fixed colours fill 0 to 47, greys 48 to 63 and the colour cube
 * 64 to 188, while 189 to 255 keep a plain grey ramp. The build steps write the base palette
 * directly, so the working copy follows only through UpdateWorking, which SetEntries calls for the
 * span it changed. The contrast map reads both the slots and the cube table, so it has to be
 * rebuilt after either changes.
 */
#include "convert/ColorPalette256.h"

namespace {

// Entries 33 to 47 are only initial values; kSchemeColors replaces them when BuildSlots runs.
constexpr std::uint32_t kBaseColors[48] = {
  0x000000, 0x008000, 0x800000, 0x808000, 0x000080, 0x008080, 0x800080, 0xAAAAAA, 0x555555, 0x00FF00,
  0xFF0000, 0xFFFF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFFFF, 0x0080FF, 0x00FF80, 0x8000FF, 0x808080,
  0x8080FF, 0x80FF00, 0x80FF80, 0x80FFFF, 0xFF0080, 0xFF8000, 0xFF8080, 0xFF80FF, 0xFFFF80, 0x0000C0,
  0x00C000, 0xC00000, 0xC0C0C0, 0xA4B4B4, 0x647878, 0x1E2A2A, 0x000018, 0x008080, 0xC0C0C0, 0x90A0A0,
  0x0040C0, 0xC08080, 0xB49898, 0x000000, 0x0000C0, 0x000000, 0x000000, 0x000000,
};

// The colour scheme: entries 33 to 47 of the base palette.
constexpr ColorPalette256::Entry kSchemeColors[] = {
  { 33, 0x606060 }, { 34, 0x444444 }, { 35, 0x303030 }, { 36, 0x101010 }, { 37, 0x2B2B2B },
  { 38, 0x444444 }, { 39, 0x575655 }, { 40, 0x7D7870 }, { 41, 0x8C1E1E }, { 42, 0xB49898 },
  { 43, 0xE1E1E1 }, { 44, 0xFF7D0A }, { 45, 0xB45505 }, { 46, 0x262626 }, { 47, 0x161616 },
};

struct SlotValue {
  int slot;
  ColorPalette256::Slot value;
};

// Every slot not listed holds white on black, highlighted white on grey.
constexpr ColorPalette256::Slot kDefaultSlot { 15, 0, 15, 19 };
// Each row is the slot number, then text, background, highlighted text and highlighted background
// as palette indices: slot 9 is entry 0 on 15, highlighted 0 on 42.
constexpr SlotValue kSlotValues[] = {
  { 2, { 15, 2, 15, 10 } },   { 3, { 15, 1, 15, 9 } },    { 4, { 15, 4, 15, 12 } },   { 5, { 15, 3, 15, 11 } },
  { 6, { 15, 5, 15, 13 } },   { 7, { 15, 6, 15, 14 } },   { 8, { 15, 8, 15, 7 } },    { 9, { 0, 15, 0, 42 } },
  { 10, { 15, 10, 15, 2 } },  { 11, { 15, 9, 15, 1 } },   { 12, { 15, 12, 15, 4 } },  { 13, { 15, 11, 15, 3 } },
  { 14, { 15, 13, 15, 5 } },  { 15, { 15, 14, 15, 6 } },  { 16, { 15, 7, 15, 8 } },   { 18, { 43, 37, 15, 40 } },
  { 19, { 43, 46, 15, 40 } }, { 21, { 15, 45, 15, 40 } }, { 22, { 7, 46, 8, 40 } },   { 24, { 0, 38, 15, 40 } },
  { 25, { 44, 38, 15, 40 } }, { 27, { 43, 38, 15, 40 } }, { 28, { 44, 38, 15, 40 } }, { 29, { 19, 38, 8, 40 } },
  { 31, { 43, 39, 15, 40 } }, { 32, { 44, 39, 15, 40 } }, { 33, { 19, 39, 8, 40 } },  { 35, { 43, 39, 15, 40 } },
  { 36, { 44, 39, 15, 40 } }, { 37, { 19, 39, 8, 40 } },  { 39, { 43, 39, 15, 40 } }, { 40, { 44, 39, 15, 40 } },
  { 41, { 19, 39, 8, 40 } },  { 43, { 43, 47, 15, 40 } }, { 44, { 44, 47, 15, 40 } }, { 45, { 7, 47, 8, 40 } },
  { 47, { 15, 41, 15, 31 } }, { 48, { 11, 41, 11, 31 } }, { 49, { 32, 41, 0, 31 } },  { 51, { 31, 15, 31, 42 } },
  { 52, { 29, 15, 29, 42 } }, { 53, { 32, 15, 32, 42 } }, { 55, { 15, 2, 15, 10 } },  { 56, { 11, 2, 11, 10 } },
  { 57, { 0, 2, 0, 10 } },    { 59, { 0, 28, 0, 3 } },    { 60, { 29, 28, 29, 3 } },  { 61, { 31, 28, 31, 3 } },
  { 63, { 8, 46, 8, 40 } },
};

// Highlight partners fixed by the scheme, applied in this order after the slots' own.
constexpr int kContrastPairs[][2] = {
  { 39, 40 }, { 38, 40 }, { 0, 19 },  { 4, 12 },  { 12, 4 },  { 1, 9 },   { 5, 13 },  { 16, 17 }, { 9, 1 },
  { 17, 16 }, { 13, 5 },  { 2, 10 },  { 6, 14 },  { 18, 24 }, { 3, 11 },  { 19, 32 }, { 20, 28 }, { 21, 25 },
  { 22, 27 }, { 23, 26 }, { 10, 2 },  { 24, 18 }, { 14, 6 },  { 25, 21 }, { 26, 23 }, { 27, 22 }, { 11, 3 },
  { 28, 20 }, { 15, 42 }, { 0, 19 },  { 8, 7 },   { 19, 32 }, { 7, 8 },   { 32, 40 },
};

// The levels are 64 apart, except that the top one is 255 because 256 would not fit a channel.
constexpr int kCubeLevels[5] = { 0, 64, 128, 192, 255 };
constexpr int kGreyCount = 16;

constexpr std::uint32_t Grey(int level) { return std::uint32_t(level) * 0x010101u; }

std::uint32_t ScaleChannel(std::uint32_t color, int shift, std::int32_t brightness)
{
  // Dividing by 256 makes 256 the neutral factor: 0xFF at brightness 128 becomes 127. A brightness
  // of 0 to 255 keeps the result inside its eight bits.
  return (((color >> shift) & 0xFF) * std::uint32_t(brightness) / 256) << shift;
}

// Slot and palette indices from the tables are trusted; anything else is masked to 0 to 255.
int ClampIndex(std::int32_t index) { return index & 0xFF; }

} // namespace

ColorPalette256::ColorPalette256()
{
  BuildBase();
  BuildLevelTables();
  // The slots are still all zero at this point; BuildSlots computes the map again once they are
  // filled.
  BuildContrastMap();
  m_brightness = kFullBrightness;
  UpdateWorking(0, kSize);
  m_schemeCounter = 0;
  BuildSlots();
}

void ColorPalette256::BuildBase()
{
  // The grey ramp covers the whole palette first, so indices that no later step writes still hold
  // a defined colour.
  for (int i = 0; i < kSize; ++i)
    m_base[i] = Grey(i);
  for (int i = 0; i < 48; ++i)
    m_base[i] = kBaseColors[i];
}

void ColorPalette256::BuildLevelTables()
{
  for (int i = 0; i < kSize; ++i) {
    // Both tables round to the nearest level: 95 gives five-level 1 and 96 gives 2, while 255
    // gives 2 of three levels and 4 of five.
    m_threeLevel[i] = (i + 64) / 128;
    m_fiveLevel[i] = (i + 32) / 64;
  }
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 5; ++k)
        m_cube[i][j][k] = kCubeFirst + 25 * i + 5 * j + k;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 5; ++k)
        m_base[m_cube[i][j][k]] = std::uint32_t(kCubeLevels[i]) << 16 | std::uint32_t(kCubeLevels[j]) << 8 | std::uint32_t(kCubeLevels[k]);
  for (int v = 0; v < kSize; ++v) {
    // Rounds to the nearest grey of the ramp: 8 gives index 49 and 247 gives 63. From 248 up the
    // step would be 16, past the ramp, so white at index 15 is used.
    const int step = (v + 8) / 16;
    m_greyIndex[v] = step < kGreyCount ? step + kGreysFirst : 15;
  }
  for (int n = 0; n < kGreyCount; ++n)
    m_base[kGreysFirst + n] = Grey(16 * n);
}

void ColorPalette256::BuildSlots()
{
  for (Slot& slot : m_slots)
    slot = kDefaultSlot;
  for (const SlotValue& value : kSlotValues)
    m_slots[value.slot] = value.value;
  SetEntries(int(sizeof(kSchemeColors) / sizeof(kSchemeColors[0])), kSchemeColors);
  // Must follow the slot assignments above, since the map takes its partners from them.
  BuildContrastMap();
}

void ColorPalette256::SetEntries(int count, const Entry* entries)
{
  if (count <= 0 || !entries)
    return;
  // These start values describe an empty span, so if every entry is skipped, high stays below low
  // and no refresh happens.
  int low = kSize;
  int high = -1;
  for (int i = 0; i < count; ++i) {
    const int index = entries[i].index;
    if (index < 0 || index >= kSize)
      continue;
    m_base[index] = entries[i].color;
    if (index < low)
      low = index;
    if (index > high)
      high = index;
  }
  if (high >= low)
    UpdateWorking(low, high - low + 1);
}

void ColorPalette256::UpdateWorking(int first, int count)
{
  // The end is computed before first is clipped, so a negative start shortens the range: first -5
  // with count 10 updates 0 to 4.
  int end = first + (count > 0 ? count : 0);
  if (first < 0)
    first = 0;
  if (end > kSize)
    end = kSize;
  for (int i = first; i < end; ++i) {
    const std::uint32_t color = m_base[i];
    if (m_brightness >= kFullBrightness)
      m_working[i] = color;
    else
      m_working[i] = ScaleChannel(color, 16, m_brightness) | ScaleChannel(color, 8, m_brightness) | ScaleChannel(color, 0, m_brightness);
  }
}

// Resets every index to itself and then layers the rules, later ones overriding earlier ones, so
// calling it again gives the same map for the same slots.
void ColorPalette256::BuildContrastMap()
{
  for (int i = 0; i < kSize; ++i)
    m_contrast[i] = i;
  // Running downwards lets the lowest slot win when several share a colour. The background pass
  // comes second and beats the text pass: index 15 first gets 15 from slot 0, then 42 from slot 9.
  for (int s = kSlotCount - 1; s >= 0; --s)
    m_contrast[ClampIndex(m_slots[s].color)] = m_slots[s].highlightColor;
  for (int s = kSlotCount - 1; s >= 0; --s)
    m_contrast[ClampIndex(m_slots[s].background)] = m_slots[s].highlightBackground;
  m_contrast[44] = m_slots[28].highlightColor;
  m_contrast[43] = m_slots[27].highlightColor;
  for (const auto& pair : kContrastPairs)
    m_contrast[pair[0]] = pair[1];
  // Shifting each axis by two levels modulo 5 gives a partner that differs in all three channels:
  // (0, 0, 0) at 64 maps to (2, 2, 2) at 126.
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j)
      for (int k = 0; k < 5; ++k)
        m_contrast[m_cube[i][j][k]] = m_cube[(i + 2) % 5][(j + 2) % 5][(k + 2) % 5];
  for (int n = 0; n < kGreyCount; ++n) {
    // Modulo 17 leaves one value beyond the sixteen greys: index 48 pairs with 56, but 56 would
    // reach 64 and takes white (15) instead, and 57 wraps to 48.
    const int partner = kGreysFirst + (n + 8) % 17;
    m_contrast[kGreysFirst + n] = partner > 63 ? 15 : partner;
  }
}
