#pragma once
// The system's small pseudo-random generator, for numbers that only have to vary (temporary file
// names, identifiers in the visualiser packets, the fog noise). From a given state its sequence
// is fixed and reproducible. The process-wide state starts at {0, 0} and is never seeded;
// callers that want a sequence of their own keep an LRandomState.

#include <cstdint>

struct LRandomState {
  std::uint32_t s0 { 0 };
  std::uint32_t s1 { 0 };
};

// The generator's step constants.
constexpr std::uint32_t kRandomIncrement = 9699689;
constexpr std::uint32_t kRandomMultiplier = 223092871;
constexpr int kRandomRotate = 13;
// The seed maker's call counter starts here.
constexpr std::int32_t kRandomSeedCounterStart = 1234;

// One step on a state: the next value 0..2,147,483,647.
std::int32_t random_step(std::uint32_t& s0, std::uint32_t& s1);
// The next value 0..2,147,483,647 of the process-wide state. Concurrent callers may receive
// equal values (the state is updated without a lock).
std::int32_t random_next();
// random_next() mod n; 0 for n <= 0.
std::int32_t random_below(std::int32_t n);
// The same on a caller's state; 0 (and the state unchanged) for n <= 0.
std::int32_t random_below_state(std::int32_t n, std::uint32_t& s0, std::uint32_t& s1);
// s0 = seed, s1 = 0.
void random_seed_state(std::int32_t seed, std::uint32_t& s0, std::uint32_t& s1);
// A 32-bit seed mixing the local date and time, the ticks, a call counter and the performance
// counter; two calls never give the same value through the counter alone.
std::uint32_t random_make_seed();
