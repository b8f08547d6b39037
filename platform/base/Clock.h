#pragma once
// The one clock of the process. timeGetTime, GetTickCount, QueryPerformanceCounter, the message
// time, window timers and the test sound device all read it. Normally it is the monotonic
// clock of the system; a test replaces it with a virtual clock that moves only when stepped.
//
// The clock also owns the dispatcher: one lock and one condition on which every blocking wait of
// the platform sleeps (Sleep, the handle waits, clock_wait_until_us). Stepping the virtual clock
// wakes them all, so a timed wait ends as soon as a test steps the clock past its deadline.

#include <cstdint>
#include <mutex>

// Microseconds since an arbitrary fixed origin; never goes back (unless a test sets the virtual
// clock to an earlier start).
std::uint64_t clock_now_us();

// From now on the clock stands at startUs and moves only through clock_advance_us. The wall time
// (clock_wall_now_us) keeps the value it had at the switch and moves with the virtual clock.
// Tests start at clock_now_us() or later, so that readers never see the clock go back.
void clock_set_virtual(std::uint64_t startUs);
// Moves the virtual clock forward and wakes everything waiting for it. No effect on the real clock.
void clock_advance_us(std::uint64_t deltaUs);
// Back to the real clock, which goes on from where the virtual clock stood when that was later.
void clock_set_real();
bool clock_is_virtual();

// Wall time in microseconds since 1970-01-01 00:00 UTC (GetSystemTime, GetLocalTime). Real: the
// system's calendar clock. Virtual: the value last given to clock_set_virtual_wall_us (or taken
// at the switch to the virtual clock) plus the virtual time stepped since.
std::int64_t clock_wall_now_us();
// With the virtual clock: the wall time now reads unixUs. No effect on the real clock.
void clock_set_virtual_wall_us(std::int64_t unixUs);

// Blocks the calling thread until the clock reads at least deadlineUs (true) or until any
// wake-up comes first (false; stepping the virtual clock wakes too, so callers loop). With the
// virtual clock only steps and wake-ups end the wait, so a test decides when time passes.
bool clock_wait_until_us(std::uint64_t deadlineUs);
// Wakes every sleeper of the dispatcher (used when the clock is switched, and by waits that give up).
void clock_wake_all();

// The dispatcher, for the platform's own blocking primitives. Their state (events, mutexes,
// thread ends) is guarded by clock_dispatch_mutex(); a waiter checks its condition under the lock
// and, when it is not met, calls clock_dispatch_sleep, which releases the lock while it sleeps.
// Whoever changes such state calls clock_dispatch_notify_locked before releasing the lock.
std::mutex& clock_dispatch_mutex();
// With the dispatcher locked through lock: sleeps until a notification, a step of the virtual
// clock or, on the real clock, deadlineUs (UINT64_MAX: no deadline). Returns whether the clock
// has reached deadlineUs. May also return early; callers re-check their condition and loop.
bool clock_dispatch_sleep(std::unique_lock<std::mutex>& lock, std::uint64_t deadlineUs);
// With the dispatcher locked: wakes every sleeper.
void clock_dispatch_notify_locked();

// For tests that step the virtual clock while another thread waits: blocks for at most
// realTimeoutMs of real time until the thread with the given id (GetCurrentThreadId) sleeps in
// the dispatcher, in a sleep numbered above afterSerial (every sleep gets the next number, so a
// test that passes the number of the sleep it saw learns when the thread, woken by a step, has
// gone back to sleep). True when it does; serial then receives that sleep's number.
bool clock_wait_for_sleeper(std::uint32_t threadId, std::uint32_t realTimeoutMs, std::uint64_t afterSerial = 0,
                            std::uint64_t* serial = nullptr);
// The number of the latest sleep begun by any thread (0 before the first). A test that reads it
// after waking a thread and passes it to clock_wait_for_sleeper waits for that thread's next
// sleep, not the one it is just leaving.
std::uint64_t clock_sleep_serial();
// The number of the latest sleep begun before the virtual clock was last stepped (taken with the
// step's wake-up, 0 before the first step). A sleep numbered above it began after the step, so its
// sleeper has seen the new time; one at or below it, even if not yet left, has not.
std::uint64_t clock_step_serial();
