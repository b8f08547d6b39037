// make_bench_show: writes a show file like those of the playback benchmarks, to play in the real
// program (sound through SDL's disk driver, frames on the software GL driver) and measure what a
// user meets: loops, playlist changes, seeks, memory.
//
//   make_bench_show <out.nzq> <slots> <words> <seconds> <images a second> <compressed 0|1> <sound seconds>
//
// The sound is a tone whose pitch rises with time (200 Hz at 0 s, 80 Hz more per second, back to
// 200 Hz every 22.5 s), so that a capture tells by the pitch of every few milliseconds which
// moment of the show is heard: a gap is silence, a repeat or a skip a jump of the pitch. Sound
// seconds 0 gives a show without sound. The show starts where its sound starts (one hour). The
// sound and the recording a compressed show is made from are made in a scratch folder that goes
// when the program ends, however it ends; a show that could not be written is removed.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "bench/BenchScratch.h"
#include "bench/showfile/ShowBenchImages.h"
#include "media/sound/LOggVorbisEncoder.h"
#include "media/sound/LOggVorbisEncoderDataSrcInterface.h"
#include "showfile/LQuillonStream.h"
#include "system/archive/LArchiveFile.h"

namespace {

constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kStart = 3600 * kSecond;
constexpr int kRate = 44100;
constexpr int kPool = 97;

// The rising tone, 44.1 kHz stereo. The phase is the integral of the pitch, so the tone has no
// clicks of its own.
class RisingTone : public LOggVorbisEncoderDataSrcInterface {
public:
  explicit RisingTone(int frames) : m_frames(frames) {}
  float GetProgress() override { return float(m_position) / float(m_frames); }
  int Read(void* buffer, int length) override
  {
    auto* out = static_cast<unsigned char*>(buffer);
    int n = 0;
    while (n + 4 <= length && m_position < m_frames) {
      const double t = double(m_position) / kRate;
      m_phase += 2 * std::numbers::pi * PitchAt(t) / kRate;
      const int v = int(12000 * std::sin(m_phase));
      for (int c = 0; c < 2; ++c) {
        out[n++] = std::uint8_t(v & 0xFF);
        out[n++] = std::uint8_t((v >> 8) & 0xFF);
      }
      ++m_position;
    }
    return n;
  }
  static double PitchAt(double seconds) { return 200.0 + std::fmod(80.0 * seconds, 1800.0); }

private:
  int m_frames;
  int m_position { 0 };
  double m_phase { 0 };
};

int Usage()
{
  std::fprintf(stderr,
               "usage: make_bench_show <out.nzq> <slots> <words> <seconds> <images a second> <compressed 0|1> "
               "<sound seconds>\n");
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 8)
    return Usage();
  const std::string out = argv[1];
  const int slots = std::atoi(argv[2]);
  const int words = std::atoi(argv[3]);
  const double seconds = std::atof(argv[4]);
  const int perSecond = std::atoi(argv[5]);
  const bool compressed = std::atoi(argv[6]) != 0;
  const double soundSeconds = std::atof(argv[7]);
  if (slots < 1 || slots > LQuillonStream::kMaxSlots || words < 16 || words > LDspImage::kMaxWords || seconds <= 0 ||
      perSecond < 1 || soundSeconds < 0)
    return Usage();

  const std::string ogg = (bench_scratch_folder() / "sound.ogg").string();
  const std::string raw = compressed ? (bench_scratch_folder() / "recorded.nzq").string() : out;
  if (soundSeconds > 0) {
    LOggVorbisEncoder encoder;
    LArchiveFile file(ogg.c_str(), int(LArchiveFileMode::Create), true);
    RisingTone tone(int(kRate * soundSeconds));
    if (!encoder.Init(kRate, 2, 16, 0.3f, false) || !encoder.Encode(tone, file, nullptr) || !file.Close(false)) {
      std::fprintf(stderr, "make_bench_show: the sound could not be encoded\n");
      return 1;
    }
  }
  std::vector<std::unique_ptr<LDspImage>> pool;
  for (int i = 0; i < kPool; ++i)
    pool.push_back(showbench::MakeImage(words, std::uint32_t(1000 + i)));
  LQuillonStream stream;
  bool ok = stream.Create(raw.c_str());
  if (ok) {
    stream.SetWriting(false);
    if (soundSeconds > 0)
      ok = stream.ImportAudioFile(ogg.c_str());
    const std::int64_t length = std::int64_t(seconds * kSecond);
    stream.Lock().Lock();
    stream.SetTimeRange(kStart, kStart + length);
    const std::int64_t interval = kSecond / perSecond;
    for (std::int64_t t = 0, k = 0; t < length; t += interval, ++k)
      for (int slot = 0; slot < slots; ++slot)
        ok = ok && stream.RecordImageAt(slot, 0, kStart + t, pool[std::size_t((k * 7 + slot * 3) % kPool)].get(), 0, 0);
    stream.Lock().Unlock();
    ok = stream.Close(false) && ok;
  }
  if (ok && compressed) {
    const CError error = LQuillonStream::CompressDefault(nullptr, raw.c_str(), out.c_str(), 100, false, false, 20.0f);
    ok = !error.IsError();
    std::filesystem::remove(raw);
  }
  std::filesystem::remove(ogg);
  if (!ok) {
    std::filesystem::remove(out);
    std::fprintf(stderr, "make_bench_show: the show could not be written\n");
    return 1;
  }
  return 0;
}
