#pragma once
// Time functions. Every one reads the process clock of Clock.h, so a test that makes the clock
// virtual controls all of them: the millisecond counters, the performance counter, the calendar
// time and how long Sleep takes.

#include "platform/base/Win32Types.h"

using MMRESULT = UINT;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;

// Blocks the calling thread for the given time of the process clock: INFINITE never returns,
// 0 only gives up the rest of the time slice.
void Sleep(DWORD milliseconds);

// Milliseconds of the process clock, in 32 bits: wraps from 4,294,967,295 to 0 every 49.7 days.
DWORD timeGetTime();
// Milliseconds as timeGetTime (the two share one source here).
DWORD GetTickCount();
// The timer already has 1 ms resolution here; the requests are counted so that every begin has
// its end. TIMERR_NOCANDO for a period of 0, and for an end without a begin.
MMRESULT timeBeginPeriod(UINT periodMs);
MMRESULT timeEndPeriod(UINT periodMs);

// The process clock in microseconds; the frequency is 1,000,000 counts per second.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Calendar time, UTC and in the local time zone (the TZ of the process).
void GetSystemTime(SYSTEMTIME* time);
void GetLocalTime(SYSTEMTIME* time);
