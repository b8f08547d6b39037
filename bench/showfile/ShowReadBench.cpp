// Reading by time: one player tick reads a new image for every slot (the player reads a slot's
// image only when it changes; here every slot changes every tick). 8 slots of 8192 words and 32
// slots of 24576 words, from a recorded (raw) file and from the same show compressed at quality
// 100. The time of one tick, one thread; the file is in the page cache. Beside them: copying the
// same number of words in memory, the least a tick could cost. And the player's way: the
// tick's new images read side by side (ReadTickImages), on one lane and on one per worker of
// the shared pool and the calling thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "bench/BenchScratch.h"
#include "bench/showfile/ShowBenchImages.h"

namespace {

constexpr int kTicks = 40;
constexpr std::int64_t kTickUs = 10000;

struct ShowFiles {
  std::filesystem::path folder;
  std::string raw;
  std::string compressed;
  bool ok { false };
  // Why the show could not be made (a full disk gives the system's reason).
  std::string failure;

  ShowFiles(int slots, int words)
  {
    folder = bench_scratch_folder() / ("read-" + std::to_string(slots) + "x" + std::to_string(words));
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
      failure = made.message();
      return;
    }
    raw = (folder / "raw.nzq").string();
    compressed = (folder / "compressed.nzq").string();
    if (!showbench::RecordShow(raw, slots, kTicks, words, kTickUs, kTicks * slots + 1, &failure))
      return;
    const CError compression =
      LQuillonStream::CompressDefault(nullptr, raw.c_str(), compressed.c_str(), 100, false, false, 20.0f);
    if (compression.IsError())
      failure = compression.GetErrorText().CStr();
    ok = !compression.IsError();
  }
  ~ShowFiles() { std::filesystem::remove_all(folder); }
};

// The show of the given size (8 x 8192 or 32 x 24576), made on first use.
ShowFiles& Files(int slots)
{
  static ShowFiles small(8, 8192);
  static ShowFiles large(32, 24576);
  return slots == 8 ? small : large;
}

// Opens the show of the arguments (slots, words per image, 0 raw or 1 compressed); false with
// the benchmark skipped when it cannot be made or opened.
bool OpenShow(benchmark::State& state, LQuillonStream& stream)
{
  ShowFiles& files = Files(int(state.range(0)));
  if (!files.ok) {
    state.SkipWithError(("the show could not be made: " + files.failure).c_str());
    return false;
  }
  if (!stream.Open((state.range(2) ? files.compressed : files.raw).c_str())) {
    state.SkipWithError("the show could not be opened");
    return false;
  }
  return true;
}

// Arguments: slots, words per image, 0 raw or 1 compressed.
void BM_ReadNewImageForEverySlot(benchmark::State& state)
{
  const int slots = int(state.range(0));
  LQuillonStream stream;
  if (!OpenShow(state, stream))
    return;
  std::vector<std::unique_ptr<LDspImage>> images;
  for (int slot = 0; slot < slots; ++slot)
    images.push_back(std::make_unique<LDspImage>());
  std::int64_t words = 0;
  int tick = 0;
  for (auto _ : state) {
    const std::int64_t time = LQuillonStream::kSeedTime + std::int64_t(tick) * kTickUs + slots;
    for (int slot = 0; slot < slots; ++slot) {
      if (!stream.ReadImage(slot, time, *images[std::size_t(slot)])) {
        state.SkipWithError("an image could not be read");
        return;
      }
      words += images[std::size_t(slot)]->Count();
    }
    tick = (tick + 1) % kTicks;
  }
  state.SetBytesProcessed(words * 4);
  state.SetLabel(state.range(2) ? "compressed" : "raw");
}

// Arguments: slots, words per image, 0 raw or 1 compressed, lanes (0: as many as the pool has).
void BM_ReadTickOfNewImages(benchmark::State& state)
{
  const int slots = int(state.range(0));
  LQuillonStream stream;
  if (!OpenShow(state, stream))
    return;
  LQuillonStream::SetTickLanes(std::int32_t(state.range(3)));
  std::int64_t words = 0;
  int tick = 0;
  for (auto _ : state) {
    const std::int64_t time = LQuillonStream::kSeedTime + std::int64_t(tick) * kTickUs + slots;
    if (!stream.ReadTickImages(time, slots)) {
      state.SkipWithError("an image could not be read");
      break;
    }
    for (int slot = 0; slot < slots; ++slot)
      words += stream.TickImage(slot) ? stream.TickImage(slot)->Count() : 0;
    tick = (tick + 1) % kTicks;
  }
  LQuillonStream::SetTickLanes(0);
  state.SetBytesProcessed(words * 4);
  state.SetLabel(std::string(state.range(2) ? "compressed, " : "raw, ") +
                 (state.range(3) == 1 ? "1 lane" : "all lanes"));
}

void BM_CopyWordsOfATick(benchmark::State& state)
{
  const std::size_t words = std::size_t(state.range(0)) * std::size_t(state.range(1));
  std::vector<std::uint32_t> from(words, 0x123456u);
  std::vector<std::uint32_t> to(words);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), words * 4);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(words) * 4);
}

} // namespace

BENCHMARK(BM_CopyWordsOfATick)->Args({ 8, 8192 })->Args({ 32, 24576 })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNewImageForEverySlot)
  ->Args({ 8, 8192, 0 })
  ->Args({ 8, 8192, 1 })
  ->Args({ 32, 24576, 0 })
  ->Args({ 32, 24576, 1 })
  ->Unit(benchmark::kMillisecond)
  ->MinTime(1.0);
BENCHMARK(BM_ReadTickOfNewImages)
  ->Args({ 32, 24576, 0, 0 })
  ->Args({ 32, 24576, 1, 1 })
  ->Args({ 32, 24576, 1, 0 })
  ->Unit(benchmark::kMillisecond)
  ->MinTime(1.0);
