#pragma once
// The one clock of the process. timeGetTime, GetTickCount, QueryPerformanceCounter, the message
// time, window timers and the test sound device all read it. Normally it is the monotonic
// clock of the system; a test replaces it with a virtual clock that moves only when stepped.

#include <cstdint>

// Microseconds since an arbitrary fixed origin; never goes back.
std::uint64_t clock_now_us();

// From now on the clock stands at startUs and moves only through clock_advance_us.
void clock_set_virtual(std::uint64_t startUs);
// Moves the virtual clock forward and wakes everything waiting for it. No effect on the real clock.
void clock_advance_us(std::uint64_t deltaUs);
// Back to the real clock.
void clock_set_real();
bool clock_is_virtual();

// Blocks the calling thread until the clock reads at least deadlineUs (true) or until any
// wake-up comes first (false; stepping the virtual clock wakes too, so callers loop). With the
// virtual clock only steps and wake-ups end the wait, so a test decides when time passes.
bool clock_wait_until_us(std::uint64_t deadlineUs);
// Wakes every clock_wait_until_us (used when the clock is switched, and by waits that give up).
void clock_wake_all();
