/*
 * Maps a colour to an index and, on request, replaces the colour to match. The palette mappings
 * store m_index first, because ApplyRow searches by it. Both ByHue methods share MapByHue, which
 * also restores saturation and brightness; QuantiseHue rebuilds the colour from its hue instead.
 */
#include "convert/LPicColor.h"

#include "convert/ColorModels.h"
#include "convert/DspColorLookup.h"
#include "convert/DspPalettes.h"

namespace {

// The 64-colour palette's index of white, which colours without hue take.
constexpr int kPalette64WhiteIndex = 0;

} // namespace

void LPicColor::SetRGB(int red, int green, int blue)
{
  m_red = ClampComponent(red);
  m_green = ClampComponent(green);
  m_blue = ClampComponent(blue);
  m_index = 0;
}

void LPicColor::Threshold(int level)
{
  // With level 30, (20, 30, 10) turns white, while (20, 31, 10) stays.
  if (m_red <= level && m_green <= level && m_blue <= level) {
    m_red = 255;
    m_green = 255;
    m_blue = 255;
  }
}

// Searches for the index instead of using it as an offset; without a match the colour stays
// unchanged.
void LPicColor::ApplyRow(int firstRow, int rowCount)
{
  for (int row = firstRow; row < firstRow + rowCount; ++row) {
    const DspPaletteRow& p = DspPaletteTable[std::size_t(row)];
    if (p.index == m_index) {
      m_red = p.red;
      m_green = p.green;
      m_blue = p.blue;
      return;
    }
  }
}

void LPicColor::MapPalette64(int mode, bool apply)
{
  m_index = LookupPalette64(m_red, m_green, m_blue, mode);
  if (apply)
    ApplyRow(kPalette64First, kPalette64Count);
}

void LPicColor::MapPalette256(bool apply)
{
  m_index = LookupPalette256(m_red, m_green, m_blue);
  if (apply)
    ApplyRow(kPalette256First, kPalette256Count);
}

void LPicColor::MapThirdPalette(bool apply)
{
  m_index = LookupThirdPalette(m_red, m_green, m_blue);
  if (apply)
    ApplyRow(kThirdPaletteFirst, kThirdPaletteCount);
}

void LPicColor::MapByHue(bool third, bool apply, bool keepBrightness, bool keepSaturation)
{
  const HsvInt hsv = RgbToHsv(ClampComponent(m_red), ClampComponent(m_green), ClampComponent(m_blue));
  // Saved now because ApplyRow overwrites the components they come from.
  const int s = hsv.saturation;
  const int v = hsv.value;
  if (s < 1 || v < 1) {
    m_index = third ? kThirdPaletteGreyIndex : kPalette64WhiteIndex;
  } else {
    const RgbBytes pure = HsvToRgb(hsv.hue, keepSaturation ? 255 : s, 255);
    m_index = third ? LookupThirdPalette(pure.red, pure.green, pure.blue) : LookupPalette64(pure.red, pure.green, pure.blue, 1);
  }
  if (!apply)
    return;
  if (third)
    ApplyRow(kThirdPaletteFirst, kThirdPaletteCount);
  else
    ApplyRow(kPalette64First, kPalette64Count);
  // The weights add up to 255 but the division is by 256, so results land slightly low: with s =
  // 128, (255, 0, 0) becomes (254, 126, 126). Full saturation skips the step and keeps the palette
  // colour exact.
  if (keepSaturation && s < 255) {
    m_red = (m_red * s + 255 * (255 - s)) / 256;
    m_green = (m_green * s + 255 * (255 - s)) / 256;
    m_blue = (m_blue * s + 255 * (255 - s)) / 256;
  }
  // Scaling follows the wash, so the added white is darkened too: with v = 128, (254, 126, 126)
  // becomes (127, 63, 63). The index still names the unmodified palette colour.
  if (keepBrightness && v < 255) {
    m_red = m_red * v / 256;
    m_green = m_green * v / 256;
    m_blue = m_blue * v / 256;
  }
}

void LPicColor::MapPalette64ByHue(bool apply, bool keepBrightness, bool keepSaturation)
{
  MapByHue(false, apply, keepBrightness, keepSaturation);
}

void LPicColor::MapThirdPaletteByHue(bool apply, bool keepBrightness, bool keepSaturation)
{
  MapByHue(true, apply, keepBrightness, keepSaturation);
}

void LPicColor::QuantiseHue(bool apply)
{
  const HsvInt hsv = RgbToHsv(ClampComponent(m_red), ClampComponent(m_green), ClampComponent(m_blue));
  m_index = HueIndex(hsv.hue, hsv.saturation, hsv.value);
  if (apply) {
    // Saturation and value are those of the original colour; the hue alone is snapped.
    const RgbBytes rgb = HsvToRgb(HueOfIndex(m_index), hsv.saturation, hsv.value);
    m_red = rgb.red;
    m_green = rgb.green;
    m_blue = rgb.blue;
  }
}
