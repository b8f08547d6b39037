/*
 * Generates DSP images from a seed and trains an image codec on them. FuzzSampleImage draws its
 * values from a small generator started from the seed and appends them through a Words helper,
 * which sets the image's count when it goes out of scope. FuzzTrainCodec compresses such images
 * without output to gather statistics, then has the codec build its tables.
 */
#include "tests/fuzz/FuzzSamples.h"

#include <memory>

#include "showfile/DspWords.h"

namespace {

constexpr std::uint32_t Op(DspOpcode opcode) { return std::uint32_t(opcode); }
constexpr std::uint32_t kColour = Op(DspOpcode::Colour);
constexpr std::uint32_t kMove = Op(DspOpcode::Move);
constexpr std::uint32_t kMoveColour = Op(DspOpcode::MoveColour);
constexpr std::uint32_t kBlankingMode = Op(DspOpcode::BlankingMode);
constexpr std::uint32_t kHeader = Op(DspOpcode::Header);
constexpr std::uint32_t kChannel = Op(DspOpcode::Channel);
constexpr std::uint32_t kTime = Op(DspOpcode::Time);
constexpr std::uint32_t kBitmap = Op(DspOpcode::Bitmap);

class Words {
public:
  explicit Words(LDspImage& image) : m_image(image) {}
  void Add(std::uint32_t w)
  {
    // Words past the image's capacity are dropped, so the count set at the end stays within
    // kMaxWords.
    if (m_count < LDspImage::kMaxWords)
      m_image.Words()[m_count++] = w;
  }
  ~Words() { m_image.SetCount(m_count); }

private:
  LDspImage& m_image;
  int m_count { 0 };
};

// Puts the low 16 bits of a signed value in bits 8 to 23, leaving the low byte free for an opcode:
// -1 becomes 0xFFFF00.
std::uint32_t Coordinate(int v) { return (std::uint32_t(v) & 0xFFFF) << 8; }

} // namespace

void FuzzSampleImage(int seed, LDspImage& image)
{
  Words w(image);
  // Adding 1 keeps seed 0 from starting at state 0.
  std::uint32_t state = 0x9E3779B9u * std::uint32_t(seed + 1);
  auto next = [&state](std::uint32_t range) {
    state = state * 1664525u + 1013904223u;
    // The low eight bits are dropped because in a generator modulo 2^32 they repeat after at most
    // 256 steps.
    return (state >> 8) % range;
  };
  w.Add(kTime);
  w.Add(std::uint32_t(seed) & 0xFFFFFF);
  w.Add(std::uint32_t(seed * 4000) & 0xFFFFFF);
  w.Add(next(256) << 16 | next(256) << 8 | kHeader);
  w.Add(0x0F0000u + next(64) * 256);
  w.Add(next(32) << 16 | std::uint32_t(seed % 4) << 8 | std::uint32_t(seed % 16));
  w.Add(next(4) << 16 | next(16) << 8 | kChannel);
  // Seed 25 gives 12 + 5 = 17 commands.
  for (int i = 0; i < 12 + seed % 20; ++i) {
    const int x = int(next(65536)) - 32768;
    const int y = int(next(65536)) - 32768;
    switch (next(5)) {
    case 0:
      w.Add(Coordinate(x) | kMove);
      w.Add(Coordinate(y));
      break;
    case 1:
      w.Add(Coordinate(x) | kMoveColour);
      w.Add(Coordinate(y) | (next(2) ? 0x40u : 0u) | next(64));
      w.Add(next(0x1000000));
      break;
    case 2:
      w.Add((next(2) ? 0x400000u : 0u) | next(64) << 16 | (1 + next(200)) << 8 | kColour);
      w.Add(next(0x1000000));
      break;
    case 3:
      w.Add((1 + next(250)) << 8);
      break;
    default:
      w.Add(Coordinate(x) | kMove);
      w.Add(Coordinate(y));
      w.Add((1 + next(30)) << 8);
      break;
    }
  }
  w.Add((next(2) ? 0x100u : 0u) | kBlankingMode);
  w.Add(next(1000) << 8 | kBitmap);
  w.Add(Coordinate(int(next(2000))));
  w.Add(Coordinate(-int(next(2000))));
  w.Add(next(0x1000000));
  w.Add(next(100000));
}

bool FuzzTrainCodec(LDspImageCodec& codec, int quality, int count)
{
  codec.Reset();
  codec.SetQuality(quality);
  if (!codec.InitStatistics())
    return false;
  const auto image = std::make_unique<LDspImage>();
  for (int i = 0; i < count; ++i) {
    FuzzSampleImage(i, *image);
    image->Compress(codec, nullptr);
  }
  return codec.BuildTables();
}
