#pragma once
// Small helpers of the show-file tests: memory archives to and from byte vectors, and image
// words built command by command.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "showfile/LDspImage.h"
#include "system/archive/LArchiveXString.h"

namespace showtest {

using Bytes = std::vector<std::uint8_t>;
using MemArchive = LArchiveXString<XAString<char>>;

inline Bytes ToBytes(const XAString<char>& s)
{
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.CStr());
  return Bytes(p, p + s.Length());
}

// Byte strings may hold zeros, so the bytes are copied into a buffer of their length.
inline XAString<char> ToString(const Bytes& b)
{
  XAString<char> s;
  if (char* buffer = s.AllocBuffer(int(b.size())))
    std::memcpy(buffer, b.data(), b.size());
  return s;
}

// Runs write on a fresh memory archive and returns the bytes.
template <typename Write> Bytes Written(Write write)
{
  MemArchive archive;
  archive.OpenWrite(1024);
  write(archive);
  return ToBytes(archive.GetString());
}

// Fills an image from a list of words.
inline void SetWords(LDspImage& image, const std::vector<std::uint32_t>& words)
{
  for (std::size_t i = 0; i < words.size(); ++i)
    image.Words()[i] = words[i];
  image.SetCount(int(words.size()));
}

inline std::vector<std::uint32_t> WordsOf(const LDspImage& image)
{
  return std::vector<std::uint32_t>(image.Words(), image.Words() + image.Count());
}

// Command builders.
inline std::vector<std::uint32_t> TimeWord(std::int64_t units)
{
  return { 50u, std::uint32_t(units >> 24) & 0xFFFFFF, std::uint32_t(units) & 0xFFFFFF };
}
inline std::vector<std::uint32_t> Header(std::uint32_t rateCode, int ch, int subCh, int delay = 0, int up = 0, int down = 0)
{
  return { std::uint32_t(up) << 16 | std::uint32_t(down) << 8 | 34u, rateCode,
           std::uint32_t(delay) << 16 | std::uint32_t(ch) << 8 | std::uint32_t(subCh) };
}
inline std::vector<std::uint32_t> Move(int x, int y) { return { (std::uint32_t(x) & 0xFFFF) << 8 | 17u, (std::uint32_t(y) & 0xFFFF) << 8 }; }
// The x of an image's first Move, by which the tests name their images; -1 without one (an
// image without words).
inline int FirstMoveX(const LDspImage& image)
{
  for (int i = 0; i < image.Count(); ++i)
    if ((image.Words()[i] & 0xFF) == 17)
      return std::int32_t(image.Words()[i] << 8) >> 16;
  return -1;
}
inline std::vector<std::uint32_t> MoveColour(int x, int y, std::uint32_t colour, int index, bool blanked)
{
  return { (std::uint32_t(x) & 0xFFFF) << 8 | 18u,
           (std::uint32_t(y) & 0xFFFF) << 8 | (blanked ? 0x40u : 0u) | std::uint32_t(index), colour };
}
inline std::vector<std::uint32_t> Hold(int n) { return { std::uint32_t(n) << 8 }; }
inline std::vector<std::uint32_t> ColourWord(int n, std::uint32_t colour, int index, bool blanked)
{
  return { (blanked ? 0x400000u : 0u) | std::uint32_t(index) << 16 | std::uint32_t(n) << 8 | 1u, colour };
}
inline std::vector<std::uint32_t> Bitmap(int number, int x, int y, std::uint32_t colour, std::uint32_t duration)
{
  return { std::uint32_t(number) << 8 | 68u, (std::uint32_t(x) & 0xFFFF) << 8, (std::uint32_t(y) & 0xFFFF) << 8, colour,
           duration };
}

inline std::vector<std::uint32_t> Cat(std::initializer_list<std::vector<std::uint32_t>> parts)
{
  std::vector<std::uint32_t> all;
  for (const auto& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

} // namespace showtest
