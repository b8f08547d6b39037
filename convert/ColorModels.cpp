/*
 * Converts byte colours to a float and an integer HSV model and back, and maps integer hues to
 * 6-bit indices. Both conversions to HSV pick the largest component, derive the hue from the other
 * two and wrap it into the circle. The way back splits the hue into a sector and a position inside
 * it. Colour distance is handed to DspMatchColor, and no function keeps state between calls.
 */
#include "convert/ColorModels.h"

#include "convert/DspMatchColor.h"

namespace {

// 80 hue steps times 255: the common denominator of the sector arithmetic of HsvToRgb.
constexpr int kSectorScale = 20400;
constexpr int kHueStepsPerSector = 40;

} // namespace

HsvFloat RgbToHsvFloat(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
  const float r = float(red) / 255.0f;
  const float g = float(green) / 255.0f;
  const float b = float(blue) / 255.0f;
  HsvFloat hsv;
  const float maxRG = r >= g ? r : g;
  const float max = b > maxRG ? b : maxRG;
  const float minRG = r <= g ? r : g;
  const float min = b < minRG ? b : minRG;
  hsv.value = max;
  // Black leaves here and grey at the saturation test, both with hue 0, before max or delta can be
  // a zero divisor.
  if (max == 0.0f)
    return hsv;
  const float delta = max - min;
  hsv.saturation = delta / max;
  if (hsv.saturation == 0.0f)
    return hsv;
  float hue;
  if (b > maxRG)
    hue = 60.0f * ((r - g) / delta + 4.0f);
  else if (r >= g)
    hue = 60.0f * ((g - b) / delta);
  else
    hue = 60.0f * ((b - r) / delta + 2.0f);
  if (hue < 0.0f)
    hue += 360.0f;
  else if (hue >= 360.0f)
    hue -= 360.0f;
  hsv.hue = hue;
  return hsv;
}

HsvInt RgbToHsv(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
  const int r = red;
  const int g = green;
  const int b = blue;
  int max = r > g ? r : g;
  if (b > max)
    max = b;
  int min = r < g ? r : g;
  if (b < min)
    min = b;
  HsvInt hsv;
  hsv.value = max;
  if (max == 0 || min == max)
    return hsv;
  hsv.saturation = (max - min) * 255 / max;
  if (hsv.saturation == 0)
    return hsv;
  // Times 80 over twice the spread is 40 steps per sixth of the circle: (255, 128, 0) gives 128 *
  // 80 / 510 = 20.
  const int d = 2 * (max - min);
  int hue;
  if (r == max)
    hue = (g - b) * 80 / d;
  else if (g == max)
    hue = (b - r) * 80 / d + 80;
  else
    hue = (r - g) * 80 / d + 160;
  if (hue < 0)
    hue += kHsvHueSteps;
  else if (hue >= kHsvHueSteps)
    hue -= kHsvHueSteps;
  hsv.hue = hue;
  return hsv;
}

RgbBytes HsvToRgb(int hue, int saturation, int value)
{
  const int s = ClampComponent(saturation);
  const int v = ClampComponent(value);
  if (s < 1)
    return RgbBytes { std::uint8_t(v), std::uint8_t(v), std::uint8_t(v) };
  int sector = 0;
  int position = 0;
  // Hue 100 gives sector 200 / 80 = 2 and position 200 - 160 = 40, half way; at full saturation
  // and value the result is (0, 255, 127).
  if (hue >= 0 && hue < kHsvHueSteps) {
    sector = 2 * hue / (2 * kHueStepsPerSector);
    position = 2 * hue - 2 * kHueStepsPerSector * sector;
  }
  const int p = (255 - s) * v / 255;
  const int q = (kSectorScale - s * position) * v / kSectorScale;
  const int t = v * (kSectorScale - (80 - position) * s) / kSectorScale;
  auto rgb = [](int r, int g, int b) { return RgbBytes { std::uint8_t(r), std::uint8_t(g), std::uint8_t(b) }; };
  switch (sector) {
  case 0:
    return rgb(v, t, p);
  case 1:
    return rgb(q, v, p);
  case 2:
    return rgb(p, v, t);
  case 3:
    return rgb(p, q, v);
  case 4:
    return rgb(t, p, v);
  default:
    return rgb(v, p, q);
  }
}

int HueIndex(int hue, int saturation, int value)
{
  if (saturation == 0 || value == 0)
    return 0;
  // Five hue steps share an index: hue 103 gives 20 + 16 = 36, and HueOfIndex(36) returns 100.
  return (hue * 48 / kHsvHueSteps + 16) & 63;
}

int HueOfIndex(int index) { return index > 15 ? 5 * index - 80 : 0; }

int DspColorDistance(int red1, int green1, int blue1, int red2, int green2, int blue2)
{
  const DspMatchColor target = DspMatchColor::Of(red1, green1, blue1);
  return target.DistanceTo(DspMatchColor::Of(red2, green2, blue2));
}
