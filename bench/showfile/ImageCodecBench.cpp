// Compression and decompression speed of the image codec over a few thousand typical images:
// figures of a few hundred moves with colour changes and holds, as recorded shows hold them.
// Decompression through the lookup tables beside the same decoding walking the code tree bit by
// bit (the bit stream showing no bytes ahead), as it was done before the tables.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "showfile/LBitLArchive.h"
#include "showfile/LDspImage.h"
#include "showfile/LDspImageCodec.h"
#include "system/archive/LArchiveXString.h"

namespace {

// Times the image codec on a generated corpus that is the same for every benchmark. Corpus
// prepares everything before timing starts: a first pass over the images feeds the codec's
// statistics, the tables are built from them, and a second pass writes the compressed string.
// BM_Compress repeats that second pass, while Decompress reads the string back with the same
// codec. Its template parameter picks the bit stream, which is the only difference between the two
// decoding benchmarks.
constexpr int kImages = 3000;

using Archive = LArchiveXString<XAString<char>>;

// Appends at n and advances it for the caller. The image does not know its length until SetCount
// is called at the end.
void Put(LDspImage& image, int& n, std::initializer_list<std::uint32_t> words)
{
  for (std::uint32_t w : words)
    image.Words()[n++] = w;
}

std::vector<std::unique_ptr<LDspImage>> MakeImages()
{
  std::mt19937 random(1);
  std::vector<std::unique_ptr<LDspImage>> images;
  for (int i = 0; i < kImages; ++i) {
    auto image = std::make_unique<LDspImage>();
    int n = 0;
    // The last image's time is 2999 * 833 = 2498167, which still fits in 24 bits, so the word
    // before it can stay 0.
    Put(*image, n, { 50u, 0u, std::uint32_t(i) * 833u });
    Put(*image, n, { 40u << 16 | 40u << 8 | 34u, 0xF0000u, 3u << 16 | std::uint32_t(i % 4) << 8 });
    // Between 200 and 599 points; the longest image takes 6 + 599 * 2 words, plus 27 colours and
    // 55 holds, 1286 in all.
    const int points = 200 + int(random() % 400);
    int x = 0, y = 0;
    for (int p = 0; p < points; ++p) {
      x = std::clamp(x + int(random() % 1801) - 900, -32768, 32767);
      y = std::clamp(y + int(random() % 1801) - 900, -32768, 32767);
      const std::uint32_t xs = (std::uint32_t(x) & 0xFFFF) << 8;
      const std::uint32_t ys = (std::uint32_t(y) & 0xFFFF) << 8;
      // True for point 0 too, so a colour is set before the first plain move.
      if (p % 23 == 0) {
        const std::uint32_t colours[] = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00 };
        Put(*image, n, { xs | 18u, ys | std::uint32_t(p % 64), colours[random() % 5] });
      } else {
        Put(*image, n, { xs | 17u, ys });
      }
      if (p % 11 == 0)
        Put(*image, n, { (1u + std::uint32_t(random() % 8)) << 8 });
    }
    image->SetCount(n);
    images.push_back(std::move(image));
  }
  return images;
}

struct Corpus {
  std::vector<std::unique_ptr<LDspImage>> images = MakeImages();
  LDspImageCodec codec;
  XAString<char> compressed;
  std::int64_t rawBytes { 0 };

  explicit Corpus(int quality)
  {
    codec.SetQuality(quality);
    codec.InitStatistics();
    for (const auto& image : images) {
      // Without a bit stream nothing is written; this pass only feeds the codec, and must cover
      // all images before BuildTables.
      image->Compress(codec, nullptr);
      rawBytes += std::int64_t(image->Count()) * 4;
    }
    codec.BuildTables();
    compressed = CompressAll();
  }

  XAString<char> CompressAll()
  {
    Archive archive;
    archive.OpenWrite(1 << 20);
    for (const auto& image : images) {
      // A new bit stream per image keeps bit state from running over into the next; Decompress
      // splits its reading the same way.
      LBitLArchive bits(&archive);
      image->Compress(codec, &bits);
    }
    return archive.GetString();
  }
};

void BM_Compress(benchmark::State& state)
{
  Corpus corpus(int(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(corpus.CompressAll());
  state.SetItemsProcessed(state.iterations() * kImages);
  state.SetBytesProcessed(state.iterations() * corpus.rawBytes);
  // The lower bound of 1 avoids dividing by zero; a ratio of 4 means a quarter of the raw size.
  state.counters["ratio"] = double(corpus.rawBytes) / double(std::max(1, corpus.compressed.Length()));
}

// A bit stream that shows table decoders nothing ahead: they walk the tree bit by bit.
class BitByBit : public LBitLArchive {
public:
  using LBitLArchive::LBitLArchive;
  int BufferedBytes(const std::uint8_t*& bytes) override
  {
    bytes = nullptr;
    return 0;
  }
  bool ShowBytes(int) override { return false; }
};

template <typename Bits> void Decompress(benchmark::State& state)
{
  Corpus corpus(int(state.range(0)));
  auto image = std::make_unique<LDspImage>();
  for (auto _ : state) {
    // Starts again at the front of the string in each iteration; the images must then be read in
    // the order they were written.
    Archive archive(corpus.compressed, -1);
    for (int i = 0; i < kImages; ++i) {
      Bits bits(&archive);
      image->Decompress(corpus.codec, bits);
      benchmark::DoNotOptimize(image->Count());
    }
  }
  state.SetItemsProcessed(state.iterations() * kImages);
  // Counts decoded bytes, not compressed ones, so the throughput compares directly with
  // BM_Compress.
  state.SetBytesProcessed(state.iterations() * corpus.rawBytes);
}

void BM_Decompress(benchmark::State& state) { Decompress<LBitLArchive>(state); }
void BM_DecompressBitByBit(benchmark::State& state) { Decompress<BitByBit>(state); }

} // namespace

// The argument is the quality handed to the codec, so each quality gets a corpus and tables of its
// own.
BENCHMARK(BM_Compress)->Arg(60)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decompress)->Arg(60)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressBitByBit)->Arg(60)->Arg(100)->Unit(benchmark::kMillisecond);
