#pragma once
// LPicPoint: one point of a laser picture: a 3-D position, a colour with its DSP colour index
// and a set of attribute fields that the conversion layer only initialises and copies. The
// image encoder reads x, y, the colour, flag 1 (the point is blanked) and the two blanking
// markers. Points are copied as whole records.
//
// Fields that the point's own constructor leaves alone start at 0 here, so that copies never
// carry undefined bytes.

#include <cstdint>

#include "convert/LPicColor.h"

struct LPicPoint {
  // The value of the second attribute word of a new point.
  static constexpr std::int32_t kDefaultAttribute2 = 3840;

  // Position (0, 0, 0), white with index 0, flags and attribute 0.
  LPicPoint();

  // Stores the arguments and gives every other initialised field its default.
  void Set(double px, double py, double pz, const LPicColor& pointColor, std::uint8_t pointFlag1, std::int32_t pointAttribute,
           std::uint8_t pointFlag2);

  double x { 0.0 };
  double y { 0.0 };
  double z { 0.0 };
  LPicColor color;
  std::int32_t attribute { 0 };
  std::uint8_t flag1 { 0 }; // the point is blanked
  std::uint8_t flag2 { 0 };
  std::int32_t attributes1[3] {};
  std::int32_t reserved0 { 0 }; // the reserved fields are not touched by Set
  std::int32_t attribute2 { kDefaultAttribute2 };
  std::int32_t reserved1[7] {};
  std::int32_t attribute3 { 0 };
  std::int32_t reserved2 { 0 };
  std::uint8_t immediateBlanking { 0 }; // the point asks for immediate blanking
  std::uint8_t rampedBlanking { 0 };    // the point asks for ramped blanking
  std::int32_t attributes4[2] {};
  std::int32_t reserved3 { 0 };
  double extra[2] {};
};
