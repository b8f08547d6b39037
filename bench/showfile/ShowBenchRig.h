#pragma once
// The rig the recording benchmarks play: 8 DSPs of 4 image channels each (32 slots), 25 images a
// second per channel, a turn of the record flow every 100 ms of show time for a minute, the
// notes synced once a second as the record flow syncs them; three runs, their median reported.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "bench/showfile/ShowBenchImages.h"
#include "platform/base/Clock.h"
#include "system/defines/amem/AMem.h"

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

// One image per slot, of about words words, different for every slot; false without memory.
inline bool AllocSlotImages(int words, std::vector<AMem<LDspImage>>& images)
{
  images.resize(kDsps * kChannels);
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!images[i].Alloc(1))
      return false;
    *images[i] = *MakeImage(words, std::uint32_t(100 + i));
  }
  return true;
}

// Puts the real clock back and empties the run's folder when a run ends, however it ends.
struct RunCleanup {
  const std::filesystem::path& folder;
  ~RunCleanup()
  {
    clock_set_real();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
      std::filesystem::remove(entry.path(), ignored);
  }
};

} // namespace showbench
