#pragma once
// The colour arithmetic of the picture conversion: RGB to and from two HSV models, the 6-bit hue
// index of the DSP colours and the hue-weighted distance by which colours are matched against
// the DSP palettes.
//
// The integer model counts hue in 240 steps for the full circle (40 per sixth) and saturation
// and value 0 to 255; its arithmetic truncates as the DSP tools do, so that indices computed
// here match theirs. All functions are pure and may be called from any thread.

#include <cstdint>

struct HsvFloat {
  float hue { 0.0f };        // degrees, [0, 360)
  float saturation { 0.0f }; // [0, 1]
  float value { 0.0f };      // [0, 1]
};

struct HsvInt {
  int hue { 0 };        // 0 to 239
  int saturation { 0 }; // 0 to 255
  int value { 0 };      // 0 to 255
};

struct RgbBytes {
  std::uint8_t red { 0 };
  std::uint8_t green { 0 };
  std::uint8_t blue { 0 };
};

// Hue steps of the integer model for the full circle.
constexpr int kHsvHueSteps = 240;

HsvFloat RgbToHsvFloat(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
HsvInt RgbToHsv(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// Saturation and value are taken as 0 to 255 (clamped); a hue outside 0 to 239 acts as 0.
RgbBytes HsvToRgb(int hue, int saturation, int value);

// 0 for a colour without saturation or value, otherwise one of the 48 hue indices 16 to 63.
int HueIndex(int hue, int saturation, int value);
// The hue at the start of a hue index; 0 for the indices 0 to 15.
int HueOfIndex(int index);

// The squared RGB distance plus a hue term weighted by the saturation and value of the first
// colour, the one being matched: greys match by RGB alone, bright saturated colours mostly by
// hue. Components 0 to 255.
int DspColorDistance(int red1, int green1, int blue1, int red2, int green2, int blue2);

// The same colour clamped to 0 to 255 per component.
inline std::uint8_t ClampComponent(int component)
{
  return std::uint8_t(component < 0 ? 0 : component > 255 ? 255 : component);
}
