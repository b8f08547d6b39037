// CRC-32 over 64 MiB: the system's crc32_calc beside zlib's crc32 on the same buffer in the same
// run. Throughput is reported as bytes per second.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "system/modules/Crc32.h"

namespace {

constexpr std::size_t kBufferBytes = std::size_t(64) << 20;

const std::vector<unsigned char>& Buffer()
{
  static const std::vector<unsigned char> buffer = [] {
    std::vector<unsigned char> b(kBufferBytes);
    std::uint32_t x = 0x2545F491;
    for (unsigned char& c : b) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<unsigned char>(x);
    }
    return b;
  }();
  return buffer;
}

void BM_Crc32Calc(benchmark::State& state)
{
  const auto& b = Buffer();
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32_calc(b.data(), std::int32_t(b.size())));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b.size()));
}

void BM_ZlibCrc32(benchmark::State& state)
{
  const auto& b = Buffer();
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0L, b.data(), uInt(b.size())));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b.size()));
}

// The two must agree, or the comparison means nothing.
void BM_Crc32AgreesWithZlib(benchmark::State& state)
{
  const auto& b = Buffer();
  for (auto _ : state) {
    if (crc32_calc(b.data(), std::int32_t(b.size())) != std::uint32_t(crc32(0L, b.data(), uInt(b.size())))) {
      state.SkipWithError("crc32_calc differs from zlib");
      return;
    }
  }
}

BENCHMARK(BM_Crc32Calc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crc32AgreesWithZlib)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
