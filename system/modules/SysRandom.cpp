/*
 * Produces pseudo-random numbers from two 32-bit words and makes seeds from clock values. Both the
 * process-wide and the caller-held variants go through random_step; random_next merely loads the
 * shared words, steps local copies and stores them back.
 */
#include "system/modules/SysRandom.h"

#include <atomic>

#include "platform/base/TimeFunctions.h"
#include "system/modules/SysTime.h"

namespace {

// The process-wide state; relaxed atomics, so concurrent callers race harmlessly.
std::atomic<std::uint32_t> g_s0 { 0 };
std::atomic<std::uint32_t> g_s1 { 0 };
std::atomic<std::int32_t> g_seedCounter { kRandomSeedCounterStart };

// bits must be 1 to 31, since a shift by 32 is undefined.
std::uint32_t RotateLeft(std::uint32_t v, int bits) { return (v << bits) | (v >> (32 - bits)); }

} // namespace

std::int32_t random_step(std::uint32_t& s0, std::uint32_t& s1)
{
  s1 += kRandomIncrement;
  // Uses s1 after its increment, so the state {0, 0} does not stick: its first value is 9699689.
  s0 = RotateLeft(s0, kRandomRotate) * kRandomMultiplier + s1;
  // Clearing the top bit keeps the value non-negative, so that the remainder by n lies in 0..n-1.
  return std::int32_t(s0 & 0x7FFFFFFF);
}

std::int32_t random_next()
{
  std::uint32_t s0 = g_s0.load(std::memory_order_relaxed);
  std::uint32_t s1 = g_s1.load(std::memory_order_relaxed);
  const std::int32_t value = random_step(s0, s1);
  g_s0.store(s0, std::memory_order_relaxed);
  g_s1.store(s1, std::memory_order_relaxed);
  return value;
}

std::int32_t random_below(std::int32_t n) { return n > 0 ? random_next() % n : 0; }

std::int32_t random_below_state(std::int32_t n, std::uint32_t& s0, std::uint32_t& s1)
{
  return n > 0 ? random_step(s0, s1) % n : 0;
}

void random_seed_state(std::int32_t seed, std::uint32_t& s0, std::uint32_t& s1)
{
  s0 = std::uint32_t(seed);
  s1 = 0;
}

std::uint32_t random_make_seed()
{
  std::uint32_t v = (std::uint32_t(GetSysDate() & 0xFFFF) << 16) | std::uint32_t(GetSysTime2s() & 0xFFFF);
  v ^= GetSysTicks() ^ std::uint32_t(g_seedCounter.fetch_add(1));
  LARGE_INTEGER counter;
  if (QueryPerformanceCounter(&counter))
    v ^= std::uint32_t(counter.QuadPart);
  return v;
}
