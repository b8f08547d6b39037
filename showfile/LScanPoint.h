#pragma once
// LScanPoint: one sample of the scanner simulation (LDspImage::SimulateScan), as the projector
// would draw it. Colour and blanking are those after the colour delay.

#include <cstdint>

struct LScanPoint {
  std::uint8_t ch { 0 };
  std::uint8_t subCh { 0 };
  std::int16_t x { 0 };
  std::int16_t y { 0 };
  std::uint8_t blanked { 1 };
  std::uint8_t red { 0 };
  std::uint8_t green { 0 };
  std::uint8_t blue { 0 };
  float intensityStart { 0.0f }; // beam intensity 0..1 at the start of the sample's step
  float intensityEnd { 0.0f };   // and at its end
  float speed { 1.0f };          // mirror speed relative to the reference speed; 1 when not simulated
};
