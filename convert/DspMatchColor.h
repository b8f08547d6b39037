#pragma once
// DspMatchColor: a colour prepared for DspColorDistance, with the whole-degree hue, saturation
// and value of the float model computed once. The palette caches compare every cell with every
// palette row; preparing both sides once gives the same numbers as DspColorDistance at a
// fraction of its cost.

#include <cstdlib>

#include "convert/ColorModels.h"

struct DspMatchColor {
  int red { 0 };
  int green { 0 };
  int blue { 0 };
  int hueDegrees { 0 }; // truncated to whole degrees
  float saturation { 0.0f };
  float value { 0.0f };

  static DspMatchColor Of(int r, int g, int b)
  {
    const HsvFloat hsv = RgbToHsvFloat(std::uint8_t(r), std::uint8_t(g), std::uint8_t(b));
    return DspMatchColor { r, g, b, int(hsv.hue), hsv.saturation, hsv.value };
  }

  // DspColorDistance(this, other): this is the colour being matched.
  int DistanceTo(const DspMatchColor& other) const
  {
    const int dr = other.red - red;
    const int dg = other.green - green;
    const int db = other.blue - blue;
    int dh = std::abs(hueDegrees - other.hueDegrees);
    if (360 - dh < dh)
      dh = 360 - dh;
    const float hueTerm = float(dh * dh) * (8.0f * saturation) * (8.0f * value);
    return dr * dr + dg * dg + db * db + 4 * int(hueTerm);
  }
};
