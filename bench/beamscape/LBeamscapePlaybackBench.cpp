// One frame of playback without the drawing: the clock step (sound pumped into the player, the
// sound's clock into the picture's, the ends checked) and the lookup of the current image of
// four slots of full 24,576-word images. The frame timer gives this 10 ms.
//
// The window runs on the headless window layer with real GL from SDL's offscreen driver; the
// sound device is the test device, playing by the virtual clock that each iteration steps by
// one frame, so the decoding work per frame is that of real playback.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "beamscape/LBeamscapeDsp.h"
#include "media/sound/LOggVorbisEncoder.h"
#include "media/sound/LOggVorbisEncoderDataSrcInterface.h"
#include "platform/base/Clock.h"
#include "platform/sound/LTestSoundBackend.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/UiBackend.h"
#include "showfile/LQuillonStream.h"
#include "system/archive/LArchiveFile.h"

namespace {

constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kStart = LBeamscape::kSoundOriginUs;
constexpr std::int64_t kLength = 8 * kSecond;
constexpr int kSlots = 4;
constexpr int kFrameUs = 10000;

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

// The program's window, its parent and the show, made once (the show stays in its temporary
// folder).
struct Player {
  Player()
  {
    folder = std::filesystem::temp_directory_path() / ("nzq-playback-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "settings");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("NZQ_REGISTRY_DIR", (folder / "settings").c_str(), 1);
    ui_set_backend(new HeadlessBackend());
    clock_set_virtual(clock_now_us());
    sound.SetFollowClock(true);

    const std::string ogg = (folder / "tone.ogg").string();
    const std::string show = (folder / "show.nzq").string();
    {
      LOggVorbisEncoder encoder;
      LArchiveFile out(ogg.c_str(), int(LArchiveFileMode::Create), true);
      Tone tone(int(44100 * (kLength / kSecond)));
      ok = encoder.Init(44100, 2, 16, 0.3f, false) && encoder.Encode(tone, out, nullptr) && out.Close(false);
    }
    LQuillonStream stream;
    ok = ok && stream.Create(show.c_str());
    if (ok) {
      stream.SetWriting(false);
      ok = stream.ImportAudioFile(ogg.c_str());
      stream.Lock().Lock();
      stream.SetTimeRange(kStart, kStart + kLength);
      for (std::int64_t t = 0; t < kLength; t += kSecond / 4)
        for (int slot = 0; slot < kSlots; ++slot) {
          const LDspImage image = FullImage(slot, t);
          ok = ok && stream.RecordImageAt(0, slot, kStart + t, &image, 0, 0);
        }
      stream.Lock().Unlock();
      ok = stream.Close(false) && ok;
    }
    parent.CreateEx(0, nullptr, "Parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 160, 120, nullptr, nullptr);
    ok = ok && window.New() && window->CreateAsChild(&parent, nullptr) &&
      window->OpenFile(show.c_str(), XAString<char>(), -1, nullptr, true) && window->stream.SlotsUsed() == kSlots &&
      window->soundPlayer.HasBuffer();
  }
  std::filesystem::path folder;
  LTestSoundBackend sound;
  CWnd parent;
  AMem<LBeamscapeDsp> window;
  bool ok { false };
};

void BM_FrameTickAndImageLookup(benchmark::State& state)
{
  // Made once and never destroyed: its windows would outlive the window layer's globals at exit.
  static Player& player = *new Player;
  if (!player.ok) {
    state.SkipWithError("the show could not be made or opened");
    return;
  }
  LBeamscapeDsp& w = *player.window;
  for (auto _ : state) {
    clock_advance_us(kFrameUs);
    w.Tick();
    w.DrawShowImages();
    benchmark::DoNotOptimize(w.playClock.Value());
  }
  state.counters["frame_budget_ms"] = kFrameUs / 1000.0;
}
BENCHMARK(BM_FrameTickAndImageLookup)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
