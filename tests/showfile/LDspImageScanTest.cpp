#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ShowfileTestUtil.h"
#include "showfile/LChannelParamsTable.h"
#include "showfile/LDspImage.h"
#include "showfile/LScanPoint.h"

using namespace showtest;

namespace {

struct Scan {
  std::vector<LScanPoint> points;
  LDspImageInfo info;
  std::uint8_t rate { 0 };
  int written { 0 };
};

struct ScanArgs {
  bool simulate { false };
  bool simPos { false };
  float a { 1.0f }, b { 1.0f }, c { 1.0f }, d { 1.0f };
  int e { 1 };
  const LChannelParamsTable* table { nullptr };
  int capacity { 4096 };
};

Scan ScanOf(const std::vector<std::uint32_t>& words, const ScanArgs& args = {})
{
  auto image = std::make_unique<LDspImage>();
  SetWords(*image, words);
  Scan s;
  s.points.resize(std::size_t(args.capacity));
  s.written = image->SimulateScan(s.points.data(), args.capacity, &s.info, args.simulate, args.simPos, args.a, args.b,
                                  args.c, args.d, args.e, args.table, &s.rate);
  s.points.resize(std::size_t(s.written));
  return s;
}

} // namespace

TEST(ScannerSimulation, EmptyImage)
{
  Scan s = ScanOf({});
  EXPECT_EQ(s.written, 0);
  EXPECT_FALSE(s.info.timeSeen);
  EXPECT_FLOAT_EQ(s.info.averageSpeed, 1.0f);
  EXPECT_EQ(s.rate, 30);
}

TEST(ScannerSimulation, OversamplingAndInterpolation)
{
  ScanArgs args;
  args.simulate = true;
  args.e = 4;
  EXPECT_EQ(ScanOf(Hold(5), args).written, 20);

  // Simulated positions off: the sub-samples step linearly to the target.
  Scan s = ScanOf(Move(1000, 0), args);
  ASSERT_EQ(s.written, 4);
  EXPECT_EQ(s.points[0].x, 250);
  EXPECT_EQ(s.points[1].x, 500);
  EXPECT_EQ(s.points[2].x, 750);
  EXPECT_EQ(s.points[3].x, 1000);

  // Simulation off: exact positions at once, speed 1.
  s = ScanOf(Cat({ Move(1000, -7), Move(-32768, 32767) }));
  ASSERT_EQ(s.written, 2);
  EXPECT_EQ(s.points[0].x, 1000);
  EXPECT_EQ(s.points[0].y, -7);
  EXPECT_EQ(s.points[1].x, -32768);
  EXPECT_EQ(s.points[1].y, 32767);
  for (const LScanPoint& p : s.points)
    EXPECT_FLOAT_EQ(p.speed, 1.0f);
}

TEST(ScannerSimulation, ColourDelayFillsWithBlankedBlack)
{
  ScanArgs args;
  args.simulate = true;
  args.simPos = true;
  args.e = 2;
  Scan s = ScanOf(Cat({ Header(0xF0000, 0, 0, 3), ColourWord(10, 0x00FF00, 5, false) }), args);
  ASSERT_EQ(s.written, 20);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.points[i].blanked, 1) << i;
    EXPECT_EQ(s.points[i].green, 0) << i;
  }
  EXPECT_EQ(s.points[6].blanked, 0);
  EXPECT_EQ(s.points[6].green, 0xFF);
  // The mirror model moves nothing here but computes a speed for every sub-sample.
  EXPECT_FLOAT_EQ(s.info.averageSpeed, 0.0f);
}

TEST(ScannerSimulation, RampedBlanking)
{
  // Rates of 255 switch at once: the start intensity already has the new value.
  Scan s = ScanOf(Cat({ Header(0xF0000, 0, 0, 0, 255, 255), { 0x120u }, ColourWord(2, 0xFFFFFF, 0, false) }));
  ASSERT_EQ(s.written, 3);
  EXPECT_FLOAT_EQ(s.points[1].intensityStart, 1.0f);
  EXPECT_FLOAT_EQ(s.points[1].intensityEnd, 1.0f);

  // A slow ramp (rate 1 at 30000/s: a step of 1/81) climbs gradually; leaving ramped mode after
  // a blanked sample drops it to 0 at once.
  s = ScanOf(Cat({ Header(0xF0000, 0, 0, 0, 1, 1), { 0x120u }, ColourWord(3, 0xFFFFFF, 0, false),
                ColourWord(1, 0, 0, true), { 0x20u }, Hold(1) }));
  ASSERT_EQ(s.written, 7);
  EXPECT_NEAR(s.points[3].intensityEnd, 3.0f / 81.0f, 1e-5f);
  EXPECT_FLOAT_EQ(s.points[3].intensityStart, s.points[2].intensityEnd);
  EXPECT_FLOAT_EQ(s.points[6].intensityEnd, 0.0f);
}

TEST(ScannerSimulation, FrameRateOfTheChannelScalesTheStep)
{
  LChannelParamsTable table;
  table.SetDefaults();
  LChannelParams slow;
  slow.frameRate = 60;
  ASSERT_TRUE(table.Set(1, 0, slow));
  ASSERT_TRUE(table.Set(0, 0, slow));
  const auto words = Cat({ Header(0xF0000, 1, 0, 0, 1, 1), { 0x120u }, ColourWord(1, 0xFFFFFF, 0, false) });
  ScanArgs args;
  const float plain = ScanOf(words, args).points[1].intensityEnd;
  args.table = &table;
  // Frame rate 60 halves the effective rate: twice the step time, twice the ramp step.
  EXPECT_NEAR(ScanOf(words, args).points[1].intensityEnd, 2.0f * plain, 1e-6f);
  // Ch 7 is outside the table: its first record (also 60 here) is used.
  const auto outside = Cat({ Header(0xF0000, 7, 0, 0, 1, 1), { 0x120u }, ColourWord(1, 0xFFFFFF, 0, false) });
  EXPECT_NEAR(ScanOf(outside, args).points[1].intensityEnd, 2.0f * plain, 1e-6f);
  // Times count samples at the scan rate whatever the frame rate.
  EXPECT_EQ(ScanOf(Hold(30), args).info.endUs, 1000);
}

TEST(ScannerSimulation, CapacityStopsProcessingButTimesCountTheCommand)
{
  ScanArgs args;
  args.capacity = 10;
  Scan s = ScanOf(Cat({ TimeWord(0), Hold(100), Header(0x1E0000, 2, 0), Hold(50) }), args);
  EXPECT_EQ(s.written, 10);
  EXPECT_EQ(s.info.endUs, 3333); // 100 samples at 30000/s; the header was never reached
  EXPECT_EQ(s.info.chMask, 0u);
  EXPECT_EQ(s.rate, 30);
}

TEST(ScannerSimulation, SimulatedMirrorsLagAndSettle)
{
  ScanArgs args;
  args.simulate = true;
  args.simPos = true;
  args.b = 0.0f;
  args.capacity = 20000;
  std::vector<std::uint32_t> words = Move(16384, 0);
  for (int i = 0; i < 12; ++i)
    words = Cat({ words, Hold(250) });
  Scan s = ScanOf(words, args);
  ASSERT_EQ(s.written, 3001);
  EXPECT_LT(s.points[0].x, 16384 / 2); // the mirror has barely started
  EXPECT_NEAR(s.points.back().x, 16384 * 32767 / 32768, 200);
  EXPECT_GT(s.info.averageSpeed, 0.0f);

  // Extreme factors stay defined: positions within the field, no crash.
  args.c = 1.0e30f;
  args.d = -1.0e30f;
  s = ScanOf(Cat({ Move(30000, -30000), Hold(200) }), args);
  EXPECT_EQ(s.written, 201);
}
