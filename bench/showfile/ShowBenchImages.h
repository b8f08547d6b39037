#pragma once
// Images and show files for the show-file benchmarks: figures of moves with colour changes and
// holds, as recorded shows hold them, filled up to a word count.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "showfile/LDspImage.h"
#include "showfile/LQuillonStream.h"

namespace showbench {

// An image of about words words (never more), different for every seed.
inline std::unique_ptr<LDspImage> MakeImage(int words, std::uint32_t seed)
{
  std::mt19937 random(seed);
  auto image = std::make_unique<LDspImage>();
  std::uint32_t* w = image->Words();
  int n = 0;
  auto put = [&](std::initializer_list<std::uint32_t> list) {
    for (std::uint32_t v : list)
      w[n++] = v;
  };
  put({ 50u, 0u, seed * 833u & 0xFFFFFFu });
  put({ 40u << 16 | 40u << 8 | 34u, 0xF0000u, 3u << 16 | (seed % 4) << 8 });
  int x = int(random() % 20000) - 10000, y = int(random() % 20000) - 10000;
  const std::uint32_t colours[] = { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFFFF00 };
  for (int p = 0; n + 8 <= words; ++p) {
    x = std::clamp(x + int(random() % 1801) - 900, -32768, 32767);
    y = std::clamp(y + int(random() % 1801) - 900, -32768, 32767);
    const std::uint32_t xs = (std::uint32_t(x) & 0xFFFF) << 8;
    const std::uint32_t ys = (std::uint32_t(y) & 0xFFFF) << 8;
    if (p % 23 == 0)
      put({ xs | 18u, ys | std::uint32_t(p % 64), colours[random() % 5] });
    else
      put({ xs | 17u, ys });
    if (p % 11 == 0)
      put({ (1u + std::uint32_t(random() % 8)) << 8 });
  }
  image->SetCount(n);
  return image;
}

// Records a show of slots image channels (one server each), images per slot taken from a pool
// of distinct images at interval microseconds, into path (the index behind the data, as a
// recording leaves it). False on any failure, its reason (the system's, for a full disk) in
// failure when given.
inline bool RecordShow(const std::string& path, int slots, int imagesPerSlot, int words, std::int64_t intervalUs,
                       int poolSize, std::string* failure = nullptr)
{
  std::vector<std::unique_ptr<LDspImage>> pool;
  for (int i = 0; i < poolSize; ++i)
    pool.push_back(MakeImage(words, std::uint32_t(1000 + i)));
  LQuillonStream stream;
  // A stream that could not be created keeps no error of its own: the system's last one is the
  // reason then.
  const auto failed = [&stream, failure] {
    const int system = errno;
    const CError error = stream.GetError();
    if (failure)
      *failure = error.IsError() ? error.GetErrorText().CStr() : system ? std::strerror(system) : "failed";
    return false;
  };
  if (!stream.Create(path.c_str()))
    return failed();
  stream.SetWriting(false); // no compression pass on close
  stream.Lock().Lock();
  bool ok = true;
  for (int k = 0; k < imagesPerSlot && ok; ++k) {
    for (int slot = 0; slot < slots && ok; ++slot) {
      const LDspImage& image = *pool[std::size_t((k * 7 + slot * 3) % poolSize)];
      ok = stream.RecordImageAt(slot, 0, LQuillonStream::kSeedTime + k * intervalUs + slot, &image, 0, 0);
    }
  }
  stream.Lock().Unlock();
  return (stream.Close(false) && ok) || failed();
}

} // namespace showbench
