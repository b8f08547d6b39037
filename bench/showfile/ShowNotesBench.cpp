// What the recovery notes cost a recording every turn: 8 DSPs of 4 image channels each (32
// slots), 25 images a second per channel, delivered through the feed as the record flow's
// connections deliver them (here from one thread), and a turn of the flow every 100 ms of show
// time, whose Write hands the turn's records to the system, names them in the notes and, once a
// second, syncs the show and the notes. The show's time runs on the virtual clock, so that the
// syncs come as they come while recording; the costs are wall time. A minute of recording per
// run, three runs, their median reported (BenchRuns.h). Argument: the words of an image.
//
// Counters: the notes' bytes and the show's per minute of recording; per turn, the time of
// delivering the turn's images into the stream (the recording's own cost), of Write on the turns
// without a sync (the turn's block, with the records handed to the system) and on those with one
// (the block and the syncs), and of Write over all turns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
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


void BM_NotesEveryTurn(benchmark::State& state)
{
  const int words = int(state.range(0));
  const std::filesystem::path folder = bench_scratch_folder() / "notes";
  std::filesystem::create_directories(folder);
  const std::string showPath = (folder / "show.nzq").string();
  const std::string notesPath = (folder / "show.nzq.notes").string();
  std::vector<AMem<LDspImage>> images;
  if (!AllocSlotImages(words, images)) {
    state.SkipWithError("out of memory");
    return;
  }

  bench_runs(state, kRuns, [&](BenchRun& run) {
    clock_set_virtual(clock_now_us());
    RunCleanup cleanup { folder };
    LQuillonStream stream;
    if (!stream.Create(showPath.c_str())) {
      run.failure = "cannot create the show file";
      return;
    }
    LQuillonRecoveryNotes notes;
    if (!notes.Open(notesPath.c_str(), kSyncTicks)) {
      run.failure = "cannot create the notes";
      return;
    }
    LQuillonRecordFeed feed(stream, &notes);
    std::int64_t next[kDsps * kChannels] {};
    double deliverS = 0, blockS = 0, syncS = 0;
    int syncTurns = 0;
    for (int turn = 0; turn < kTurns && run.failure.empty(); ++turn) {
      const auto start = std::chrono::steady_clock::now();
      for (int dsp = 0; dsp < kDsps; ++dsp) {
        for (int ch = 0; ch < kChannels; ++ch) {
          const int i = dsp * kChannels + ch;
          const AMem<LDspImage>& image = images[std::size_t(i)];
          for (std::int64_t& k = next[i]; k * kFrameUnits * kUnitUs < (turn + 1) * kTurnUs; ++k) {
            const std::int64_t units = kStartUnits + k * kFrameUnits + dsp * 7;
            image->Words()[1] = std::uint32_t(units >> 24) & 0xFFFFFF;
            image->Words()[2] = std::uint32_t(units) & 0xFFFFFF;
            feed.OnImage(dsp, ch, image, 0, std::int32_t(k + 1));
          }
        }
      }
      deliverS += showbench::SecondsSince(start);
      clock_advance_us(kTurnUs);
      const std::int64_t synced = notes.ProtectedUntil();
      const auto write = std::chrono::steady_clock::now();
      if (!notes.Write(stream))
        run.failure = "Write failed";
      const double writeS = showbench::SecondsSince(write);
      if (notes.ProtectedUntil() != synced) {
        syncS += writeS;
        ++syncTurns;
      } else {
        blockS += writeS;
      }
    }
    std::error_code ignored;
    const double notesBytes = double(std::filesystem::file_size(notesPath, ignored));
    const double showBytes = double(stream.Layer().Tell());
    if (stream.GetImageCount() != kDsps * kChannels * int(next[0]))
      run.failure = "images were refused";
    stream.Close(true);
    notes.Close();
    if (syncTurns == 0 || syncTurns == kTurns)
      run.failure = "no turn without a sync, or none with";
    if (!run.failure.empty())
      return;
    const double minutes = double(kTurns) * double(kTurnUs) / 60e6;
    run.figures["notes_KB_per_min"] = notesBytes / 1e3 / minutes;
    run.figures["show_MB_per_min"] = showBytes / 1e6 / minutes;
    run.figures["deliver_us_per_turn"] = deliverS / kTurns * 1e6;
    run.figures["write_us_block_turn"] = blockS / (kTurns - syncTurns) * 1e6;
    run.figures["write_us_sync_turn"] = syncS / syncTurns * 1e6;
    run.figures["write_us_per_turn"] = (blockS + syncS) / kTurns * 1e6;
  });
  std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_NotesEveryTurn)
  ->ArgName("words")
  ->Arg(1000)
  ->Arg(8000)
  ->Iterations(1)
  ->UseManualTime()
  ->Unit(benchmark::kMillisecond);
