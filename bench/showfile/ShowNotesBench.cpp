// What the recovery notes cost a recording: 8 DSPs of 4 image channels each (32 slots), 25 images
// a second per channel, delivered through the feed as the record flow's connections deliver them
// (here from one thread), and a turn of the flow every 100 ms of show time, whose Write names the
// turn's records in the notes and hands them to the system and, once a second, syncs the notes
// and the show. The notes are written ahead of the records: a delivery that makes the layer hand
// data to the system first appends the block that names it, to both copies. The show's time runs
// on the virtual clock, so that the syncs come as they come while recording; the costs are wall
// time. A minute of recording per run, three runs, their median reported (BenchRuns.h).
// Arguments: the words of an image, and whether notes are kept (two copies) or not (the feed
// without notes, Write handing the records over: the recording's own cost).
//
// Counters: the bytes of each copy of the notes and the show's per minute of recording, the
// blocks per turn (every turn's and those written ahead during the deliveries); per turn, the
// time of delivering the turn's images into the stream (with the blocks written ahead), of Write
// on the turns without a sync (the turn's block, the records handed to the system) and on those
// with one (the block and the syncs), and of Write over all turns.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchRuns.h"
#include "bench/BenchScratch.h"
#include "bench/showfile/ShowBenchImages.h"
#include "bench/showfile/ShowBenchRig.h"
#include "platform/base/Clock.h"
#include "showfile/LQuillonRecordFeed.h"
#include "showfile/LQuillonRecoveryNotes.h"
#include "system/archive/LArchiveXString.h"
#include "system/defines/amem/AMem.h"

namespace {

using namespace showbench;

// The blocks in a copy of the notes: each is the magic, its payload's length, the payload and its
// CRC.
int BlocksIn(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int blocks = 0;
  for (std::size_t at = 0; at + 12 <= bytes.size(); ++blocks) {
    LArchiveXString<XAString<char>> head(bytes.data() + at + 4, 4, false);
    at += 12 + std::size_t(std::uint32_t(head.ReadInt32()));
  }
  return blocks;
}

void BM_NotesEveryTurn(benchmark::State& state)
{
  const int words = int(state.range(0));
  const bool withNotes = state.range(1) != 0;
  const std::filesystem::path folder = bench_scratch_folder() / "notes";
  std::filesystem::create_directories(folder);
  const std::string showPath = (folder / "show.nzq").string();
  const std::string notesPath = (folder / "show.notes").string();
  const std::string twinPath = (folder / "show.nzq.notes2").string();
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
    if (withNotes && !notes.Open(notesPath.c_str(), twinPath.c_str(), kSyncTicks)) {
      run.failure = "cannot create the notes";
      return;
    }
    LQuillonRecordFeed feed(stream, withNotes ? &notes : nullptr);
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
      if (notes.Write(stream) != withNotes)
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
    const double notesBytes = withNotes ? double(std::filesystem::file_size(notesPath, ignored)) : 0;
    const double showBytes = double(stream.Layer().Tell());
    if (stream.GetImageCount() != kDsps * kChannels * int(next[0]))
      run.failure = "images were refused";
    notes.Close();
    stream.Close(true);
    if (withNotes && (syncTurns == 0 || syncTurns == kTurns))
      run.failure = "no turn without a sync, or none with";
    if (withNotes && std::filesystem::file_size(twinPath, ignored) != std::uintmax_t(notesBytes))
      run.failure = "the copies differ";
    if (!run.failure.empty())
      return;
    const double minutes = double(kTurns) * double(kTurnUs) / 60e6;
    run.figures["notes_KB_per_min"] = notesBytes / 1e3 / minutes;
    if (withNotes)
      run.figures["blocks_per_turn"] = double(BlocksIn(notesPath)) / kTurns;
    run.figures["show_MB_per_min"] = showBytes / 1e6 / minutes;
    run.figures["deliver_us_per_turn"] = deliverS / kTurns * 1e6;
    run.figures["write_us_block_turn"] = blockS / (kTurns - syncTurns) * 1e6;
    if (syncTurns > 0)
      run.figures["write_us_sync_turn"] = syncS / syncTurns * 1e6;
    run.figures["write_us_per_turn"] = (blockS + syncS) / kTurns * 1e6;
  });
  std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_NotesEveryTurn)
  ->ArgNames({ "words", "notes" })
  ->Args({ 1000, 1 })
  ->Args({ 1000, 0 })
  ->Args({ 8000, 1 })
  ->Args({ 8000, 0 })
  ->Iterations(1)
  ->UseManualTime()
  ->Unit(benchmark::kMillisecond);
