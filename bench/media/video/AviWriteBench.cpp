// Video export: 300 frames of 1280x720 through LW32AviWrite to H.264 and MJPEG, beside the
// ffmpeg command line encoding the same frames (read from a raw file) with the same codec,
// quality, key-frame interval and no B-frames, at its default threading. Wall time, one file per
// run. The command-line figures need ffmpeg on the path; without it they are skipped.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchRuns.h"
#include "bench/BenchScratch.h"
#include "media/video/LAviCompressOptions.h"
#include "media/video/LW32AviWrite.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 300;
// Distinct frames, repeated: a second of a show.
constexpr int kDistinct = 25;
constexpr DWORD kQuality = 7500; // the compressors' default
constexpr int kKeyFrames = 25;

// What a rendered show looks like: a dark room, a few soft beams and bright moving figures.
std::vector<std::uint8_t> MakeFrame(int n)
{
  std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 3);
  const double t = n / 25.0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &pixels[(std::size_t(y) * kWidth + std::size_t(x)) * 3];
      const double fog = 12 + 10 * std::sin(x * 0.01 + t) * std::cos(y * 0.013 - t * 0.7);
      double r = fog, g = fog, b = fog + 6;
      for (int k = 0; k < 5; ++k) {
        const double cx = kWidth * (0.5 + 0.35 * std::sin(t * (0.9 + 0.2 * k) + k));
        const double cy = kHeight * (0.5 + 0.35 * std::cos(t * (1.1 + 0.15 * k) + 2 * k));
        const double d = std::hypot(x - cx, y - cy);
        const double ring = std::exp(-std::pow((d - 80 - 10 * k) / 3.0, 2));
        r += 240 * ring * (k % 3 == 0);
        g += 240 * ring * (k % 3 == 1);
        b += 240 * ring * (k % 3 == 2);
      }
      p[0] = std::uint8_t(std::min(b, 255.0));
      p[1] = std::uint8_t(std::min(g, 255.0));
      p[2] = std::uint8_t(std::min(r, 255.0));
    }
  }
  return pixels;
}

struct Material {
  std::filesystem::path folder;
  std::vector<std::vector<std::uint8_t>> frames;
  std::string rawPath;

  Material()
  {
    folder = bench_scratch_folder() / "avi";
    std::filesystem::create_directories(folder);
    rawPath = (folder / "frames.raw").string();
    std::ofstream raw(rawPath, std::ios::binary);
    for (int i = 0; i < kDistinct; ++i) {
      frames.push_back(MakeFrame(i));
      raw.write(reinterpret_cast<const char*>(frames.back().data()), std::streamsize(frames.back().size()));
    }
  }
  ~Material() { std::filesystem::remove_all(folder); }
};

Material& Shared()
{
  static Material material;
  return material;
}

struct Codec {
  FOURCC handler;
  const char* commandLine; // codec options of the command line, quality as the compressor maps it
};

const Codec kCodecs[] = {
  // Quality 7500: constant rate factor 51 - 7500 * 51 / 10000 = 13, preset "medium".
  { make_fourcc('H', '2', '6', '4'), "-c:v libx264 -preset medium -crf 13 -pix_fmt yuv420p" },
  // Quality 7500: quantiser 31 - 7500 * 30 / 10000 = 9.
  { make_fourcc('M', 'J', 'P', 'G'), "-c:v mjpeg -q:v 9 -pix_fmt yuvj420p" },
  // H.264 as the compressor sets it up for callers that need each frame back at once (no AVI
  // stream does): no frame held back, so x264 threads by slices.
  { make_fourcc('H', '2', '6', '4'), "-c:v libx264 -preset medium -tune zerolatency -crf 13 -pix_fmt yuv420p" },
};

// Each run writes a whole file; three runs, their median reported (BenchRuns.h).
constexpr int kRuns = 3;

void BM_AviWrite(benchmark::State& state)
{
  const Codec& codec = kCodecs[state.range(0)];
  Material& material = Shared();
  LAviCompressOptions options;
  options.SetHandler(streamtypeVIDEO, codec.handler);
  options.SetQuality(kQuality);
  options.SetKeyFrameEvery(true, kKeyFrames);
  const XAString<char> path((material.folder / "ours.avi").c_str());
  const std::optional<double> seconds = bench_runs(state, kRuns, [&](BenchRun& run) {
    LW32AviWrite writer;
    if (writer.Create(path, 2500, kWidth, kHeight, 24, nullptr, &options) != LW32AviWrite::kSuccess) {
      run.failure = "the compressor is not installed";
      return;
    }
    for (int i = 0; i < kFrames; ++i) {
      if (!writer.WriteVideoFrame(material.frames[std::size_t(i % kDistinct)].data())) {
        run.failure = "a frame was not written";
        return;
      }
    }
    std::error_code error;
    const bool closed = writer.Close(true);
    const std::uintmax_t bytes = std::filesystem::file_size(path.CStr(), error);
    if (!closed || error) {
      run.failure = "the file was not completed";
      return;
    }
    run.figures["file_MB"] = double(bytes) / 1e6;
  });
  if (seconds)
    state.counters["frames_per_s"] = kFrames / *seconds;
}

void BM_FfmpegCommandLine(benchmark::State& state)
{
  const Codec& codec = kCodecs[state.range(0)];
  Material& material = Shared();
  const std::string out = (material.folder / "cli.avi").string();
  const std::string command = "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt bgr24 -s " +
                              std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r 25 -stream_loop " +
                              std::to_string(kFrames / kDistinct - 1) + " -i '" + material.rawPath + "' -frames:v " +
                              std::to_string(kFrames) + " " + codec.commandLine + " -g " + std::to_string(kKeyFrames) +
                              " -bf 0 -f avi '" + out + "'";
  const std::optional<double> seconds = bench_runs(state, kRuns, [&](BenchRun& run) {
    std::error_code error;
    if (std::system(command.c_str()) != 0) {
      run.failure = "the ffmpeg command line did not run";
      return;
    }
    const std::uintmax_t bytes = std::filesystem::file_size(out, error);
    if (error) {
      run.failure = "the ffmpeg command line wrote no file";
      return;
    }
    run.figures["file_MB"] = double(bytes) / 1e6;
  });
  if (seconds)
    state.counters["frames_per_s"] = kFrames / *seconds;
}

} // namespace

// Argument: 0 H.264, 1 MJPEG, 2 (command line only) H.264 tuned as the compressor tunes it.
BENCHMARK(BM_AviWrite)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegCommandLine)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
