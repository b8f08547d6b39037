// Appending to arrays and joining strings: the two container paths every subsystem takes.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "system/defines/HArray.h"
#include "system/defines/StrFunctions.h"
#include "system/defines/XAString.h"

// The array is built and destroyed inside the timed loop, so each iteration pays for all growth
// from empty; the benchmark argument goes in as the second constructor argument.
static void BM_HArrayAppendInt(benchmark::State& state)
{
  const int growth = int(state.range(0));
  for (auto _ : state) {
    HArray<int> a(0, growth);
    for (int i = 0; i < 100000; ++i)
      a.Append(i);
    benchmark::DoNotOptimize(a.Data());
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_HArrayAppendInt)->Arg(64)->Arg(30000);

static void BM_HArrayAppendString(benchmark::State& state)
{
  XAString<char> text("entry");
  for (auto _ : state) {
    HArray<XAString<char>> a(0, 1024);
    for (int i = 0; i < 10000; ++i)
      a.Append(text);
    benchmark::DoNotOptimize(a.Data());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_HArrayAppendString);

static void BM_SortNatural(benchmark::State& state)
{
  HArray<XAString<char>> names(0, 0);
  char buffer[32];
  // Multiplying by 7919, which shares no factor with 5000, yields each show number once in
  // scrambled order: i = 1 gives "Show 2919 take 1.nzq".
  for (int i = 0; i < 5000; ++i) {
    std::snprintf(buffer, sizeof buffer, "Show %d take %d.nzq", (i * 7919) % 5000, i % 13);
    names.Append(XAString<char>(buffer));
  }
  for (auto _ : state) {
    // The sort works in place, so each iteration needs a fresh unsorted copy; making it is kept
    // out of the measured time.
    state.PauseTiming();
    HArray<XAString<char>> copy(names);
    XAString<char> temp;
    state.ResumeTiming();
    HArray<XAString<char>>::Sort(copy, temp, 0, copy.GetSize() - 1, str_less_natural);
    benchmark::DoNotOptimize(copy.Data());
  }
}
BENCHMARK(BM_SortNatural);
