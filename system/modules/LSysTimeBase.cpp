/*
 * Publishes two halves of a clock base through one sequence word, so Read answers a pair from a
 * single Set; ValueAt then works on that copy alone.
 */
#include "system/modules/LSysTimeBase.h"

#include <sched.h>

void LSysTimeBase::Set(std::uint32_t t, std::uint64_t value)
{
  const std::uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
  m_sequence.store(sequence + 1, std::memory_order_relaxed);
  // This fence keeps the odd sequence ahead of both new halves: a reader that sees a new half also
  // sees the changed sequence and retries.
  std::atomic_thread_fence(std::memory_order_release);
  m_baseMilliseconds.store(t, std::memory_order_relaxed);
  m_baseMicroseconds.store(value, std::memory_order_relaxed);
  m_sequence.store(sequence + 2, std::memory_order_release);
}

LSysTimeBase::Base LSysTimeBase::Read() const
{
  Base base;
  for (;;) {
    const std::uint32_t before = m_sequence.load(std::memory_order_acquire);
    base.milliseconds = m_baseMilliseconds.load(std::memory_order_relaxed);
    base.microseconds = m_baseMicroseconds.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint32_t after = m_sequence.load(std::memory_order_relaxed);
    if (before == after && !(before & 1))
      return base;
    sched_yield(); // a writer is between its two stores; it is done in a moment
  }
}

std::uint64_t LSysTimeBase::ValueAt(const Base& base, std::uint32_t t, std::uint32_t* elapsedMs)
{
  // Unsigned subtraction carries across the wrap: base 0xFFFFFFF0 and t 0x10 give 32 ms.
  const std::uint32_t d = t - base.milliseconds;
  if (elapsedMs)
    *elapsedMs = d;
  return base.microseconds + std::uint64_t(d) * 1000u;
}
