/*
 * Serves the Win32 time calls from two microsecond clocks: clock_now_us drives sleeping, tick
 * counts and the performance counter, while clock_wall_now_us supplies calendar time. The period
 * calls only count outstanding requests; no timing here depends on that count.
 */
#include "platform/base/TimeFunctions.h"

#include <atomic>
#include <ctime>
#include <sched.h>

#include "platform/base/Clock.h"
#include "platform/base/Handles.h"

namespace {

std::atomic<int> g_periodRequests { 0 };

void FillSystemTime(std::int64_t unixUs, bool local, SYSTEMTIME* out)
{
  std::int64_t seconds = unixUs / 1000000;
  std::int64_t micro = unixUs % 1000000;
  // Division truncates toward zero, so times before 1970 borrow a second: -1 us becomes second -1
  // plus 999999 us.
  if (micro < 0) {
    micro += 1000000;
    --seconds;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts {};
  if (local)
    localtime_r(&t, &parts);
  else
    gmtime_r(&t, &parts);
  out->wYear = WORD(parts.tm_year + 1900);
  out->wMonth = WORD(parts.tm_mon + 1);
  out->wDayOfWeek = WORD(parts.tm_wday);
  out->wDay = WORD(parts.tm_mday);
  out->wHour = WORD(parts.tm_hour);
  out->wMinute = WORD(parts.tm_min);
  out->wSecond = WORD(parts.tm_sec > 59 ? 59 : parts.tm_sec); // a leap second reads as :59
  out->wMilliseconds = WORD(micro / 1000);
}

} // namespace

void Sleep(DWORD milliseconds)
{
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  // Widened before multiplying, since a 32-bit product would wrap above 4294967 ms, about 72
  // minutes.
  const std::uint64_t deadline =
      milliseconds == INFINITE ? UINT64_MAX : clock_now_us() + std::uint64_t(milliseconds) * 1000u;
  // The deadline is absolute, so repeating the wait does not lengthen the sleep.
  while (!clock_wait_until_us(deadline)) {
  }
}

// The 32-bit result wraps after about 49.7 days; unsigned subtraction of two readings still gives
// the elapsed time across one wrap.
DWORD timeGetTime() { return DWORD(clock_now_us() / 1000u); }

DWORD GetTickCount() { return DWORD(clock_now_us() / 1000u); }

MMRESULT timeBeginPeriod(UINT periodMs)
{
  if (periodMs == 0)
    return TIMERR_NOCANDO;
  g_periodRequests.fetch_add(1);
  return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT periodMs)
{
  if (periodMs == 0)
    return TIMERR_NOCANDO;
  int requests = g_periodRequests.load();
  do {
    // A failed exchange reloads requests, so each retry repeats this check and the count cannot
    // drop below zero.
    if (requests <= 0)
      return TIMERR_NOCANDO;
  } while (!g_periodRequests.compare_exchange_weak(requests, requests - 1));
  return TIMERR_NOERROR;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
  if (!count)
    return FALSE;
  count->QuadPart = LONGLONG(clock_now_us());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
  if (!frequency)
    return FALSE;
  // Must match the counter's unit: one count per microsecond.
  frequency->QuadPart = 1000000;
  return TRUE;
}

void GetSystemTime(SYSTEMTIME* time)
{
  if (time)
    FillSystemTime(clock_wall_now_us(), false, time);
}

void GetLocalTime(SYSTEMTIME* time)
{
  if (time)
    FillSystemTime(clock_wall_now_us(), true, time);
}
