// Recording up to the show file's size limit: 8 DSPs deliver images of 24,576 words, 60 per second
// of show time each, through the preview callbacks (as their "PreviewCli" tasks do, here from one
// thread) until the stream stops at the limit. The stream is closed as the record flow closes
// it (finalised; with the compression pass when the second argument is 1), opened again and
// every image read back. The first argument is the limit in MiB; 2048 is the real one (the
// limit is the stream's own, a little below 2 GiB). The files go to the program's scratch folder
// and are removed afterwards.
//
// Counters: the recorded file's size, the images recorded and read back, the show time reached,
// the recording's and the reading's speed (wall clock), the compression pass's time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchScratch.h"
#include "bench/showfile/ShowBenchImages.h"
#include "system/defines/amem/AMem.h"

namespace {

constexpr int kDsps = 8;
constexpr int kWords = 24576;
constexpr int kPool = 4;
// 60 images per second in units of 48 us (the DSP's time words): 16.656 ms.
constexpr std::int64_t kStepUnits = 347;
constexpr std::int64_t kUnitUs = 48;
constexpr std::int64_t kStartUnits = 208375; // 10.002 s

double Seconds(std::chrono::steady_clock::time_point since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_RecordToTheSizeLimit(benchmark::State& state)
{
  const std::int64_t limit = std::min<std::int64_t>(state.range(0) << 20, LQuillonStream::kRecordLimitBytes);
  const bool compress = state.range(1) != 0;
  const std::filesystem::path folder = bench_scratch_folder() / "limit";
  std::filesystem::create_directories(folder);
  setenv("TMP", folder.c_str(), 1); // the compression pass's work files
  const std::string path = (folder / "show.nzq").string();

  // A few different images per DSP in turn (the compression pass drops an image equal to the one
  // before it), their time words set before each delivery (the stream only reads them).
  std::vector<AMem<LDspImage>> images(kDsps * kPool);
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!images[i].Alloc(1)) {
      state.SkipWithError("out of memory");
      return;
    }
    *images[i] = *showbench::MakeImage(kWords, std::uint32_t(100 + i));
  }

  LQuillonStream::SetRecordLimit(limit);
  std::int64_t recorded = 0, read = 0, fileBytes = 0, showUs = 0;
  double recordS = 0, passS = 0, readS = 0;
  for (auto _ : state) {
    LQuillonStream stream;
    if (!stream.Create(path.c_str())) {
      state.SkipWithError("cannot create the show file");
      break;
    }
    stream.SetWriting(compress);
    const auto recordStart = std::chrono::steady_clock::now();
    for (std::int64_t k = 0; !stream.GetLimitReached(); ++k) {
      const std::int64_t units = kStartUnits + k * kStepUnits;
      for (int dsp = 0; dsp < kDsps; ++dsp) {
        const AMem<LDspImage>& image = images[std::size_t(dsp * kPool + k % kPool)];
        std::uint32_t* words = image->Words();
        words[1] = std::uint32_t((units + dsp) >> 24) & 0xFFFFFF;
        words[2] = std::uint32_t(units + dsp) & 0xFFFFFF;
        stream.OnImage(dsp, 0, image, 0, std::int32_t(k + 1));
      }
    }
    recorded = stream.GetImageCount();
    showUs = stream.EndTime() - stream.StartTime();
    fileBytes = stream.Layer().Tell();
    recordS = Seconds(recordStart);
    const auto passStart = std::chrono::steady_clock::now();
    if (!stream.Close(false)) {
      state.SkipWithError(("close failed: " + std::string(stream.GetError().GetErrorText().CStr())).c_str());
      break;
    }
    passS = Seconds(passStart);

    const auto readStart = std::chrono::steady_clock::now();
    LQuillonStream reader;
    if (!reader.Open(path.c_str())) {
      state.SkipWithError("cannot open the show file");
      break;
    }
    read = 0;
    LDspImage image;
    for (int slot = 0; slot < reader.SlotsUsed(); ++slot) {
      const LQuillonIndex& list = reader.SlotList(slot);
      for (int i = 0; i < list.GetSize(); ++i)
        if (reader.ReadImage(slot, list[i].time, image) && image.Count() > 0)
          ++read;
    }
    readS = Seconds(readStart);
    fileBytes = std::max<std::int64_t>(fileBytes, reader.FileEnd());
    reader.Close(true);
    if (read != recorded) {
      state.SkipWithError("not every recorded image was read back");
      break;
    }
  }
  LQuillonStream::SetRecordLimit(LQuillonStream::kRecordLimitBytes);
  std::filesystem::remove_all(folder);
  if (state.error_occurred())
    return;

  const double mib = double(fileBytes) / double(1 << 20);
  state.counters["file_MiB"] = mib;
  state.counters["images_recorded"] = double(recorded);
  state.counters["images_read"] = double(read);
  state.counters["show_s"] = double(showUs) / 1e6;
  state.counters["record_MiB_per_s"] = mib / recordS;
  state.counters["close_s"] = passS;
  state.counters["read_MiB_per_s"] = mib / readS;
}
BENCHMARK(BM_RecordToTheSizeLimit)
  ->ArgNames({ "limit_MiB", "compress" })
  ->Args({ 64, 1 })
  ->Args({ 64, 0 })
  ->Iterations(1)
  ->Unit(benchmark::kSecond);
// The real limit writes several GB: it runs only with NZQ_BENCH_REAL_LIMIT=1 in the environment.
void BM_RecordToTheRealLimit(benchmark::State& state)
{
  if (!std::getenv("NZQ_BENCH_REAL_LIMIT")) {
    state.SkipWithError("set NZQ_BENCH_REAL_LIMIT=1 to record up to the real limit");
    for (auto _ : state) {
    }
    return;
  }
  BM_RecordToTheSizeLimit(state);
}
BENCHMARK(BM_RecordToTheRealLimit)
  ->ArgNames({ "limit_MiB", "compress" })
  ->Args({ 2048, 1 })
  ->Args({ 2048, 0 })
  ->Iterations(1)
  ->Unit(benchmark::kSecond);

} // namespace
