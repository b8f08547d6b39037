// One frame of playback: the clock step (sound pumped into the player, the sound's clock into
// the picture's, the ends checked) and the lookup of the current image of each slot, with the
// images drawn. Four slots of full 24,576-word images as recorded (raw), four images a second;
// and the heaviest show the DSPs send, 32 slots of 24,576-word images at ten a second,
// compressed, where the images of every slot change together every tenth frame: looked up
// alone, since drawing 32 full images is far beyond a frame (the scene benchmarks measure it).
// The frame timer gives all this 10 ms. A run of a thousand frames passes the end of the eight
// second show, where the single show loops.
//
// Most frames find the images they had (every 25th, or 10th, brings new ones), so the median
// of all frames says little: the frames are told apart by whether they read new images, and the
// loop's frame, which reads the start's images, is set beside the others that read new ones. It
// costs what an ordinary frame costs when it is no slower than twice their median.
//
// Besides: a seek by the key (a step forward) up to the drawn frame of the new position, and the
// memory the heaviest show leaves behind once it is closed.
//
// The window runs on the headless window layer with real GL from SDL's offscreen driver; the
// sound device is the test device, playing by the virtual clock that each iteration steps by
// one frame, so the decoding work per frame is that of real playback.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <system_error>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "bench/BenchScratch.h"
#include "bench/showfile/ShowBenchImages.h"
#include "beamscape/window/LBeamscapeDsp.h"
#include "media/sound/LOggVorbisEncoder.h"
#include "media/sound/LOggVorbisEncoderDataSrcInterface.h"
#include "platform/base/Clock.h"
#include "platform/sound/LTestSoundBackend.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/UiBackend.h"
#include "showfile/LQuillonStream.h"
#include "system/archive/LArchiveFile.h"

namespace {

constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kStart = LBeamscape::kSoundOriginUs;
constexpr std::int64_t kLength = 8 * kSecond;
constexpr int kFrameUs = 10000;
// The heavy show: images a second per slot, and distinct images it takes them from; the light
// show's images a second.
constexpr int kHeavySlots = 32;
constexpr int kHeavyImagesPerSecond = 10;
constexpr int kLightImagesPerSecond = 4;
constexpr int kHeavyPool = 97;
// The light show of a playlist change: the four slots with images of this many words.
constexpr int kLightWords = 2048;

// 44.1 kHz stereo, a tone.
class Tone : public LOggVorbisEncoderDataSrcInterface {
public:
  explicit Tone(int frames) : m_frames(frames) {}
  float GetProgress() override { return float(m_position) / float(m_frames); }
  int Read(void* buffer, int length) override
  {
    auto* out = static_cast<unsigned char*>(buffer);
    int n = 0;
    while (n + 4 <= length && m_position < m_frames) {
      const int v = int(12000 * std::sin(2 * std::numbers::pi * 440.0 * m_position / 44100.0));
      for (int c = 0; c < 2; ++c) {
        out[n++] = std::uint8_t(v & 0xFF);
        out[n++] = std::uint8_t((v >> 8) & 0xFF);
      }
      ++m_position;
    }
    return n;
  }

private:
  int m_frames;
  int m_position { 0 };
};

// A full image: a time word (opcode 50, the time in 10 us units in two 24-bit halves), a header
// (opcode 34) and moves (opcode 17) up to the last word.
LDspImage FullImage(int slot, std::int64_t time)
{
  LDspImage image;
  std::uint32_t* words = image.Words();
  const std::int64_t units = time / 10;
  int n = 0;
  words[n++] = 50u;
  words[n++] = std::uint32_t(units >> 24) & 0xFFFFFF;
  words[n++] = std::uint32_t(units) & 0xFFFFFF;
  words[n++] = 34u;
  words[n++] = 0x0F0000u;
  words[n++] = std::uint32_t(slot) << 8;
  while (n + 2 <= LDspImage::kMaxWords) {
    words[n] = (std::uint32_t(n & 0x7FFF) << 8) | 17u;
    words[n + 1] = std::uint32_t(slot * 1000) << 8;
    n += 2;
  }
  image.SetCount(n);
  return image;
}

// The program's window, its parent and the show, made once (the show stays in the program's
// scratch folder until the program ends; what made it goes at once). heavy: the 32 compressed
// slots, else the four raw ones; open: the show opened and playing; lightWords (not heavy): the
// four slots take images of that many words from a pool instead of full ones.
struct Player {
  Player(bool heavy, bool open, int lightWords = 0)
  {
    slots = heavy ? kHeavySlots : 4;
    const bool light = !heavy && lightWords > 0;
    folder = bench_scratch_folder() / (std::string("playback") + (heavy ? "-heavy" : "") + (light ? "-light" : "") +
                                       (open ? "" : "-closed"));
    std::error_code folderError;
    std::filesystem::create_directories(folder, folderError);
    if (folderError)
      failure = folderError.message();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // One window layer and one sound device for both shows.
    static LTestSoundBackend* device = nullptr;
    if (!device) {
      ui_set_backend(new HeadlessBackend());
      clock_set_virtual(clock_now_us());
      device = new LTestSoundBackend;
      device->SetFollowClock(true);
    }

    const std::string ogg = (folder / "tone.ogg").string();
    const std::string recorded = (folder / "recorded.nzq").string();
    show = (folder / "show.nzq").string();
    // The first failure's reason is kept: a full disk gives the system's. A stream that could not
    // be created keeps no error of its own; the system's last one is its reason then.
    const auto check = [this](bool done, const CError& error) {
      const int system = errno;
      if (!done && failure.empty())
        failure = error.IsError() ? error.GetErrorText().CStr() : system ? std::strerror(system) : "failed";
      return done;
    };
    ok = failure.empty();
    if (ok) {
      LOggVorbisEncoder encoder;
      LArchiveFile out(ogg.c_str(), int(LArchiveFileMode::Create), true);
      Tone tone(int(44100 * (kLength / kSecond)));
      // Closed in any case: a write that failed may show only as the file is flushed.
      const bool encoded = encoder.Init(44100, 2, 16, 0.3f, false) && encoder.Encode(tone, out, nullptr);
      ok = check(out.Close(false) && encoded, out.Error());
    }
    std::vector<std::unique_ptr<LDspImage>> pool;
    for (int i = 0; (heavy || light) && i < kHeavyPool; ++i)
      pool.push_back(showbench::MakeImage(heavy ? LDspImage::kMaxWords : lightWords, std::uint32_t(1000 + i)));
    LQuillonStream stream;
    ok = ok && check(stream.Create(heavy ? recorded.c_str() : show.c_str()), stream.GetError());
    if (ok) {
      stream.SetWriting(false);
      ok = stream.ImportAudioFile(ogg.c_str());
      stream.Lock().Lock();
      stream.SetTimeRange(kStart, kStart + kLength);
      const std::int64_t interval = heavy ? kSecond / kHeavyImagesPerSecond : kSecond / 4;
      for (std::int64_t t = 0, k = 0; t < kLength; t += interval, ++k)
        for (int slot = 0; slot < slots; ++slot) {
          if (heavy) {
            const LDspImage& image = *pool[std::size_t((k * 7 + slot * 3) % kHeavyPool)];
            ok = ok && stream.RecordImageAt(slot, 0, kStart + t, &image, 0, 0);
          } else if (light) {
            const LDspImage& image = *pool[std::size_t((k * 7 + slot * 3) % kHeavyPool)];
            ok = ok && stream.RecordImageAt(0, slot, kStart + t, &image, 0, 0);
          } else {
            const LDspImage image = FullImage(slot, t);
            ok = ok && stream.RecordImageAt(0, slot, kStart + t, &image, 0, 0);
          }
        }
      stream.Lock().Unlock();
      ok = check(stream.Close(false) && ok, stream.GetError());
    }
    if (heavy && ok) {
      const CError compression =
        LQuillonStream::CompressDefault(nullptr, recorded.c_str(), show.c_str(), 100, false, false, 20.0f);
      ok = check(!compression.IsError(), compression);
    }
    // The show holds its sound; the recording it was compressed from is the largest file of all.
    std::error_code ignored;
    std::filesystem::remove(recorded, ignored);
    std::filesystem::remove(ogg, ignored);
    parent.CreateEx(0, nullptr, "Parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 160, 120, nullptr, nullptr);
    made = ok;
    ok = ok && window.New() && window->CreateAsChild(&parent, nullptr) && (!open || Open());
  }
  bool Open()
  {
    return window->OpenFile(show.c_str(), XAString<char>(), -1, nullptr, true) && window->stream.SlotsUsed() == slots &&
      window->soundPlayer.HasBuffer();
  }
  // What went wrong, for a benchmark's message: the show not made (with the first failure's
  // reason), or made but not opened.
  std::string Failure() const
  {
    return made ? std::string("the window could not be made or the show opened") : "the show could not be made: " + failure;
  }
  int slots { 0 };
  std::filesystem::path folder;
  std::string show;
  CWnd parent;
  AMem<LBeamscapeDsp> window;
  // The show was made; ok: and the window made (and the show opened, when asked).
  bool made { false };
  bool ok { false };
  std::string failure;
};

// Made once and never destroyed: their windows would outlive the window layer's globals at exit.
// Argument: heavy (the 32 compressed slots).
Player& ThePlayer(bool heavy)
{
  static Player* players[2] {};
  if (!players[heavy])
    players[heavy] = new Player(heavy, true);
  return *players[heavy];
}

double Median(std::vector<double> values)
{
  if (values.empty())
    return 0;
  const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

double Ms(std::chrono::steady_clock::time_point begin)
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

// The images of a frame as DrawShowImages looks them up, without drawing them.
void LookUpImages(LBeamscapeDsp& w)
{
  const int slots = std::min(w.stream.SlotsUsed(), int(LQuillonStream::kMaxSlots));
  w.stream.ReadTickImages(w.playClock.Value(), slots);
  for (int slot = 0; slot < slots; ++slot)
    benchmark::DoNotOptimize(w.stream.TickImage(slot));
}

// Arguments: 0 the four raw slots, 1 the 32 compressed ones; 1 with the images drawn
// (DrawShowImages), 0 looked up alone. Besides the mean, the slowest frame (the one where the
// images of every slot change).
void BM_FrameTickAndImageLookup(benchmark::State& state)
{
  const bool heavy = state.range(0) != 0;
  const bool draw = state.range(1) != 0;
  Player& player = ThePlayer(heavy);
  if (!player.ok) {
    state.SkipWithError(player.Failure().c_str());
    return;
  }
  LBeamscapeDsp& w = *player.window;
  const int perSecond = heavy ? kHeavyImagesPerSecond : kLightImagesPerSecond;
  // The number of the images shown at the clock's time.
  const auto imageAt = [&] { return (w.playClock.Value() - kStart) * perSecond / kSecond; };
  std::vector<double> frames;
  // Frames that read new images, other than the loop's, and those that read none.
  std::vector<double> loading;
  std::vector<double> others;
  frames.reserve(std::size_t(state.max_iterations));
  std::int64_t previous = w.playClock.Value();
  std::int64_t previousImage = imageAt();
  int loops = 0;
  double loopFrame = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    clock_advance_us(kFrameUs);
    w.Tick();
    if (draw)
      w.DrawShowImages();
    else
      LookUpImages(w);
    benchmark::DoNotOptimize(w.playClock.Value());
    frames.push_back(Ms(begin));
    // The frame in which the show went back to its start.
    if (w.playClock.Value() < previous) {
      ++loops;
      loopFrame = std::max(loopFrame, frames.back());
    } else if (imageAt() != previousImage) {
      loading.push_back(frames.back());
    } else {
      others.push_back(frames.back());
    }
    previous = w.playClock.Value();
    previousImage = imageAt();
  }
  const double slowest = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
  const double loadingMedian = Median(loading);
  state.counters["frame_budget_ms"] = kFrameUs / 1000.0;
  state.counters["slowest_ms"] = slowest;
  state.counters["loops"] = loops;
  state.counters["loop_frame_ms"] = loopFrame;
  state.counters["loading_frames"] = double(loading.size());
  state.counters["loading_median_ms"] = loadingMedian;
  state.counters["loading_slowest_ms"] = loading.empty() ? 0 : *std::max_element(loading.begin(), loading.end());
  state.counters["other_median_ms"] = Median(others);
  // The figure to hold to 2 or less: the slowest frame of the run, the loop's included, against
  // the median of the frames that did the same kind of work.
  state.counters["slowest_over_loading_median"] = loadingMedian > 0 ? slowest / loadingMedian : 0;
  state.counters["loop_over_loading_median"] = loadingMedian > 0 ? loopFrame / loadingMedian : 0;
  state.SetLabel(std::string(heavy ? "32 compressed slots" : "4 raw slots") + (draw ? ", drawn" : ", looked up"));
}
BENCHMARK(BM_FrameTickAndImageLookup)
  ->Args({ 0, 1 })
  ->Args({ 0, 0 })
  ->Args({ 1, 0 })
  ->Iterations(1000)
  ->Unit(benchmark::kMicrosecond)
  ->UseRealTime();

// A step forward by the key (half a second), up to the drawn frame of the new position: the time
// a user waits to see where the show now is. Argument: 0 the four raw slots, 1 the 32 compressed
// ones, drawn in full as the window draws them.
void BM_SeekByKeyToDrawnFrame(benchmark::State& state)
{
  Player& player = ThePlayer(state.range(0) != 0);
  if (!player.ok) {
    state.SkipWithError(player.Failure().c_str());
    return;
  }
  LBeamscapeDsp& w = *player.window;
  std::vector<double> seeks;
  for (auto _ : state) {
    clock_advance_us(kFrameUs);
    const auto begin = std::chrono::steady_clock::now();
    w.OnKey(VK_RIGHT, 1, 0);
    // The frame timer's next tick.
    w.Redraw();
    seeks.push_back(Ms(begin));
  }
  state.counters["median_ms"] = Median(seeks);
  state.SetLabel(state.range(0) ? "32 compressed slots" : "4 raw slots");
}
BENCHMARK(BM_SeekByKeyToDrawnFrame)->Arg(0)->Arg(1)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory of the process, in MiB.
double ResidentMiB()
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
}

// The heap's bytes in use, in MiB: the program's and the GL driver's blocks, without what the
// heap holds free.
double HeapInUseMiB() { return double(mallinfo2().uordblks) / (1024.0 * 1024.0); }

// The heaviest show opened, played for a second of frames drawn in full and closed: resident
// memory and the heap in use before opening it, while it plays and once it is closed and the
// window has drawn a few frames without it (as it does for a user). A window of its own that has
// drawn no show before; run it alone (--benchmark_filter) for a figure of this show only.
void BM_HeavyShowMemoryAfterClose(benchmark::State& state)
{
  static Player* fresh = new Player(true, false);
  Player& player = *fresh;
  if (!player.ok) {
    state.SkipWithError(player.Failure().c_str());
    return;
  }
  LBeamscapeDsp& w = *player.window;
  double before = 0, playing = 0, after = 0, heapBefore = 0, heapAfter = 0;
  for (auto _ : state) {
    before = ResidentMiB();
    heapBefore = HeapInUseMiB();
    if (!player.Open()) {
      state.SkipWithError("the show could not be opened");
      return;
    }
    for (int frame = 0; frame < 10; ++frame) {
      clock_advance_us(kFrameUs * 10);
      w.Redraw();
    }
    playing = ResidentMiB();
    w.CloseAll(false);
    for (int frame = 0; frame < 3; ++frame) {
      clock_advance_us(kFrameUs);
      w.Redraw();
    }
    after = ResidentMiB();
    heapAfter = HeapInUseMiB();
  }
  state.counters["rss_before_open_mib"] = before;
  state.counters["rss_playing_mib"] = playing;
  state.counters["rss_after_close_mib"] = after;
  state.counters["heap_in_use_before_open_mib"] = heapBefore;
  state.counters["heap_in_use_after_close_mib"] = heapAfter;
}
BENCHMARK(BM_HeavyShowMemoryAfterClose)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Playlist changes from a light show (four slots of 2048-word images) to the heaviest one, in a
// window of its own: light, heavy, light, heavy. Each light show plays for two seconds of frames
// drawn in full; the next entry is opened as the playlist's arrow opens it and its frames are
// drawn on. The change's own frame (the new show opened and its first frame drawn, while the
// sound waits for it) is told apart from the ten frames played after it. The figures, for the
// first change and for the second (after the heavy show has played once and the light one
// again), against the median of the heavy show's twenty later frames: the change's frame, to set
// beside the first frame of the same show opened alone; and the slowest played frame, to hold near
// the slowest of the later ones (every tenth frame reads the next images of all 32 slots).
// Run it alone (--benchmark_filter) for a figure of these changes only. Besides, the page faults
// of the process in the change's frame and in the played frames: memory touched for the first
// time.
void BM_PlaylistChangeLightToHeavy(benchmark::State& state)
{
  static Player* heavy = new Player(true, false);
  static Player* light = new Player(false, false, kLightWords);
  if (!heavy->ok || !light->ok) {
    state.SkipWithError((heavy->ok ? light : heavy)->Failure().c_str());
    return;
  }
  LBeamscapeDsp& w = *heavy->window;
  constexpr int kLightFrames = 200;
  constexpr int kPlayedFrames = 10;
  constexpr int kLaterFrames = 20;
  const auto faults = [] {
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
  };
  const auto frame = [&] {
    clock_advance_us(kFrameUs);
    const auto begin = std::chrono::steady_clock::now();
    w.Redraw();
    return Ms(begin);
  };
  for (auto _ : state) {
    const XAString<char> lightPath(light->show.c_str()), heavyPath(heavy->show.c_str());
    if (!w.OpenFile(lightPath, XAString<char>(), -1, nullptr, true) ||
        !w.AddFile(heavyPath, XAString<char>(), -1, nullptr, true) ||
        !w.AddFile(lightPath, XAString<char>(), -1, nullptr, true) ||
        !w.AddFile(heavyPath, XAString<char>(), -1, nullptr, true)) {
      state.SkipWithError("the shows could not be opened");
      return;
    }
    for (int change = 1; change <= 2; ++change) {
      for (int n = 0; n < kLightFrames; ++n)
        frame();
      const std::string name = "change" + std::to_string(change) + "_";
      const double faultsBefore = faults();
      const auto begin = std::chrono::steady_clock::now();
      if (!w.NextFile() || w.stream.SlotsUsed() != kHeavySlots) {
        state.SkipWithError("the heavy show could not be opened");
        return;
      }
      const double changeFrame = Ms(begin);
      const double faultsChange = faults();
      std::vector<double> played, later;
      for (int n = 0; n < kPlayedFrames; ++n)
        played.push_back(frame());
      const double faultsPlayed = faults();
      for (int n = 0; n < kLaterFrames; ++n)
        later.push_back(frame());
      const double median = Median(later);
      const double slowest = *std::max_element(played.begin(), played.end());
      state.counters[name + "heavy_median_ms"] = median;
      state.counters[name + "heavy_slowest_ms"] = *std::max_element(later.begin(), later.end());
      state.counters[name + "change_frame_ms"] = changeFrame;
      state.counters[name + "change_over_median"] = median > 0 ? changeFrame / median : 0;
      state.counters[name + "played_slowest_ms"] = slowest;
      state.counters[name + "played_over_median"] = median > 0 ? slowest / median : 0;
      state.counters[name + "change_faults"] = faultsChange - faultsBefore;
      state.counters[name + "played_faults"] = faultsPlayed - faultsChange;
      if (change == 1 && !w.NextFile()) {
        state.SkipWithError("the light show could not be opened again");
        return;
      }
    }
    w.CloseAll(false);
  }
  state.SetLabel("4 slots of 2048 words, then 32 compressed slots, twice");
}
BENCHMARK(BM_PlaylistChangeLightToHeavy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
