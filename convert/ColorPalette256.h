#pragma once
// ColorPalette256: the 256-colour display palette of the conversion layer with its working copy
// scaled by a brightness, the helper tables that map colours onto its colour cube and grey
// ramp, the 67 colour slots of its user-interface colour scheme and the contrast map that gives
// every palette colour a highlight partner.
//
// Colours are 0x00RRGGBB; a colour index is 0 to 255. The constructor runs the whole start-up.
// One global instance exists (ConvertGlobals.h); nothing else in the program reads it. Used by
// one thread at a time, no lock.

#include <cstdint>

class ColorPalette256 {
public:
  static constexpr int kSize = 256;
  static constexpr int kSlotCount = 67;
  // Brightness that leaves the working palette equal to the base palette.
  static constexpr std::int32_t kFullBrightness = 256;
  // The 5 x 5 x 5 colour cube starts at this index; (i, j, k) lies at 64 + 25i + 5j + k.
  static constexpr int kCubeFirst = 64;
  // Sixteen greys 0, 16 ... 240 at 48 to 63.
  static constexpr int kGreysFirst = 48;

  // A colour slot of the scheme: text colour and background, plain and highlighted.
  struct Slot {
    std::int32_t color;
    std::int32_t background;
    std::int32_t highlightColor;
    std::int32_t highlightBackground;
  };

  struct Entry {
    std::int32_t index;
    std::uint32_t color;
  };

  ColorPalette256();

  // Stores each colour in the base palette (entries with an index outside 0 to 255 are
  // skipped), then refreshes the working palette from the lowest to the highest index given.
  void SetEntries(int count, const Entry* entries);
  // working[first .. first + count - 1] = the base palette scaled by the brightness (a plain
  // copy at full brightness); the range is clipped to the palette.
  void UpdateWorking(int first, int count);
  void BuildContrastMap();
  // Takes effect with the next UpdateWorking.
  void SetBrightness(std::int32_t brightness) { m_brightness = brightness; }

  std::uint32_t Base(int index) const { return m_base[index & 0xFF]; }
  std::uint32_t Working(int index) const { return m_working[index & 0xFF]; }
  std::int32_t Brightness() const { return m_brightness; }
  std::int32_t ThreeLevel(int value) const { return m_threeLevel[value & 0xFF]; }
  std::int32_t FiveLevel(int value) const { return m_fiveLevel[value & 0xFF]; }
  // The palette index of cube levels i, j, k (0 to 4 each; 0 for levels 5 to 7).
  std::int32_t CubeIndex(int i, int j, int k) const { return m_cube[i & 7][j & 7][k & 7]; }
  std::int32_t GreyIndex(int value) const { return m_greyIndex[value & 0xFF]; }
  // Slot 0 to 66; slot 0 for any other number.
  const Slot& GetSlot(int slot) const { return m_slots[slot >= 0 && slot < kSlotCount ? slot : 0]; }
  std::int32_t Contrast(int index) const { return m_contrast[index & 0xFF]; }
  std::int32_t SchemeCounter() const { return m_schemeCounter; }

private:
  void BuildBase();
  void BuildLevelTables();
  void BuildSlots();

  std::uint32_t m_base[kSize] {};
  std::uint32_t m_working[kSize] {};
  std::int32_t m_brightness { kFullBrightness };
  std::int32_t m_threeLevel[kSize] {};
  std::int32_t m_fiveLevel[kSize] {};
  // Room for 8 levels per axis; only 0 to 4 are used.
  std::int32_t m_cube[8][8][8] {};
  std::int32_t m_greyIndex[kSize] {};
  Slot m_slots[kSlotCount] {};
  std::int32_t m_contrast[kSize] {};
  std::int32_t m_schemeCounter { 0 };
};
