// LRasterImage::WriteBmp and SaveBmpFile: the BMP encoder, with the RLE8 row encoder that every
// indexed image is written with.
//
// BMP fields are little-endian and written as raw bytes, never through the archive's big-endian
// integer writers.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "media/image/DibFunctions.h"
#include "media/image/LRasterImage.h"
#include "platform/fs/FileApi.h"
#include "system/archive/LArchiveFile.h"
#include "system/defines/XAFsName.h"
#include "system/fs/LTmpFile.h"
#include "system/modules/hmem/HMem.h"

namespace {

constexpr int kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr int kHeadersBytes = kFileHeaderBytes + int(kInfoHeaderBytes);
constexpr std::uint32_t kPlanes = 1;
constexpr std::int32_t kPixelsPerMetre = 3779; // 96 dots per inch
constexpr int kTableEntries = 256;
constexpr int kTableEntryBytes = 4;
// The largest pixel data the headers and the archive's 32-bit positions can carry.
constexpr std::int64_t kMaxImageBytes = INT32_MAX - kHeadersBytes - kTableEntries * kTableEntryBytes;

enum class Compression : std::uint32_t { None = 0, Rle8 = 1 };

// RLE8 codes: a count byte and a value byte; count 0 escapes to the codes below or, from 3 up, to
// an absolute run of that many literal bytes padded to a 16-bit boundary.
constexpr unsigned char kRleEscape = 0;
constexpr unsigned char kRleEndOfLine = 0;
constexpr unsigned char kRleEndOfBitmap = 1;
constexpr int kRleMaxRun = 254;
constexpr int kRleMinAbsolute = 3;

// The file is written as a work file beside the target (LTmpFile::CreateWork), then renamed to
// the target.
constexpr const char* kWorkExtension = "tmp";

constexpr const char* kInvalidImageText = "WriteBmp, invalid image!";
constexpr const char* kNotSeekableText = "WriteBmp, archive not seekable!";

void PutLe(unsigned char* p, std::uint32_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    p[i] = static_cast<unsigned char>(value >> (8 * i));
}

struct HeaderFields {
  std::uint32_t fileSize { 0 };
  std::uint32_t dataOffset { 0 };
  std::int32_t width { 0 };
  std::int32_t height { 0 };
  std::uint32_t bits { 0 };
  Compression compression { Compression::None };
  std::uint32_t imageSize { 0 };
  std::uint32_t tableEntries { 0 };
};

void WriteHeaders(LArchiveBase& archive, const HeaderFields& f)
{
  unsigned char h[kHeadersBytes] = {};
  h[0] = 'B';
  h[1] = 'M';
  PutLe(h + 2, f.fileSize, 4);
  // bytes 6..9: two reserved words, 0
  PutLe(h + 10, f.dataOffset, 4);
  unsigned char* info = h + kFileHeaderBytes;
  PutLe(info + 0, kInfoHeaderBytes, 4);
  PutLe(info + 4, std::uint32_t(f.width), 4);
  PutLe(info + 8, std::uint32_t(f.height), 4); // positive: rows stored bottom-up
  PutLe(info + 12, kPlanes, 2);
  PutLe(info + 14, f.bits, 2);
  PutLe(info + 16, std::uint32_t(f.compression), 4);
  PutLe(info + 20, f.imageSize, 4);
  PutLe(info + 24, std::uint32_t(kPixelsPerMetre), 4);
  PutLe(info + 28, std::uint32_t(kPixelsPerMetre), 4);
  PutLe(info + 32, f.tableEntries, 4); // colours used
  PutLe(info + 36, f.tableEntries, 4); // colours important
  archive.WriteRaw(h, kHeadersBytes);
}

bool BlockHolds(HMemHandleValue handle, std::int64_t bytes)
{
  HMemBlockHeader header;
  return hmem_header(handle, &header) && std::int64_t(header.capacity) >= bytes;
}

// Writes row[from, to) as pieces of at most kRleMaxRun bytes: three or more as an absolute run,
// two equal bytes as one encoded run, anything else byte by byte as runs of one.
unsigned char* FlushLiteral(const unsigned char* row, int from, int to, unsigned char* out)
{
  while (from < to) {
    const int k = std::min(to - from, kRleMaxRun);
    if (k >= kRleMinAbsolute) {
      *out++ = kRleEscape;
      *out++ = static_cast<unsigned char>(k);
      std::memcpy(out, row + from, std::size_t(k));
      out += k;
      if (k & 1)
        *out++ = 0;
    } else if (k == 2 && row[from] == row[from + 1]) {
      *out++ = 2;
      *out++ = row[from];
    } else {
      for (int i = 0; i < k; ++i) {
        *out++ = 1;
        *out++ = row[from + i];
      }
    }
    from += k;
  }
  return out;
}

} // namespace

int bmp_rle8_encode_row(const unsigned char* row, int n, unsigned char* out, bool lastRow)
{
  unsigned char* const start = out;
  int l = 0; // start of the pending literal stretch
  int c = 0; // current byte; the stretch runs from l to c
  while (l < n) {
    int r = 0;
    if (c < n) {
      r = 1;
      while (c + r < n && row[c + r] == row[c])
        ++r;
    }
    if (r > 3 || (r >= 2 && (c == l || c + r == n)) || c == n) {
      out = FlushLiteral(row, l, c, out);
      while (r >= 2) {
        const int m = std::min(r, kRleMaxRun);
        *out++ = static_cast<unsigned char>(m);
        *out++ = row[c];
        c += m;
        r -= m;
      }
      // A single byte left of the run starts the next stretch; otherwise the next stretch
      // starts after the run and is looked at from its first byte.
      l = c;
      if (r == 0)
        continue;
    }
    ++c;
  }
  *out++ = kRleEscape;
  *out++ = lastRow ? kRleEndOfBitmap : kRleEndOfLine;
  return int(out - start);
}

bool LRasterImage::WriteBmp(LArchiveBase& archive) const
{
  CError& error = archive.Error();
  if ((m_flags & kFlagBits16) && !(m_flags & (kFlagIndexed | kFlagBits32))) {
    // 16-bit images are written through their 32-bit form, as 24-bit files.
    LHMemPtr converted = ConvertTo32Bit();
    if (converted.IsNull()) {
      error.SetOutOfMemory();
      return false;
    }
    return converted.As<LRasterImage>()->WriteBmp(archive);
  }

  const bool indexed = (m_flags & kFlagIndexed) != 0;
  if (!indexed && !(m_flags & kFlagBits32)) {
    error.SetError(kInvalidImageText);
    return false;
  }
  const bool withAlpha = !indexed && (m_flags & kFlagsBits32Alpha) == kFlagsBits32Alpha;
  const int sourceBytes = indexed ? 1 : 4;
  const int outBytes = indexed ? 1 : (withAlpha ? 4 : 3);
  const std::int64_t sourceRow = std::int64_t(m_rowLength) * 2;
  const std::int64_t rowSize = (std::int64_t(m_width) * outBytes + 3) & ~std::int64_t(3);
  const std::int64_t imageBytes = rowSize * m_height;
  if (m_width < 1 || m_height < 1 || m_width > kMaxSide || m_height > kMaxSide ||
      sourceRow < std::int64_t(m_width) * sourceBytes || imageBytes > kMaxImageBytes) {
    error.SetError(kInvalidImageText);
    return false;
  }
  LHMemPtr pixels = LockPixels();
  if (pixels.IsNull() || !BlockHolds(m_pixelHandle, sourceRow * m_height)) {
    error.SetError(kInvalidImageText);
    return false;
  }
  // The run-length pass goes back to fill in the sizes it knows only at the end.
  if (indexed && !archive.IsSeekable()) {
    error.SetError(kNotSeekableText);
    return false;
  }

  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[std::size_t(imageBytes)]);
  if (!buffer) {
    error.SetOutOfMemory();
    return false;
  }
  const auto* in = pixels.As<const unsigned char>();
  for (std::int32_t k = 0; k < m_height; ++k) {
    const unsigned char* source = in + std::size_t(k) * std::size_t(sourceRow);
    unsigned char* out = buffer.get() + std::size_t(m_height - 1 - k) * std::size_t(rowSize);
    std::size_t used = 0;
    if (indexed) {
      used = std::size_t(m_width);
      std::memcpy(out, source, used);
    } else if (withAlpha) {
      used = std::size_t(m_width) * 4;
      std::memcpy(out, source, used);
    } else {
      for (std::int32_t x = 0; x < m_width; ++x) {
        out[3 * x] = source[4 * x];
        out[3 * x + 1] = source[4 * x + 1];
        out[3 * x + 2] = source[4 * x + 2];
      }
      used = std::size_t(m_width) * 3;
    }
    std::memset(out + used, 0, std::size_t(rowSize) - used);
  }

  HeaderFields fields;
  fields.width = m_width;
  fields.height = m_height;
  fields.bits = std::uint32_t(outBytes * 8);
  fields.tableEntries = indexed ? kTableEntries : 0;
  fields.dataOffset = std::uint32_t(kHeadersBytes) + fields.tableEntries * kTableEntryBytes;
  fields.imageSize = std::uint32_t(imageBytes);
  fields.fileSize = fields.dataOffset + fields.imageSize;

  if (!indexed) {
    WriteHeaders(archive, fields);
    archive.WriteRaw(buffer.get(), int(imageBytes));
    return !archive.IsError();
  }

  std::unique_ptr<unsigned char[]> scratch(new (std::nothrow) unsigned char[std::size_t(bmp_rle8_row_bound(m_width))]);
  if (!scratch) {
    error.SetOutOfMemory();
    return false;
  }
  const int start = archive.Tell();
  WriteHeaders(archive, fields);

  // Colour table: blue, green, red, 0 from the palette entries (unused, red, green, blue).
  unsigned char table[kTableEntries * kTableEntryBytes] = {};
  LHMemPtr palette = LockPalette();
  if (!palette.IsNull()) {
    HMemBlockHeader header;
    const std::int32_t held = hmem_header(m_paletteHandle, &header)
                                ? std::int32_t(std::min<std::uint32_t>(header.capacity / kPaletteEntryBytes, kTableEntries))
                                : 0;
    const std::int32_t entries = std::clamp(m_paletteCount, 0, held);
    const auto* e = palette.As<const unsigned char>();
    for (std::int32_t i = 0; i < entries; ++i) {
      table[4 * i] = e[4 * i + 3];
      table[4 * i + 1] = e[4 * i + 2];
      table[4 * i + 2] = e[4 * i + 1];
    }
  }
  archive.WriteRaw(table, int(sizeof table));

  std::int64_t encoded = 0;
  for (std::int32_t k = 0; k < m_height && !archive.IsError(); ++k) {
    const int n = bmp_rle8_encode_row(buffer.get() + std::size_t(k) * std::size_t(rowSize), m_width, scratch.get(),
                                      k == m_height - 1);
    archive.WriteRaw(scratch.get(), n);
    encoded += n;
    if (encoded > kMaxImageBytes) {
      error.SetError(kInvalidImageText);
      return false;
    }
  }
  for (; encoded % 4 != 0; ++encoded)
    archive.WriteUInt8(0);

  fields.compression = Compression::Rle8;
  fields.imageSize = std::uint32_t(encoded);
  fields.fileSize = fields.dataOffset + fields.imageSize;
  const int end = archive.Tell();
  archive.Seek(start);
  WriteHeaders(archive, fields);
  archive.Seek(end);
  return !archive.IsError();
}

CError LRasterImage::SaveBmpFile(const char* path) const
{
  // The picture goes to a new file beside the target, which it replaces only once written
  // completely: a failure leaves no partial file and keeps a file that had the name. The file is
  // a journaled work file, so that a run killed while writing it leaves nothing for good either.
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_NAME);
    return CError::FromLastSystemError();
  }
  const XAString<char> target(path);
  const XAString<char> folder = XAFsName<char>(target).DirPart();
  LArchiveFile file;
  LTmpFile work;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (work.CreateWork(folder.IsEmpty() ? nullptr : folder.CStr(), kWorkExtension))
    handle = CreateFileA(work.CStr(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!file.Attach(handle, true, true))
    return file.Error();

  WriteBmp(file);
  file.Close(false);
  if (!file.IsError()) {
    if (MoveFileExA(work.CStr(), target.CStr(), MOVEFILE_REPLACE_EXISTING))
      work.Detach();
    else
      file.Error().SetLastSystemError();
  }
  return file.Error();
}
