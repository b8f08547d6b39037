#pragma once
// Pictures made by the tests: BMP files written byte by byte (so that odd and broken layouts can
// be made), JPEG and PNG files written with libjpeg and libpng into memory, an archive over bytes
// that does not know its size, pixel access to decoded images, and a folder that removes itself.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/image/LRasterImage.h"
#include "system/archive/LArchiveBase.h"
#include "system/archive/LArchiveXString.h"

namespace imagetest {

using Bytes = std::vector<std::uint8_t>;

inline void PutLe(Bytes& out, std::uint32_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    out.push_back(std::uint8_t(value >> (8 * i)));
}

inline void PutBe(Bytes& out, std::uint32_t value)
{
  for (int i = 3; i >= 0; --i)
    out.push_back(std::uint8_t(value >> (8 * i)));
}

// The fields of a BMP file as the test wants them written, right or wrong.
struct BmpSpec {
  std::uint32_t headerSize { 40 };
  std::int32_t width { 1 };
  std::int32_t height { 1 };
  std::uint16_t bits { 8 };
  std::uint32_t compression { 0 };
  std::uint32_t imageSize { 0 };
  std::uint32_t coloursUsed { 0 };
  // Masks written inside a header of 52 bytes or more, after the 40-byte fields.
  std::vector<std::uint32_t> headerMasks;
  Bytes colourTable; // raw bytes after the header
  Bytes pixels;      // raw bytes after the colour table
  // Relative to the file start; -1 puts the pixels right after the colour table.
  std::int64_t dataOffset { -1 };
  const char* type { "BM" };
};

inline Bytes MakeBmp(const BmpSpec& spec)
{
  Bytes header;
  if (spec.headerSize < 40) {
    PutLe(header, std::uint32_t(spec.width), 2);
    PutLe(header, std::uint32_t(spec.height), 2);
    PutLe(header, 1, 2);
    PutLe(header, spec.bits, 2);
  } else {
    PutLe(header, std::uint32_t(spec.width), 4);
    PutLe(header, std::uint32_t(spec.height), 4);
    PutLe(header, 1, 2);
    PutLe(header, spec.bits, 2);
    PutLe(header, spec.compression, 4);
    PutLe(header, spec.imageSize, 4);
    PutLe(header, 3779, 4);
    PutLe(header, 3779, 4);
    PutLe(header, spec.coloursUsed, 4);
    PutLe(header, 0, 4);
    for (std::uint32_t mask : spec.headerMasks)
      PutLe(header, mask, 4);
    // Further header fields are zeros; a size meant to be absurd gets no padding.
    if (spec.headerSize - 40 <= 4096)
      header.resize(std::max<std::size_t>(header.size(), spec.headerSize - 4), 0);
  }
  const std::uint32_t tableStart = 14 + 4 + std::uint32_t(header.size());
  const std::uint32_t offset =
    spec.dataOffset >= 0 ? std::uint32_t(spec.dataOffset) : tableStart + std::uint32_t(spec.colourTable.size());
  Bytes file;
  file.push_back(std::uint8_t(spec.type[0]));
  file.push_back(std::uint8_t(spec.type[1]));
  PutLe(file, 0, 4); // file size: not read
  PutLe(file, 0, 4);
  PutLe(file, offset, 4);
  PutLe(file, spec.headerSize, 4);
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), spec.colourTable.begin(), spec.colourTable.end());
  file.insert(file.end(), spec.pixels.begin(), spec.pixels.end());
  return file;
}

// A memory archive over a copy of the bytes.
class ByteArchive : public LArchiveXString<XAString<char>> {
public:
  explicit ByteArchive(const Bytes& bytes)
    : LArchiveXString<XAString<char>>(bytes.empty() ? "" : static_cast<const void*>(bytes.data()), int(bytes.size()),
                                      true)
  {
  }
};

// An archive over bytes that reports no size, as a source of unknown length does.
class UnsizedArchive : public LArchiveBase {
public:
  explicit UnsizedArchive(Bytes bytes) : m_bytes(std::move(bytes)) { SetReadBuffer(m_buffer, int(sizeof m_buffer)); }
  ~UnsizedArchive() override = default;

  int UnbufferedReadRaw(void* destination, int min, int max) override
  {
    const int k = std::max(0, std::min(int(m_bytes.size()) - m_position, max));
    if (k > 0)
      std::memcpy(destination, m_bytes.data() + m_position, std::size_t(k));
    m_position += k;
    if (k < min)
      Error().SetError("UnsizedArchive: end of data!");
    return k;
  }
  int UnbufferedSkipRaw(int min, int max) override
  {
    const int k = std::max(0, std::min(int(m_bytes.size()) - m_position, max));
    m_position += k;
    if (k < min)
      Error().SetError("UnsizedArchive: end of data!");
    return k;
  }
  int UnbufferedWriteRaw(const void*, int) override { return 0; }
  bool Close(bool) override { return !IsError(); }
  int GetSize() override { return 0; }
  bool IsSeekable() override { return false; }

  // Bytes the readers asked for in total.
  int Delivered() const { return m_position; }

private:
  Bytes m_bytes;
  int m_position { 0 };
  char m_buffer[256] {};
};

// Byte i of pixel (x, y) of a decoded image.
inline int PixelByte(const LRasterImage* image, int x, int y, int i)
{
  LHMemPtr pixels = image->LockPixels();
  const int bytes = LRasterImage::PixelBytesFor(image->Flags());
  return pixels.As<const std::uint8_t>()[std::size_t(y) * std::size_t(image->RowLength()) * 2 +
                                         std::size_t(x) * std::size_t(bytes) + std::size_t(i)];
}

// The 16-bit word of pixel (x, y) of a 16-bit image.
inline int PixelWord(const LRasterImage* image, int x, int y)
{
  return PixelByte(image, x, y, 0) | (PixelByte(image, x, y, 1) << 8);
}

// Blue, green, red and fourth byte of pixel (x, y) of a 32-bit image, packed 0xAARRGGBB.
inline std::uint32_t Pixel32(const LRasterImage* image, int x, int y)
{
  return std::uint32_t(PixelByte(image, x, y, 0)) | (std::uint32_t(PixelByte(image, x, y, 1)) << 8) |
         (std::uint32_t(PixelByte(image, x, y, 2)) << 16) | (std::uint32_t(PixelByte(image, x, y, 3)) << 24);
}

class TempDir {
public:
  TempDir()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "nzqimageXXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (mkdtemp(name.data()))
      m_path = name.data();
  }
  ~TempDir()
  {
    std::error_code ignored;
    if (!m_path.empty())
      std::filesystem::remove_all(m_path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(const std::string& name) const { return m_path + "/" + name; }
  std::string Write(const std::string& name, const Bytes& bytes) const
  {
    std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      std::streamsize(bytes.size()));
    return Path(name);
  }

private:
  std::string m_path;
};

} // namespace imagetest
