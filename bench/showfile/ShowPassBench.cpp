// The rewrite passes over a recorded show of 60 s: 32 slots of 24576-word images at 10 images/s
// per slot (19200 images, about 1.9 GB), as a recording leaves it (raw images, index behind the
// data). The compression pass as the Record flow runs it (quality 100, duplicates removed, then
// the streamable order), on one lane and on one lane per core; the streamable pass alone. Each
// figure is also given as a multiple of the show's duration (show_x: 60 s / wall time). Wall
// time, one file written per run, three runs, their median reported.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "bench/BenchRuns.h"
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
  // Why it could not be recorded (a full disk gives the system's reason).
  std::string failure;

  RecordedShow()
  {
    folder = bench_scratch_folder() / "pass";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    path = (folder / "recorded.nzq").string();
    if (made)
      failure = made.message();
    else
      ok = showbench::RecordShow(path, kSlots, kImagesPerSecond * kSeconds, kWords, 1000000 / kImagesPerSecond, kPool,
                                 &failure);
  }
  ~RecordedShow() { std::filesystem::remove_all(folder); }
  std::string Output() const { return (folder / "out.nzq").string(); }
};

RecordedShow& Show()
{
  static RecordedShow show;
  return show;
}

// Each run writes a whole show; three runs, their median reported (BenchRuns.h).
constexpr int kRuns = 3;

// The runs of a pass that writes show.Output(): the file's size is a figure of each, and the file
// goes at once, so that no more than one output lies beside the recording (its removal, a few
// milliseconds against seconds, is timed with the run).
void RunPass(benchmark::State& state, RecordedShow& show, const std::function<CError(const std::string&)>& pass,
             const std::string& label = {})
{
  const std::string out = show.Output();
  const std::optional<double> seconds = bench_runs(
    state, kRuns,
    [&](BenchRun& run) {
      const CError e = pass(out);
      std::error_code missing, ignored;
      const std::uintmax_t bytes = std::filesystem::file_size(out, missing);
      std::filesystem::remove(out, ignored);
      if (e.IsError())
        run.failure = e.GetErrorText().CStr();
      else if (missing)
        run.failure = "the pass wrote no file";
      else
        run.figures["file_MB"] = double(bytes) / 1e6;
    },
    label);
  if (seconds)
    state.counters["show_x"] = kSeconds / *seconds;
}

// Argument: lanes (0: one per worker of the shared pool).
void BM_CompressionPass60s(benchmark::State& state)
{
  RecordedShow& show = Show();
  if (!show.ok) {
    state.SkipWithError(("the show could not be recorded: " + show.failure).c_str());
    return;
  }
  LQuillonStream::SetPassLanes(std::int32_t(state.range(0)));
  RunPass(
    state, show,
    [&](const std::string& out) {
      return LQuillonStream::CompressDefault(nullptr, show.path.c_str(), out.c_str(), 100, true, false, 20.0f);
    },
    state.range(0) == 1 ? "1 lane" : std::to_string(LSysTaskPool::Shared().WorkerCount()) + " lanes");
  LQuillonStream::SetPassLanes(0);
}

void BM_StreamablePass60s(benchmark::State& state)
{
  RecordedShow& show = Show();
  if (!show.ok) {
    state.SkipWithError(("the show could not be recorded: " + show.failure).c_str());
    return;
  }
  RunPass(state, show, [&](const std::string& out) {
    return LQuillonStream::MakeStreamable(nullptr, 0.0f, 1.0f, show.path.c_str(), out.c_str());
  });
}

} // namespace

BENCHMARK(BM_CompressionPass60s)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamablePass60s)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
