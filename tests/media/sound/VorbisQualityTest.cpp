#include "media/sound/VorbisQuality.h"

#include <gtest/gtest.h>

TEST(VorbisQualityTest, QualityFromBitrate)
{
  struct Case {
    std::int32_t bitsPerSecond, rate, channels;
    bool coupled;
    float quality;
  };
  const Case cases[] = {
    { 160000, 44100, 2, true, 0.5f },
    { 128000, 44100, 2, true, 0.4f },
    { 100000, 44100, 2, true, 0.225f },
    { 40000, 44100, 2, true, -0.1f },   // below the first entry
    { 1000000, 44100, 2, true, 1.0f },  // above the last
    { 96000, 44100, 1, true, 0.5f },    // one channel reads the uncoupled column
    { 192000, 44100, 2, false, 0.5f },  // uncoupled stereo
    { 28000, 9000, 1, false, 0.5f },    // 9000 Hz is on a border: the lower band
    { 7000, 6000, 1, true, -0.1f },     // below the table: the first band
    { 500000, 96000, 2, true, 1.0f },   // above the table: the last band
    { 64000, 32000, 1, true, 0.2f },
    { 0, 44100, 0, true, -0.1f },       // no channels must not divide by zero
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(VorbisQualityFromBitrate(c.bitsPerSecond, c.rate, c.channels, c.coupled), c.quality)
      << c.bitsPerSecond << " b/s, " << c.rate << " Hz, " << c.channels << " ch";
}

TEST(VorbisQualityTest, BitrateFromQuality)
{
  struct Case {
    float quality;
    std::int32_t rate, channels;
    bool coupled;
    std::int32_t bitsPerSecond;
  };
  const Case cases[] = {
    { 0.5f, 44100, 2, true, 160000 },
    { 0.5f, 44100, 1, true, 96000 },
    { -0.5f, 44100, 2, true, 45000 },
    { 1.5f, 44100, 2, true, 500000 },
    { 0.45f, 44100, 2, true, 144000 },  // halfway between 64000 and 80000 per channel
    { 0.0f, 9000, 1, true, 14000 },
    { 0.25f, 22050, 2, true, 61332 },
  };
  for (const Case& c : cases)
    EXPECT_NEAR(VorbisBitrateFromQuality(c.quality, c.rate, c.channels, c.coupled), c.bitsPerSecond, 2)
      << c.quality << " at " << c.rate << " Hz, " << c.channels << " ch";
}

TEST(VorbisQualityTest, EstimatesRoundTripInsideABand)
{
  for (float q = -0.1f; q <= 1.0f; q += 0.05f) {
    const std::int32_t bitrate = VorbisBitrateFromQuality(q, 44100, 2, true);
    EXPECT_NEAR(VorbisQualityFromBitrate(bitrate, 44100, 2, true), q, 0.001f) << q;
  }
}
