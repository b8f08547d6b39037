#pragma once
// LPicColor: the colour of one point of a laser picture: red, green and blue (0 to 255 once set
// through SetRGB) and the DSP colour index that the palette mappings fill in (0 while unset).
//
// The mappings find the nearest colour of a DSP palette (DspColorLookup.h), store its index and,
// when asked to apply it, take that palette colour as the point's colour. Components outside 0
// to 255, as pictures copied from elsewhere may hold, are clamped before any lookup.

#include <cstdint>

class LPicColor {
public:
  LPicColor() = default;
  LPicColor(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t index = 0)
    : m_red(red), m_green(green), m_blue(blue), m_index(index)
  {
  }

  // Each component clamped to 0 to 255; the index becomes 0.
  void SetRGB(int red, int green, int blue);
  // A colour whose components are all at most the level becomes white; the index is kept.
  void Threshold(int level);

  void MapPalette64(int mode, bool apply);
  void MapPalette256(bool apply);
  void MapThirdPalette(bool apply);
  // Matches the hue at full value (at full saturation with keepSaturation) in the 64-colour
  // palette (lookup mode 1) or the third palette; colours without saturation or value take
  // white's index. With apply the palette colour is then washed towards white by the colour's
  // own saturation (keepSaturation) and scaled by its own value (keepBrightness).
  void MapPalette64ByHue(bool apply, bool keepBrightness, bool keepSaturation);
  void MapThirdPaletteByHue(bool apply, bool keepBrightness, bool keepSaturation);
  // The index becomes the hue index (HueIndex); with apply the hue snaps to that index.
  void QuantiseHue(bool apply);

  std::int32_t Red() const { return m_red; }
  std::int32_t Green() const { return m_green; }
  std::int32_t Blue() const { return m_blue; }
  std::int32_t Index() const { return m_index; }
  void SetIndex(std::int32_t index) { m_index = index; }

  friend bool operator==(const LPicColor&, const LPicColor&) = default;

private:
  void MapByHue(bool third, bool apply, bool keepBrightness, bool keepSaturation);
  // The colour of the first row of the palette section that answers with the index.
  void ApplyRow(int firstRow, int rowCount);

  std::int32_t m_red { 0 };
  std::int32_t m_green { 0 };
  std::int32_t m_blue { 0 };
  std::int32_t m_index { 0 };
};
