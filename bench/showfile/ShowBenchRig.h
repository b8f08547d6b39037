#pragma once
// The rig the recording benchmarks play: 8 DSPs of 4 image channels each (32 slots), 25 images a
// second per channel, a turn of the record flow every 100 ms of show time for a minute, the
// notes synced once a second as the record flow syncs them; three runs, their median reported.

#include <chrono>
#include <cstdint>

namespace showbench {

constexpr int kDsps = 8;
constexpr int kChannels = 4;
constexpr int kTurns = 600;
constexpr std::int64_t kTurnUs = 100000;
// Record's interval of the syncs: 100 ticks of 10 ms.
constexpr std::int32_t kSyncTicks = 100;
// DSP time words count 48 us: an image every 833 of them is 25.01 a second.
constexpr std::int64_t kUnitUs = 48;
constexpr std::int64_t kFrameUnits = 833;
constexpr std::int64_t kStartUnits = 208375; // 10.002 s
constexpr int kRuns = 3;

// Wall seconds since start.
inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace showbench
