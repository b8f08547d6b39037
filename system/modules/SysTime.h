#pragma once
// The time base: one monotonic clock for the whole system that starts at zero when it is first
// read, in microseconds and, for time-outs, in ticks of 10 ms. It rests on the millisecond timer
// (timeGetTime, at 1 ms resolution through timeBeginPeriod(1)); the task "GetSysTimeUs() resync"
// reads the clock every hour and moves its base once ten days have passed since the last move,
// so the timer's 32-bit wrap (every 49.7 days) never reaches the clock.
//
// The sleeps release SysLock completely and take it back to the former depth, so a holder of
// SysLock may sleep. Readers take no lock; the start and every rebase happen under SysLock.

#include <cstdint>

// Microseconds in a tick.
constexpr std::int64_t kSysTickUs = 10000;
// The base moves when the timer has run this long (ten days in milliseconds) since the last move.
constexpr std::uint32_t kSysTimeRebaseMs = 864000000;
// The resync task reads the clock this often (one hour in ticks).
constexpr std::int32_t kSysTimeResyncTicks = 360000;
// How long the shutdown waits for the resync task to end (10 s in ticks).
constexpr std::int32_t kSysTimeShutdownJoinTicks = 1000;
// The resync task's name.
constexpr char kSysTimeResyncTaskName[] = "GetSysTimeUs() resync";

// Microseconds since the first reading; with resync set the base may move (without changing
// the value).
std::uint64_t GetSysTimeUsEx(bool resync);
// The low 32 bits of GetSysTimeUsEx (wraps every 71.6 minutes; use differences).
std::uint32_t GetSysTimeUs();
// GetSysTimeUsEx / 10,000 in its low 32 bits: ticks since the first reading. Differences of two
// readings are taken as signed 32-bit numbers.
std::uint32_t GetSysTicks();

// Sleeps (SysLock released meanwhile); returns at once, keeping SysLock, for 0 or less.
void SysSleepMs(std::int32_t milliseconds);
// Sleeps ticks x 10 ms; ticks above 214,748,364 are taken as that many milliseconds, so that the
// product cannot overflow. Nothing for 0 or less.
void SysSleepTicks(std::int32_t ticks);

// Local date packed in 16 bits: (year - 1990) << 9 | month << 5 | day.
std::int32_t GetSysDate();
// Local time of day in units of 2 seconds: (hour x 3600 + minute x 60 + second) / 2.
std::int32_t GetSysTime2s();

// Stops the resync task and joins it for up to 10 s; the same as the time base's exit handler.
// The clock keeps working afterwards without rebasing.
void SysTimeShutdown();
