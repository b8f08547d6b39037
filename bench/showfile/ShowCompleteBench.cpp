// What completing a killed recording costs the next start: a minute of 8 DSPs of 4 image
// channels each (32 slots), 25 images a second per channel, each DSP on projector channels of
// its own, delivered through the feed with the notes written every turn of 100 ms and ahead of
// the records (synced once a second), on the virtual clock; killed in the middle of its last turn
// (that turn's records handed to the system and named ahead, the turn's Write never come). Each
// run completes a copy as the kill left it, once with its notes (both copies) and once without
// them (from its images alone); the completion includes the compress pass that Stop runs too. Three runs, their median reported (BenchRuns.h).
// Argument: the words of an image.
//
// Counters: the seconds of each completion per minute of recording, and the recording's
// megabytes per minute.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchRuns.h"
#include "bench/BenchScratch.h"
#include "bench/showfile/ShowBenchImages.h"
#include "bench/showfile/ShowBenchRig.h"
#include "platform/base/Clock.h"
#include "showfile/LQuillonRecordFeed.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "system/defines/amem/AMem.h"

namespace {

using namespace showbench;

// The words of a time word (ShowBenchImages.h's images begin with one).
constexpr int kTimeWords = 3;

// Sets the image's first time word to its start and its last to its end, a frame later: each
// image of an image channel starts where the one before it ended.
void Stamp(LDspImage& image, std::int64_t startUnits)
{
  std::uint32_t* w = image.Words();
  const int last = image.Count() - kTimeWords;
  for (const auto& [at, units] : { std::pair<int, std::int64_t> { 0, startUnits }, { last, startUnits + kFrameUnits } }) {
    w[at + 1] = std::uint32_t(units >> 24) & 0xFFFFFF;
    w[at + 2] = std::uint32_t(units) & 0xFFFFFF;
  }
}

void BM_CompleteKilledRecording(benchmark::State& state)
{
  const int words = int(state.range(0));
  const std::filesystem::path folder = bench_scratch_folder() / "complete";
  std::filesystem::create_directories(folder);
  const std::string showPath = (folder / "show.nzq").string();
  const std::string notesPath = (folder / "show.notes").string();
  const std::string twinPath = (folder / "show.nzq.notes2").string();
  const std::string killedPath = (folder / "killed.nzq").string();
  const std::string killedNotes = (folder / "killed.notes").string();
  const std::string killedTwin = (folder / "killed.nzq.notes2").string();
  const std::string casePath = (folder / "case.nzq").string();
  std::vector<AMem<LDspImage>> images;
  if (!AllocSlotImages(words - kTimeWords, images)) {
    state.SkipWithError("out of memory");
    return;
  }
  for (std::size_t i = 0; i < images.size(); ++i) {
    // Image channel c of DSP d on projector channel c, sub-channel d; its last words the time
    // word of its end.
    LDspImage& image = *images[i];
    std::uint32_t* w = image.Words();
    w[5] = 3u << 16 | std::uint32_t(i % kChannels) << 8 | std::uint32_t(i / kChannels);
    std::copy(w, w + kTimeWords, w + image.Count());
    image.SetCount(image.Count() + kTimeWords);
  }

  bench_runs(state, kRuns, [&](BenchRun& run) {
    RunCleanup cleanup { folder };
    double megabytes = 0;
    {
      clock_set_virtual(clock_now_us());
      LQuillonStream stream;
      LQuillonRecoveryNotes notes;
      if (!stream.Create(showPath.c_str()) || !notes.Open(notesPath.c_str(), twinPath.c_str(), kSyncTicks)) {
        run.failure = "cannot create the show file or its notes";
        return;
      }
      LQuillonRecordFeed feed(stream, &notes);
      std::int64_t next[kDsps * kChannels] {};
      // The last turn is cut in its middle by the kill.
      for (int turn = 0; turn <= kTurns && run.failure.empty(); ++turn) {
        const std::int64_t untilUs = turn < kTurns ? (turn + 1) * kTurnUs : turn * kTurnUs + kTurnUs / 2;
        for (int dsp = 0; dsp < kDsps; ++dsp) {
          for (int ch = 0; ch < kChannels; ++ch) {
            const int i = dsp * kChannels + ch;
            for (std::int64_t& k = next[i]; k * kFrameUnits * kUnitUs < untilUs; ++k) {
              Stamp(*images[std::size_t(i)], kStartUnits + k * kFrameUnits + dsp * 7);
              feed.OnImage(dsp, ch, images[std::size_t(i)], 0, std::int32_t(k + 1));
            }
          }
        }
        clock_advance_us(std::uint64_t(untilUs - turn * kTurnUs));
        if (turn < kTurns && !notes.Write(stream))
          run.failure = "Write failed";
      }
      if (!stream.Layer().WriteOut() || stream.GetImageCount() != kDsps * kChannels * int(next[0]))
        run.failure = "the recording was not written whole";
      megabytes = double(stream.Layer().Tell()) / 1e6;
      std::error_code ignored;
      std::filesystem::copy_file(showPath, killedPath, std::filesystem::copy_options::overwrite_existing, ignored);
      std::filesystem::copy_file(notesPath, killedNotes, std::filesystem::copy_options::overwrite_existing, ignored);
      std::filesystem::copy_file(twinPath, killedTwin, std::filesystem::copy_options::overwrite_existing, ignored);
      notes.Close();
      stream.Close(true);
      clock_set_real();
    }
    const double minutes = double(kTurns) * double(kTurnUs) / 60e6;
    for (const bool withNotes : { true, false }) {
      if (!run.failure.empty())
        return;
      std::error_code ignored;
      std::filesystem::copy_file(killedPath, casePath, std::filesystem::copy_options::overwrite_existing, ignored);
      LQuillonStream::RecoveryResult result {};
      const auto start = std::chrono::steady_clock::now();
      const CError said = LQuillonStream::CompleteInterrupted(casePath.c_str(), withNotes ? killedNotes.c_str() : "",
                                                             withNotes ? killedTwin.c_str() : "", &result);
      const double seconds = showbench::SecondsSince(start);
      const auto expected = withNotes ? LQuillonStream::RecoveryResult::Completed
                                      : LQuillonStream::RecoveryResult::CompletedFromImages;
      if (result != expected)
        run.failure = std::string("not completed: ") + said.GetAnyText().CStr();
      run.figures[withNotes ? "with_notes_s_per_min" : "without_s_per_min"] = seconds / minutes;
    }
    run.figures["show_MB_per_min"] = megabytes / minutes;
  });
  std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_CompleteKilledRecording)
  ->ArgName("words")
  ->Arg(1000)
  ->Iterations(1)
  ->UseManualTime()
  ->Unit(benchmark::kMillisecond);
