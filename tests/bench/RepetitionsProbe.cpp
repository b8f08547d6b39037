// A benchmark program whose one benchmark fails its first run and passes the later ones: what
// ended a program in a crash when the library repeated it.
#include <benchmark/benchmark.h>

namespace {

void BM_FailsFirst(benchmark::State& state)
{
  static int calls = 0;
  const bool fail = ++calls == 1;
  for (auto _ : state)
    benchmark::DoNotOptimize(calls);
  if (fail)
    state.SkipWithError("the first run fails");
}
BENCHMARK(BM_FailsFirst)->Iterations(1);

} // namespace
