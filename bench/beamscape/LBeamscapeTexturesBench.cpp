// Building the fog texture (slot 3) as a 256 cube on llvmpipe, the three ways a user meets it:
// the volume already in memory (a rebuild after a fog parameter changed), read from the cache
// file (every later start), and computed behind the progress box and stored (the first start).

#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "bench/BenchScratch.h"
#include "beamscape/window/LBeamscape.h"
#include "beamscape/scene/LPerlinNoiseUChar.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"

namespace fs = std::filesystem;

namespace {

// A visualisation window with 3-D fog on, in memory (headless windows, GL from SDL2's offscreen
// driver), with its settings and local data in the program's scratch folder. Made once for the
// program.
LBeamscape* Window()
{
  static LBeamscape* window = [] {
    bench_scratch_folder();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ui_use_headless();
    auto* w = new LBeamscape(false);
    if (!w->CreateAsPopup(nullptr, nullptr))
      return static_cast<LBeamscape*>(nullptr);
    w->pars.o_fog_3d = true;
    w->pars.o_fog_3d_64 = false;
    return w;
  }();
  return window;
}

fs::path CacheFile() { return fs::path(std::getenv("XDG_DATA_HOME")) / "Quorvane" / "Beamscape" / "F256x256x256.dat"; }

// range(0): 0 from memory, 1 from the cache file, 2 computed and stored.
void BM_CreateFogTexture256(benchmark::State& state)
{
  LBeamscape* w = Window();
  if (!w) {
    state.SkipWithError("no GL window");
    return;
  }
  const int source = int(state.range(0));
  // A computation leaves the volume in memory and the file on disk for the other two.
  if (!fs::exists(CacheFile()) && !w->CreateTexture(3)) {
    state.SkipWithError("the fog volume could not be made");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (source == 0 && !LPerlinNoiseUChar::Global().HasData())
      w->CreateTexture(3);
    if (source >= 1)
      LPerlinNoiseUChar::Global().Clear();
    if (source == 2)
      fs::remove(CacheFile());
    state.ResumeTiming();
    // The next iteration would pause a timer the failure has stopped, which the benchmark
    // library answers with an abort.
    if (!w->MakeCurrent() || !w->CreateTexture(3) || w->textures[3].allocatedDepth != 256) {
      state.SkipWithError("CreateTexture(3) failed");
      return;
    }
    glFinish();
  }
}
BENCHMARK(BM_CreateFogTexture256)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CreateFogTexture256)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
