// Speed of the sound paths the convert flow runs: encoding a minute of stereo 44.1 kHz sound to
// Ogg Vorbis at quality 0.5, and reading a minute of MP3 as 16-bit PCM. Each reports the
// seconds per minute of sound and the multiple of real time.

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

// Writes a benchmark's input file in the scratch folder and gives its path; where it cannot, skips
// the benchmark with the system's reason (a full disk says so, where the read of what was left
// would complain of the file's format) and gives "".
std::string WriteInput(benchmark::State& state, const char* name, const std::vector<BYTE>& bytes)
{
  const std::string path = (bench_scratch_folder() / name).string();
  errno = 0;
  if (soundtest::WriteFile(path, bytes))
    return path;
  const int system = errno;
  state.SkipWithError(("Cannot write " + path + ": " + (system ? std::strerror(system) : "failed")).c_str());
  return {};
}

void BM_EncodeMinuteToOgg(benchmark::State& state)
{
  const auto tone = codectest::Tone(440.0, kRate, 2, kRate * kSeconds);
  const std::string input =
    WriteInput(state, "minute.wav", soundtest::WavBuilder().PcmFmt(2, kRate, 16).Chunk("data", codectest::AsBytes(tone)).Bytes());
  if (input.empty())
    return;
  const std::string output = (bench_scratch_folder() / "minute.ogg").string();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const CError result = EncodeAudioFileToOgg(input.c_str(), output.c_str(), 0.5f, 0, 0, nullptr);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result.IsError()) {
      state.SkipWithError(result.GetErrorText().CStr());
      break;
    }
  }
  std::filesystem::remove(input);
  std::filesystem::remove(output);
  if (!state.error_occurred())
    ReportRealTime(state, seconds);
}
BENCHMARK(BM_EncodeMinuteToOgg)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadMinuteOfMp3(benchmark::State& state)
{
  const std::string path = WriteInput(state, "minute.mp3", soundtest::Mp3Tone(kRate, 2, kRate * kSeconds));
  if (path.empty())
    return;
  std::vector<char> buffer(65536);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    LAudioFile file;
    if (!file.Open(path.c_str())) {
      state.SkipWithError(file.m_error.GetErrorText().CStr());
      break;
    }
    std::int64_t total = 0;
    for (int n; (n = file.Read(buffer.data(), int(buffer.size()))) > 0;)
      total += n;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(total);
  }
  std::filesystem::remove(path);
  if (!state.error_occurred())
    ReportRealTime(state, seconds);
}
BENCHMARK(BM_ReadMinuteOfMp3)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
