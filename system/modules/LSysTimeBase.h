#pragma once
// LSysTimeBase: the base of the microsecond clock. The clock's value at a millisecond-timer
// reading t is base microseconds + (t - base milliseconds) x 1000, with the difference taken in
// 32 unsigned bits, so one wrap of the timer between the base and t is harmless. Rebasing moves
// the base to a later point of the same line, which keeps the difference far from 2^32 ms.
//
// The pair is read without a lock and always consistently: a writer (one at a time; the time
// base rebases under SysLock) marks a change in progress in a sequence word, and readers retry
// while one is in progress or happened during their read.

#include <atomic>
#include <cstdint>

class LSysTimeBase {
public:
  struct Base {
    std::uint32_t milliseconds { 0 };
    std::uint64_t microseconds { 0 };
  };

  constexpr LSysTimeBase() = default;

  // The clock starts at 0 at the timer reading t.
  void Start(std::uint32_t t) { Set(t, 0); }
  // Moves the base to the timer reading t, at which the clock reads value.
  void Set(std::uint32_t t, std::uint64_t value);
  Base Read() const;

  // The clock's value at t for the given base; elapsedMs receives t - base milliseconds.
  static std::uint64_t ValueAt(const Base& base, std::uint32_t t, std::uint32_t* elapsedMs = nullptr);

private:
  std::atomic<std::uint32_t> m_sequence { 0 }; // odd while a change is in progress
  std::atomic<std::uint32_t> m_baseMilliseconds { 0 };
  std::atomic<std::uint64_t> m_baseMicroseconds { 0 };
};
