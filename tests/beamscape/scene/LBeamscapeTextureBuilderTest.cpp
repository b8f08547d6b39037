// The fog's density table of the texture builder.

#include "beamscape/scene/LBeamscapeTextureBuilder.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace {

TEST(LBeamscapeFogTable, CloudsMultiplierAndStructureShapeTheDensity)
{
  LBeamscapePars p;
  p.o_fog_clouds = false;
  p.o_fog_mul = 1.0f;
  p.o_fog_structure = 1.0f;
  unsigned char t[256];
  LBeamscapeTextureBuilder::FogDensityTable(p, t);
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(t[i], i);

  // Structure 0.5: N = 32768, M = 128.
  p.o_fog_structure = 0.5f;
  LBeamscapeTextureBuilder::FogDensityTable(p, t);
  EXPECT_EQ(t[0], 128);
  EXPECT_EQ(t[2], 129);
  EXPECT_EQ(t[255], 255);
  // Structure 0: full density everywhere.
  p.o_fog_structure = 0.0f;
  LBeamscapeTextureBuilder::FogDensityTable(p, t);
  EXPECT_EQ(t[0], 255);
  EXPECT_EQ(t[200], 255);

  // Clouds of sharpness 0.5 over coverage 100, fully mixed in.
  p.o_fog_structure = 1.0f;
  p.o_fog_clouds = true;
  p.o_fog_cloud_sharpness = 0.5f;
  p.o_fog_cloud_coverage = 100;
  p.o_fog_cloud_mix = 1.0f;
  LBeamscapeTextureBuilder::FogDensityTable(p, t);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[100], 0);
  EXPECT_EQ(t[101], 128);
  EXPECT_EQ(t[102], 192);
  EXPECT_EQ(t[103], 224);
  EXPECT_EQ(t[255], 255);
  // Half mixed, then doubled and clamped.
  p.o_fog_cloud_mix = 0.5f;
  p.o_fog_mul = 2.0f;
  LBeamscapeTextureBuilder::FogDensityTable(p, t);
  EXPECT_EQ(t[100], 100);  // (0 + 100) / 2 x 2
  EXPECT_EQ(t[101], 228);  // trunc(128 x 0.5 + 101 x 0.5) = 114, x 2
  EXPECT_EQ(t[200], 255);
  // A coverage at the bottom of int32 does not overflow the exponent.
  p.o_fog_cloud_coverage = INT32_MIN;
  LBeamscapeTextureBuilder::FogDensityTable(p, t);
  EXPECT_EQ(t[0], 254); // cloud 255 half mixed (127), doubled
}

} // namespace
