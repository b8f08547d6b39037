// The first lookups of a process build the caches. This file comes first in the test program:
// the caches must still be empty when it runs.

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <thread>
#include <vector>

#include "convert/ConvertGlobals.h"
#include "convert/DspColorLookup.h"

namespace {

constexpr int kThreads = 8;

struct Answers {
  std::array<int, 4> red {};
  std::array<int, 4> teal {};
  const std::uint8_t* tables[4] {};
};

} // namespace

// Eight threads racing through the first lookups each build tables; one table per cache is
// published, the others are freed (AddressSanitizer reports any that leak), and every thread
// answers the same.
TEST(DspColorLookupCache, FirstLookupsRaceToOneTable)
{
  ASSERT_EQ(DspLookupCache64Refined.Get(), nullptr) << "needs a process in which no lookup ran yet";
  ASSERT_EQ(DspLookupCache64.Get(), nullptr);
  ASSERT_EQ(DspLookupCache256.Get(), nullptr);
  ASSERT_EQ(DspLookupCacheThird.Get(), nullptr);

  std::vector<Answers> answers(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      Answers& a = answers[std::size_t(t)];
      a.red = { LookupPalette64(128, 0, 0, 0), LookupPalette64(128, 0, 0, 1), LookupPalette256(128, 0, 0), LookupThirdPalette(128, 0, 0) };
      a.teal = { LookupPalette64(0, 120, 130, 0), LookupPalette64(0, 120, 130, 1), LookupPalette256(0, 120, 130), LookupThirdPalette(0, 120, 130) };
      a.tables[0] = DspLookupCache64Refined.Get();
      a.tables[1] = DspLookupCache64.Get();
      a.tables[2] = DspLookupCache256.Get();
      a.tables[3] = DspLookupCacheThird.Get();
    });
  for (std::thread& thread : threads)
    thread.join();

  EXPECT_EQ(answers[0].red[0], 36);
  EXPECT_EQ(answers[0].red[1], 4);
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(answers[std::size_t(t)].red, answers[0].red);
    EXPECT_EQ(answers[std::size_t(t)].teal, answers[0].teal);
  }
  const std::uint8_t* published[4] = { DspLookupCache64Refined.Get(), DspLookupCache64.Get(), DspLookupCache256.Get(),
                                       DspLookupCacheThird.Get() };
  for (int c = 0; c < 4; ++c) {
    ASSERT_NE(published[c], nullptr);
    for (int t = 0; t < kThreads; ++t)
      EXPECT_EQ(answers[std::size_t(t)].tables[c], published[c]) << "cache " << c << " thread " << t;
  }
}
