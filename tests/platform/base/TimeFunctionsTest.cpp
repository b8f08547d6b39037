/*
 * Checks the time and process functions, mostly against a virtual clock that moves only when a
 * test steps it, so exact values can be expected. A VirtualClockScope must exist before the clock
 * is stepped and restores the earlier mode at its end. The process tests use real system state and
 * compare it with what the host reports or with values read beforehand.
 */
#include "platform/base/TimeFunctions.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "platform/base/LastError.h"
#include "platform/base/Process.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

constexpr std::uint64_t kTwoTo32 = 1ull << 32;

// A start of the virtual clock no earlier than now at which the millisecond counter reads ms.
std::uint64_t StartWhereCounterReads(std::uint32_t ms)
{
  const std::uint64_t nowMs = clock_now_us() / 1000u + 1;
  // The distance to the next moment whose low 32 bits equal ms; adding 2^32 keeps the difference
  // positive. With nowMs 1000 and ms 5 it is 4294966301, giving 4294967301, which is 5 modulo
  // 2^32.
  const std::uint64_t delta = (std::uint64_t(ms) - (nowMs % kTwoTo32) + kTwoTo32) % kTwoTo32;
  return (nowMs + delta) * 1000u;
}

TEST(TimeFunctions, MillisecondCountersWrapAt32BitsPerformanceCounterInMicroseconds)
{
  VirtualClockScope clock(StartWhereCounterReads(0xFFFFFFFEu));
  EXPECT_EQ(timeGetTime(), 0xFFFFFFFEu);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFFEu);
  LARGE_INTEGER before {}, after {}, frequency {};
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  EXPECT_EQ(frequency.QuadPart, 1000000);

  // 5250 us is 5 whole milliseconds, so the counter goes from 0xFFFFFFFE past zero to 3. The
  // remaining 250 us show only in the performance counter.
  clock_advance_us(5250);
  EXPECT_EQ(timeGetTime(), 3u);
  EXPECT_EQ(DWORD(timeGetTime() - 0xFFFFFFFEu), 5u);
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  EXPECT_EQ(after.QuadPart - before.QuadPart, 5250);
}

TEST(TimeFunctions, CalendarTimeFollowsTheVirtualWallClock)
{
  VirtualClockScope clock;
  // 2025-12-24 12:34:56.789 UTC, a Wednesday.
  const std::int64_t unixUs = 1766579696789000;
  clock_set_virtual_wall_us(unixUs);
  SYSTEMTIME utc;
  GetSystemTime(&utc);
  EXPECT_EQ(utc.wYear, 2025);
  EXPECT_EQ(utc.wMonth, 12);
  EXPECT_EQ(utc.wDay, 24);
  EXPECT_EQ(utc.wDayOfWeek, 3);
  EXPECT_EQ(utc.wHour, 12);
  EXPECT_EQ(utc.wMinute, 34);
  EXPECT_EQ(utc.wSecond, 56);
  EXPECT_EQ(utc.wMilliseconds, 789);

  // 56.789 s plus 1.211 s is exactly 58.000 s, so the milliseconds must carry into the seconds.
  clock.StepMs(1211);
  SYSTEMTIME local;
  GetLocalTime(&local);
  // The expected hour and minute come from localtime_r, so the test holds in whatever time zone it
  // runs.
  const std::time_t seconds = std::time_t((unixUs + 1211000) / 1000000);
  std::tm expected {};
  localtime_r(&seconds, &expected);
  EXPECT_EQ(local.wHour, expected.tm_hour);
  EXPECT_EQ(local.wMinute, expected.tm_min);
  EXPECT_EQ(local.wSecond, 58);
  EXPECT_EQ(local.wMilliseconds, 0);
}

TEST(TimeFunctions, SleepLastsItsTimeOnTheProcessClock)
{
  VirtualClockScope clock;
  Sleep(0); // gives up the time slice only

  std::atomic<bool> done { false };
  TestThread sleeper([&] {
    Sleep(50);
    done = true;
  });
  // The sleep must have begun before the clock is stepped, or its 50 ms would be counted from a
  // later start.
  ASSERT_TRUE(sleeper.Sleeping());
  clock.StepMs(49);
  // This needs a sleep begun after the step, which shows that the thread saw 49 ms pass and went
  // on waiting.
  ASSERT_TRUE(sleeper.Sleeping());
  EXPECT_FALSE(done.load());
  clock.StepMs(1);
  ASSERT_TRUE(sleeper.Finish());
  EXPECT_TRUE(done.load());
}

TEST(TimeFunctions, TimerPeriodRequestsPairUp)
{
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);
}

TEST(Process, PriorityClassIsRecordedAndVersionIsNtFamily)
{
  const DWORD before = GetPriorityClass(GetCurrentProcess());
  EXPECT_EQ(before, NORMAL_PRIORITY_CLASS);
  const DWORD changes = process_priority_class_changes();
  EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS));
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), HIGH_PRIORITY_CLASS);
  EXPECT_FALSE(SetPriorityClass(GetCurrentProcess(), 0x1234));
  int notAProcess = 0;
  EXPECT_FALSE(SetPriorityClass(&notAProcess, NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(GetPriorityClass(&notAProcess), 0u);
  EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), before));
  // Only the two accepted calls count, the raise and the return to the earlier class; the two
  // refused ones do not.
  EXPECT_EQ(process_priority_class_changes(), changes + 2);

  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
  EXPECT_GE(GetVersion() & 0xFF, 5u);
  EXPECT_NE(GetCurrentProcessId(), 0u);
}

TEST(Process, ComputerNameIsTheHostNameAndTellsTheSizeItNeeds)
{
  char host[256] = {};
  // The last byte stays zero, so the name is terminated even if it was cut.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  char name[256] = {};
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  EXPECT_EQ(std::string(name), host);
  EXPECT_EQ(size, DWORD(std::strlen(host)));
  char small[1] = {};
  size = sizeof small;
  EXPECT_FALSE(GetComputerNameA(small, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  // On success size is the length without the terminator, on failure the room needed with it: for
  // "box", 3 and then 4.
  EXPECT_EQ(size, DWORD(std::strlen(host) + 1));
}

} // namespace
