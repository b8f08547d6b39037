#include <gtest/gtest.h>

#include "convert/ColorModels.h"

TEST(ColorModels, RgbToHsvTruncatesAsWritten)
{
  struct Case {
    int r, g, b;
    int h, s, v;
  };
  const Case cases[] = {
    { 255, 0, 0, 0, 255, 255 },
    { 0, 0, 255, 160, 255, 255 },
    { 255, 0, 1, 0, 255, 255 },   // (0 - 1) * 80 / 510 truncates towards zero
    { 255, 0, 128, 220, 255, 255 }, // a negative hue wraps by 240
    { 0, 255, 0, 80, 255, 255 },
    { 0, 0, 0, 0, 0, 0 },
    { 90, 90, 90, 0, 0, 90 },
    { 200, 100, 50, 13, 191, 200 },
  };
  for (const Case& c : cases) {
    const HsvInt hsv = RgbToHsv(std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b));
    EXPECT_EQ(hsv.hue, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(hsv.saturation, c.s) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(hsv.value, c.v) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(ColorModels, HsvToRgbBySector)
{
  struct Case {
    int h, s, v;
    int r, g, b;
  };
  const Case cases[] = {
    { 80, 255, 255, 0, 255, 0 },
    { 40, 255, 255, 255, 255, 0 },
    { 17, 0, 200, 200, 200, 200 },
    { 160, 255, 255, 0, 0, 255 },
    { 200, 255, 255, 255, 0, 255 },
    { 240, 255, 255, 255, 0, 0 }, // beyond the circle: sector 0
    { 20, 255, 255, 255, 127, 0 },
  };
  for (const Case& c : cases) {
    const RgbBytes rgb = HsvToRgb(c.h, c.s, c.v);
    EXPECT_EQ(rgb.red, c.r) << c.h << "," << c.s << "," << c.v;
    EXPECT_EQ(rgb.green, c.g) << c.h << "," << c.s << "," << c.v;
    EXPECT_EQ(rgb.blue, c.b) << c.h << "," << c.s << "," << c.v;
  }
}

TEST(ColorModels, HueIndexAndBack)
{
  EXPECT_EQ(HueIndex(0, 255, 255), 16);
  EXPECT_EQ(HueIndex(239, 255, 255), 63);
  EXPECT_EQ(HueIndex(100, 0, 200), 0);
  EXPECT_EQ(HueIndex(100, 200, 0), 0);
  EXPECT_EQ(HueOfIndex(16), 0);
  EXPECT_EQ(HueOfIndex(63), 235);
  EXPECT_EQ(HueOfIndex(5), 0);
  // Every hue index leads back to a hue that gives the same index.
  for (int i = 16; i < 64; ++i)
    EXPECT_EQ(HueIndex(HueOfIndex(i), 255, 255), i) << i;
}

TEST(ColorModels, FloatModelPicksTheMaximumChannel)
{
  const HsvFloat red = RgbToHsvFloat(255, 0, 0);
  EXPECT_FLOAT_EQ(red.hue, 0.0f);
  EXPECT_FLOAT_EQ(red.saturation, 1.0f);
  EXPECT_FLOAT_EQ(red.value, 1.0f);
  EXPECT_FLOAT_EQ(RgbToHsvFloat(0, 255, 0).hue, 120.0f);
  EXPECT_FLOAT_EQ(RgbToHsvFloat(0, 0, 255).hue, 240.0f);
  EXPECT_FLOAT_EQ(RgbToHsvFloat(255, 0, 128).hue, 360.0f - 60.0f * (128.0f / 255.0f) / 1.0f);
  // Red and blue equal: red counts as the maximum.
  EXPECT_FLOAT_EQ(RgbToHsvFloat(255, 0, 255).hue, 300.0f);
  const HsvFloat grey = RgbToHsvFloat(128, 128, 128);
  EXPECT_FLOAT_EQ(grey.hue, 0.0f);
  EXPECT_FLOAT_EQ(grey.saturation, 0.0f);
}

TEST(ColorModels, DistanceWeighsHueBySaturationAndValueOfTheFirstColour)
{
  // A grey being matched: the plain squared distance, whatever the other colour.
  EXPECT_EQ(DspColorDistance(100, 100, 100, 255, 0, 0), 155 * 155 + 100 * 100 + 100 * 100);
  EXPECT_EQ(DspColorDistance(0, 0, 0, 0, 0, 255), 255 * 255);
  // Saturated red against blue: 120 degrees apart, 4 x 120^2 x 8 x 8 on top.
  EXPECT_EQ(DspColorDistance(255, 0, 0, 0, 0, 255), 2 * 255 * 255 + 4 * 120 * 120 * 64);
  // Hues compare around the circle, in whole degrees: 349 and 10 are 21 apart.
  EXPECT_EQ(DspColorDistance(255, 0, 43, 255, 43, 0), 2 * 43 * 43 + 4 * 21 * 21 * 64);
  // Half saturation and value of the first colour weigh the hue a quarter.
  EXPECT_EQ(DspColorDistance(128, 64, 64, 64, 64, 128), 2 * 64 * 64 + 4 * int(120.0f * 120.0f * (8.0f * (64.0f / 128.0f)) * (8.0f * (128.0f / 255.0f))));
  EXPECT_EQ(DspColorDistance(10, 20, 30, 10, 20, 30), 0);
}
