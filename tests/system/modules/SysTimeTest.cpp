#include "system/modules/SysTime.h"

#include <atomic>
#include <ctime>

#include <gtest/gtest.h>

#include "platform/base/TimeFunctions.h"
#include "system/modules/LMutex.h"
#include "system/modules/LSysTimeBase.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

constexpr std::uint64_t kDayMs = 24ull * 3600 * 1000;

// SysLock can be taken by this thread without waiting, allowing for brief holds by other tasks.
bool SysLockIsFree()
{
  for (int attempt = 0; attempt < 10000; ++attempt) {
    if (SysLock.TryLock(0) > 0) {
      SysUnlock();
      return true;
    }
    std::this_thread::yield();
  }
  return false;
}

TEST(LSysTimeBase, ValuesFollowTheTimerAcrossItsWrapAndRebases)
{
  LSysTimeBase base;
  base.Start(0xFFFFFFF0u);
  struct Case {
    std::uint32_t t;
    std::uint64_t value;
  };
  const Case cases[] = {
    { 0xFFFFFFF0u, 0 },       // the first reading is 0
    { 0xFFFFFFF1u, 1000 },    // millisecond resolution
    { 0xFFFFFFFFu, 15000 },
    { 0x00000010u, 32000 },   // the timer wrapped in between
    { 0xFFFFFFEFu, 4294967295000ull }, // just before the next wrap: the limit a rebase prevents
  };
  for (const Case& c : cases)
    EXPECT_EQ(LSysTimeBase::ValueAt(base.Read(), c.t), c.value) << c.t;

  std::uint32_t elapsed = 0;
  const std::uint64_t atRebase = LSysTimeBase::ValueAt(base.Read(), 0x10, &elapsed);
  EXPECT_EQ(elapsed, 32u);
  base.Set(0x10, atRebase);
  EXPECT_EQ(LSysTimeBase::ValueAt(base.Read(), 0x10), atRebase);
  EXPECT_EQ(LSysTimeBase::ValueAt(base.Read(), 0x10 + 5), atRebase + 5000);
  // Ticks of 10 ms: 0 for the first 10 ms.
  base.Start(7);
  EXPECT_EQ(LSysTimeBase::ValueAt(base.Read(), 7 + 9) / kSysTickUs, 0u);
  EXPECT_EQ(LSysTimeBase::ValueAt(base.Read(), 7 + 10) / kSysTickUs, 1u);
}

TEST(SysTime, ClockAndTicksAdvanceWithTheProcessClockAcrossTheTimerWrap)
{
  const std::uint64_t nowMs = clock_now_us() / 1000u + 1;
  const std::uint64_t wrapIn = (0xFFFFFFFDull - (nowMs & 0xFFFFFFFFull)) & 0xFFFFFFFFull;
  VirtualClockScope clock((nowMs + wrapIn) * 1000u);
  ASSERT_EQ(timeGetTime(), 0xFFFFFFFDu);
  GetSysTimeUsEx(true); // a jump of the virtual clock may have passed ten days: rebase first

  const std::uint64_t before = GetSysTimeUsEx(false);
  const std::uint32_t shortBefore = GetSysTimeUs();
  const std::uint32_t ticksBefore = GetSysTicks();
  clock.StepMs(5);
  EXPECT_EQ(timeGetTime(), 2u);
  EXPECT_EQ(GetSysTimeUsEx(false) - before, 5000u);
  EXPECT_EQ(std::uint32_t(GetSysTimeUs() - shortBefore), 5000u);
  clock_advance_us(999); // below the timer's resolution
  EXPECT_EQ(GetSysTimeUsEx(false) - before, 5000u);
  clock.StepMs(995); // one second in all
  EXPECT_EQ(GetSysTimeUsEx(false) - before, 1000000u);
  EXPECT_EQ(std::int32_t(GetSysTicks() - ticksBefore), 100);
}

TEST(SysTime, TenDayRebaseKeepsTheClockBeyondTheTimerRange)
{
  VirtualClockScope clock;
  GetSysTimeUsEx(true);
  const std::uint64_t start = GetSysTimeUsEx(false);
  clock.StepMs(10 * kDayMs + 1);
  // Reading with resync moves the base; the value is unchanged by it.
  EXPECT_EQ(GetSysTimeUsEx(true) - start, (10 * kDayMs + 1) * 1000u);
  EXPECT_EQ(GetSysTimeUsEx(false) - start, (10 * kDayMs + 1) * 1000u);
  // 50 days in all: more than the 49.7 days of the timer, which only the rebase bridges.
  clock.StepMs(40 * kDayMs);
  EXPECT_EQ(GetSysTimeUsEx(false) - start, (50 * kDayMs + 1) * 1000u);
}

TEST(SysTime, SleepsReleaseSysLockAndScaleTicks)
{
  struct Case {
    std::int32_t ticks;
    std::uint64_t sleepsMs;
  };
  for (const Case& c : { Case { 3, 30 }, Case { 214748364, 2147483640 }, Case { 214748365, 214748365 } }) {
    SCOPED_TRACE(c.ticks);
    VirtualClockScope clock;
    std::atomic<bool> done { false };
    std::atomic<std::int32_t> depthAfter { 0 };
    TestThread sleeper([&] {
      SysLock.Lock();
      SysLock.Lock();
      SysSleepTicks(c.ticks);
      done = true;
      depthAfter = SysLock.Depth();
      SysLock.Unlock();
      SysLock.Unlock();
    });
    ASSERT_TRUE(sleeper.Sleeping());
    // Released while it sleeps.
    EXPECT_TRUE(SysLockIsFree());
    clock.StepMs(c.sleepsMs - 1);
    ASSERT_TRUE(sleeper.Sleeping());
    EXPECT_FALSE(done.load());
    clock.StepMs(1);
    ASSERT_TRUE(sleeper.Finish());
    EXPECT_EQ(depthAfter.load(), 2);
  }
}

TEST(SysTime, NonPositiveSleepsReturnAtOnceKeepingSysLock)
{
  VirtualClockScope clock;
  std::atomic<std::int32_t> depth { 0 };
  TestThread sleeper([&] {
    SysLock.Lock();
    SysSleepTicks(0);
    SysSleepMs(-5);
    SysSleepMs(0);
    depth = SysLock.Depth();
    SysUnlock();
  });
  ASSERT_TRUE(sleeper.Finish());
  EXPECT_EQ(depth.load(), 1);
}

TEST(SysTime, PackedLocalDateAndTime)
{
  VirtualClockScope clock;
  std::tm local {};
  local.tm_year = 2025 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 24;
  local.tm_hour = 12;
  local.tm_min = 34;
  local.tm_sec = 56;
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  ASSERT_NE(seconds, std::time_t(-1));
  clock_set_virtual_wall_us(std::int64_t(seconds) * 1000000 + 400000);
  EXPECT_EQ(GetSysDate(), (35 << 9) | (12 << 5) | 24);
  EXPECT_EQ(GetSysDate(), 18328);
  EXPECT_EQ(GetSysTime2s(), 22648);
  clock.StepMs(600); // 12:34:57 still falls in the same two seconds
  EXPECT_EQ(GetSysTime2s(), 22648);
  clock.StepMs(1000);
  EXPECT_EQ(GetSysTime2s(), 22649);
}

} // namespace
