/*
 * Checks a clock that extrapolates a value from a reference time at a rate in 16.16 fixed point,
 * so 0x10000 adds one unit per microsecond. Set supplies value, rate and reference; ValueAt
 * computes from them, AdvanceTo moves value and reference on together, and Reset returns to the
 * unset state, whose value is -1.
 */
#include "system/modules/LPlayClock.h"

#include <gtest/gtest.h>

namespace {

TEST(LPlayClock, NewClockIsNotSet)
{
  LPlayClock clock;
  EXPECT_FALSE(clock.IsSet());
  for (std::uint32_t t : { 0u, 5000u, 0xFFFFFFFFu })
    EXPECT_EQ(clock.ValueAt(t), -1);
  clock.AdvanceTo(123);
  EXPECT_EQ(clock.Value(), -1);
  EXPECT_EQ(clock.Reference(), 0u);
}

TEST(LPlayClock, ValueFollowsTheRate)
{
  struct Case {
    std::int32_t rate;
    std::uint32_t reference;
    std::uint32_t t;
    std::int64_t expected;
  };
  // Each result is 1000000 + d * rate / 65536, with d = t - reference as a signed 32-bit
  // difference. At half speed d = 10000 adds 10000 * 32768 / 65536 = 5000.
  const Case cases[] = {
    { 0x10000, 5000, 15000, 1010000 },        // real time
    { 0x8000, 5000, 15000, 1005000 },         // half speed
    { 0, 5000, 15000, 1000000 },              // stopped
    { 0x4000, 5000, 5003, 1000000 },          // 0.75 us truncated
    { -0x10000, 5000, 15000, 990000 },        // backwards
    { 0x10000, 4294967000u, 704, 1001000 },   // across the wrap of the microsecond clock: d = 1000
    { 0x10000, 5000, 4999, 999999 },          // d = -1
    { 0x8000, 5000, 4999, 1000000 },          // -0.5 truncated toward zero
    { 0x18000, 5000, 5000, 1000000 },         // at the reference
  };
  for (const Case& c : cases) {
    LPlayClock clock;
    clock.Set(1000000, c.rate, c.reference);
    EXPECT_EQ(clock.ValueAt(c.t), c.expected) << "rate " << c.rate << " t " << c.t;
  }
}

TEST(LPlayClock, AdvanceFoldsElapsedTimeIntoTheValue)
{
  LPlayClock clock;
  clock.Set(1000000, 0x8000, 5000);
  clock.AdvanceTo(15000);
  EXPECT_EQ(clock.Value(), 1005000);
  EXPECT_EQ(clock.Reference(), 15000u);
  EXPECT_EQ(clock.ValueAt(15000), 1005000);
  // The rate survives the fold: 2000 us past the new reference add 1000.
  EXPECT_EQ(clock.ValueAt(17000), 1006000);
  clock.AdvanceTo(15000); // at the reference: nothing
  EXPECT_EQ(clock.Value(), 1005000);

  clock.Reset();
  EXPECT_EQ(clock.Value(), -1);
  EXPECT_EQ(clock.Rate(), 0);
  EXPECT_EQ(clock.Reference(), 0u);
}

} // namespace
