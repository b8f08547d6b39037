// Speed of the sound paths the convert flow runs: encoding a minute of stereo 44.1 kHz sound to
// Ogg Vorbis at quality 0.5, and reading a minute of MP3 as 16-bit PCM. Each reports the
// seconds per minute of sound and the multiple of real time.

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/BenchScratch.h"
#include "media/sound/LAudioFile.h"
#include "media/sound/LOggVorbisEncoder.h"
#include "system/archive/LArchiveXString.h"
#include "tests/media/sound/SoundTestFiles.h"

namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;

void ReportRealTime(benchmark::State& state, double seconds)
{
  const double perRun = seconds / double(state.iterations());
  state.counters["seconds"] = perRun;
  state.counters["x_realtime"] = kSeconds / perRun;
}

void BM_EncodeMinuteToOgg(benchmark::State& state)
{
  bench_scratch_folder();
  soundtest::TempDir dir;
  const std::string input = dir.Path("minute.wav");
  const auto tone = codectest::Tone(440.0, kRate, 2, kRate * kSeconds);
  soundtest::WriteFile(input, soundtest::WavBuilder().PcmFmt(2, kRate, 16).Chunk("data", codectest::AsBytes(tone)).Bytes());
  const std::string output = dir.Path("minute.ogg");
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const CError result = EncodeAudioFileToOgg(input.c_str(), output.c_str(), 0.5f, 0, 0, nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.IsError()) {
      state.SkipWithError(result.GetErrorText().CStr());
      return;
    }
  }
  ReportRealTime(state, seconds);
}
BENCHMARK(BM_EncodeMinuteToOgg)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadMinuteOfMp3(benchmark::State& state)
{
  bench_scratch_folder();
  soundtest::TempDir dir;
  const std::string path = dir.Path("minute.mp3");
  soundtest::WriteFile(path, soundtest::Mp3Tone(kRate, 2, kRate * kSeconds));
  std::vector<char> buffer(65536);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    LAudioFile file;
    if (!file.Open(path.c_str())) {
      state.SkipWithError(file.m_error.GetErrorText().CStr());
      return;
    }
    std::int64_t total = 0;
    for (int n; (n = file.Read(buffer.data(), int(buffer.size()))) > 0;)
      total += n;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(total);
  }
  ReportRealTime(state, seconds);
}
BENCHMARK(BM_ReadMinuteOfMp3)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
