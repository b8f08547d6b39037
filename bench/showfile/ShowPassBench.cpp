// The rewrite passes over a recorded show of 60 s: 32 slots of 24576-word images at 10 images/s
// per slot (19200 images, about 1.9 GB), as a recording leaves it (raw images, index behind the
// data). The compression pass as the Record flow runs it (quality 100, duplicates removed, then
// the streamable order), on one lane and on one lane per core; the streamable pass alone. Each
// figure is also given as a multiple of the show's duration (show_x: 60 s / wall time). Wall
// time, one file written per run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchScratch.h"
#include "bench/showfile/ShowBenchImages.h"
#include "system/modules/LSysTaskPool.h"

namespace {

constexpr int kSlots = 32;
constexpr int kWords = 24576;
constexpr int kImagesPerSecond = 10;
constexpr int kSeconds = 60;
constexpr int kPool = 97;

struct RecordedShow {
  std::filesystem::path folder;
  std::string path;
  bool ok { false };

  RecordedShow()
  {
    folder = bench_scratch_folder() / "pass";
    std::filesystem::create_directories(folder);
    path = (folder / "recorded.nzq").string();
    ok = showbench::RecordShow(path, kSlots, kImagesPerSecond * kSeconds, kWords, 1000000 / kImagesPerSecond, kPool);
  }
  ~RecordedShow() { std::filesystem::remove_all(folder); }
  std::string Output() const { return (folder / "out.nzq").string(); }
};

RecordedShow& Show()
{
  static RecordedShow show;
  return show;
}

void Finish(benchmark::State& state, const std::string& out)
{
  state.counters["show_x"] = benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["file_MB"] = double(std::filesystem::file_size(out)) / 1e6;
  std::filesystem::remove(out);
}

// Argument: lanes (0: one per worker of the shared pool).
void BM_CompressionPass60s(benchmark::State& state)
{
  RecordedShow& show = Show();
  if (!show.ok) {
    state.SkipWithError("the show could not be recorded");
    return;
  }
  LQuillonStream::SetPassLanes(std::int32_t(state.range(0)));
  state.SetLabel(state.range(0) == 1 ? "1 lane"
                                     : std::to_string(LSysTaskPool::Shared().WorkerCount()) + " lanes");
  const std::string out = show.Output();
  for (auto _ : state) {
    const CError e = LQuillonStream::CompressDefault(nullptr, show.path.c_str(), out.c_str(), 100, true, false, 20.0f);
    if (e.IsError()) {
      state.SkipWithError(e.GetErrorText().CStr());
      return;
    }
  }
  LQuillonStream::SetPassLanes(0);
  Finish(state, out);
}

void BM_StreamablePass60s(benchmark::State& state)
{
  RecordedShow& show = Show();
  if (!show.ok) {
    state.SkipWithError("the show could not be recorded");
    return;
  }
  const std::string out = show.Output();
  for (auto _ : state) {
    const CError e = LQuillonStream::MakeStreamable(nullptr, 0.0f, 1.0f, show.path.c_str(), out.c_str());
    if (e.IsError()) {
      state.SkipWithError(e.GetErrorText().CStr());
      return;
    }
  }
  Finish(state, out);
}

} // namespace

BENCHMARK(BM_CompressionPass60s)->Arg(1)->Arg(0)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamablePass60s)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
