// Recolouring pictures by the conversion context's colour options: after the first call every
// lookup is one table read, so a picture costs a few nanoseconds per point per mapping.

#include <benchmark/benchmark.h>

#include "convert/DspColorLookup.h"
#include "convert/LCvtCtx.h"
#include "convert/LPic.h"

namespace {

void MakeRainbow(LPic& pic, int count)
{
  pic.Init(count, 0);
  for (int i = 0; i < count; ++i) {
    LPicPoint& p = pic.GetPoints()[i];
    p.Set(0.0, 0.0, 0.0, LPicColor((i * 37) & 255, (i * 91) & 255, (i * 13) & 255), 0, 0, 0);
  }
}

void BM_LookupPalette256(benchmark::State& state)
{
  LookupPalette256(0, 0, 0); // builds the cache outside the timing
  int c = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LookupPalette256(c & 255, (c >> 3) & 255, (c >> 5) & 255));
    ++c;
  }
}
BENCHMARK(BM_LookupPalette256);

void BM_ApplyDefaultColorOptions(benchmark::State& state)
{
  LCvtCtx ctx;
  LPic source;
  MakeRainbow(source, int(state.range(0)));
  ctx.ApplyColorOptions(source);
  for (auto _ : state) {
    LPic copy(source, 0);
    ctx.ApplyColorOptions(copy);
    benchmark::DoNotOptimize(copy.GetPoints());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplyDefaultColorOptions)->Arg(1000)->Arg(10000);

} // namespace
