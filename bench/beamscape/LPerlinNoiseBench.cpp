// The fog volume's one long wait: computing the 256 cube on one thread and on the shared pool,
// and loading its cache file against one plain read of the same bytes.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchScratch.h"
#include "beamscape/scene/LPerlinNoiseFloat.h"
#include "beamscape/scene/LPerlinNoiseUChar.h"
#include "system/archive/LArchiveFile.h"
#include "system/archive/LArchiveXString.h"
#include "system/modules/LSysTaskPool.h"

namespace {

constexpr int kEdge = 256;
constexpr int kStartFrequency = 8;
constexpr int kOctaves = 6; // 8, 16, 32, 64, 128, 256

// range(0): 1 runs every step on the calling thread, 0 on the shared pool (all cores).
void BM_Generate256(benchmark::State& state)
{
  LPerlinNoiseFloat volume;
  volume.SetTaskPool(state.range(0) == 1 ? nullptr : &LSysTaskPool::Shared());
  for (auto _ : state) {
    if (!volume.Generate(kEdge, kEdge, kEdge, kStartFrequency, kOctaves, 0.5f, 0)) {
      state.SkipWithError("Generate failed");
      return;
    }
    benchmark::DoNotOptimize(volume.Data());
  }
  state.counters["threads"] = state.range(0) == 1 ? 1 : LSysTaskPool::Shared().WorkerCount();
}
BENCHMARK(BM_Generate256)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// A cache file of the 256 cube (bytes in a pattern: reading does not look at them).
const std::string& CacheFile()
{
  static const std::string name = [] {
    const std::string path = (bench_scratch_folder() / "F256x256x256.dat").string();
    std::vector<unsigned char> body = { 0x00, 0x00, 0xFE, 0x01, 0x00, 0xFE, 0x01, 0x00, 0xFE, 0x01, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x00 };
    const std::size_t header = body.size();
    body.resize(header + std::size_t(kEdge) * kEdge * kEdge);
    for (std::size_t i = header; i < body.size(); ++i)
      body[i] = static_cast<unsigned char>(i * 31);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(body.data(), 1, body.size(), f);
      std::fclose(f);
    }
    return path;
  }();
  return name;
}

void BM_ReadCache256(benchmark::State& state)
{
  const std::string& name = CacheFile();
  for (auto _ : state) {
    LPerlinNoiseUChar volume;
    LArchiveFile file(name.c_str(), int(LArchiveFileMode::Read), true);
    volume.Read(file);
    if (!volume.HasData()) {
      state.SkipWithError("Read failed");
      return;
    }
    benchmark::DoNotOptimize(volume.Data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kEdge) * kEdge * kEdge);
}
BENCHMARK(BM_ReadCache256)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes with one plain read into a buffer of their size.
void BM_PlainRead256(benchmark::State& state)
{
  const std::string& name = CacheFile();
  const std::size_t size = std::size_t(kEdge) * kEdge * kEdge + 16;
  for (auto _ : state) {
    // A fresh block each time, as the volume's read allocates one.
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[size]);
    std::FILE* f = std::fopen(name.c_str(), "rb");
    const bool read = f && std::fread(buffer.get(), 1, size, f) == size;
    if (f)
      std::fclose(f);
    if (!read) {
      state.SkipWithError("read failed");
      return;
    }
    benchmark::DoNotOptimize(buffer.get());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(kEdge) * kEdge * kEdge);
}
BENCHMARK(BM_PlainRead256)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
