// LRasterImage::ReadBmp: the BMP decoder (file header, info header, colour table, pixel data).
//
// BMP fields are little-endian and read as raw bytes, never through the archive's big-endian
// integer readers. A BMP is hostile input: every size it states is checked before it is used to
// allocate or index, and every failure is recorded in the archive's CError.

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "media/image/LRasterImage.h"

namespace {

constexpr unsigned char kTypeB = 'B';
constexpr unsigned char kTypeM = 'M';
constexpr int kFileHeaderBytes = 14;
constexpr int kFileHeaderOffsetField = 10;
constexpr int kCoreFieldsBytes = 8;  // width, height, planes, bits (16 bits each)
constexpr int kInfoFieldsBytes = 36; // the 40-byte header after its size field
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kShortEntriesUpTo = 64; // 41..64-byte headers carry 3-byte colour entries
// Recorded when a source delivers fewer bytes than asked without recording why itself.
constexpr const char* kShortDataText = "Read error: BMP data ends early!";

enum class Compression : std::uint32_t { None = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

// Codes that follow a 0 count in run-length data.
constexpr int kRleEndOfLine = 0;
constexpr int kRleEndOfBitmap = 1;
constexpr int kRleDelta = 2;

// Header sizes that carry the colour masks inside: from 52 bytes on the red, green and blue
// masks follow the 40-byte fields, from 56 bytes the alpha mask too. The 64-byte header of the
// other family of BMP files holds other fields there.
constexpr std::uint32_t kMasksInHeaderFrom = 52;
constexpr std::uint32_t kAlphaMaskInHeaderFrom = 56;
constexpr std::uint32_t kNoMasksHeaderBytes = 64;
constexpr int kMaskFieldsBytes = 16; // red, green, blue, alpha masks
constexpr int kMaskBytes = 4;

// The layouts files without masks have: 5-5-5 words and blue, green, red, fourth byte.
constexpr std::uint32_t kDefault16Masks[3] = { 0x7C00, 0x03E0, 0x001F };
constexpr std::uint32_t kDefault32Masks[3] = { 0x00FF0000, 0x0000FF00, 0x000000FF };
constexpr std::uint32_t kDefault32Alpha = 0xFF000000;

// Compressed data is read in pieces of this size, so that a stated size never allocates more than
// the data that actually arrives.
constexpr int kReadPieceBytes = 1 << 20;

std::uint32_t U16(const unsigned char* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t U32(const unsigned char* p)
{
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::int32_t I32(const unsigned char* p) { return std::int32_t(U32(p)); }

// One colour channel of a pixel word, located by its mask and scaled to a number of bits.
class MaskChannel {
public:
  MaskChannel() = default;
  explicit MaskChannel(std::uint32_t mask)
  {
    if (mask == 0)
      return;
    m_mask = mask;
    while (((mask >> m_shift) & 1) == 0)
      ++m_shift;
    for (std::uint32_t rest = mask >> m_shift; rest != 0; rest >>= 1)
      ++m_width;
  }

  // The channel's value scaled to bits (1 to 8): wider fields keep their top bits, narrower ones
  // repeat their bits (so that a full 4-bit value becomes a full 8-bit one).
  std::uint32_t Get(std::uint32_t pixel, int bits) const
  {
    if (m_width == 0)
      return 0;
    const std::uint32_t value = (pixel & m_mask) >> m_shift;
    if (m_width >= bits)
      return value >> (m_width - bits);
    std::uint32_t out = 0;
    int filled = 0;
    while (filled < bits) {
      out = (out << m_width) | value;
      filled += m_width;
    }
    return out >> (filled - bits);
  }
  bool Present() const { return m_width > 0; }

private:
  std::uint32_t m_mask { 0 };
  int m_shift { 0 };
  int m_width { 0 };
};

// Bytes of one stored row of width pixels (width >= 0), rounded up to 4; -1 for a depth the
// format does not have.
std::int64_t StoredRowBytes(std::int64_t width, int bits)
{
  std::int64_t bytes = 0;
  switch (bits) {
  case 1:
    bytes = (width + 7) / 8;
    break;
  case 4:
    bytes = (width + 1) / 2;
    break;
  case 8:
    bytes = width;
    break;
  case 15:
  case 16:
    bytes = 2 * width;
    break;
  case 24:
    bytes = 3 * width;
    break;
  case 32:
    bytes = 4 * width;
    break;
  default:
    return -1;
  }
  return (bytes + 3) & ~std::int64_t(3);
}

void PutWord(unsigned char* out, std::uint32_t word)
{
  out[0] = static_cast<unsigned char>(word & 0xFF);
  out[1] = static_cast<unsigned char>((word >> 8) & 0xFF);
}

// The fields of either info header variant.
struct BmpInfo {
  std::int64_t width { 0 };
  std::int64_t height { 0 };
  int bits { 0 };
  std::uint32_t compression { 0 };
  std::uint32_t imageSize { 0 };
  std::uint32_t coloursUsed { 0 };
  int entryBytes { 4 };
  bool topDown { false };
  // Red, green, blue and alpha masks; taken from the header when it carries them.
  std::uint32_t masks[4] {};
  bool masksInHeader { false };
};

class BmpDecoder {
public:
  BmpDecoder(LArchiveBase& archive, bool trueColour, bool alpha)
    : m_archive(archive), m_trueColour(trueColour), m_alpha(alpha)
  {
  }

  bool Decode(LHMemPtr& result, const char* name);
  // The size the headers state, rows counted upwards or downwards alike; 0 x 0 until read.
  std::int64_t StatedWidth() const { return m_info.width; }
  std::int64_t StatedHeight() const { return m_info.height < 0 ? -m_info.height : m_info.height; }

private:
  CError& Error() { return m_archive.Error(); }
  bool Failed() const { return m_archive.IsError(); }
  bool ReadHeaders();
  bool ReadColourTable();
  // The bit-field masks of 15, 16 and 32-bit files: from the header, from the bytes after it,
  // or the default layout.
  bool ReadMasks();
  bool ReadUncompressed();
  // For stored rows that the archive's known size cannot hold: fails without allocating them.
  void ReadShortData();
  bool ReadRunLength();
  // Decodes run-length codes into the output rows; pixels the codes never reach stay 0. Returns
  // the number of rows from the first that the codes wrote into.
  std::int64_t DecodeRle(const unsigned char* data, std::size_t size, bool fourBit);
  // Turns the first rows of a picture decoded in stored order upright, in place; the rows after
  // them are all 0.
  bool FlipRows(std::int64_t rowsWritten);
  void ConvertRow(const unsigned char* in, unsigned char* out) const;
  void ConvertMaskedRow(const unsigned char* in, unsigned char* out) const;

  LArchiveBase& m_archive;
  const bool m_trueColour;
  const bool m_alpha;

  std::int64_t m_start { 0 };      // archive position of the file header
  std::uint32_t m_dataOffset { 0 }; // pixel data, relative to m_start
  BmpInfo m_info;
  std::int32_t m_width { 0 };
  std::int32_t m_height { 0 };
  std::int32_t m_flags { 0 };
  std::int64_t m_outRow { 0 }; // bytes of one output row
  std::int64_t m_inRow { 0 };  // bytes of one stored row
  // Pixels of 15, 16 and 32 bits go through the masks unless they have the default layout.
  bool m_masked { false };
  MaskChannel m_red;
  MaskChannel m_green;
  MaskChannel m_blue;
  MaskChannel m_alphaChannel;
  std::int32_t m_paletteCount { 0 };
  LHMemPtr m_palette;
  LHMemPtr m_pixels;
};

bool BmpDecoder::ReadHeaders()
{
  m_start = m_archive.Tell();
  unsigned char fileHeader[kFileHeaderBytes] = {};
  m_archive.ReadRaw(fileHeader, kFileHeaderBytes, kFileHeaderBytes);
  if (Failed())
    return false;
  if (fileHeader[0] != kTypeB || fileHeader[1] != kTypeM) {
    Error().SetError("Not a valid BMP/DIB file!");
    return false;
  }
  m_dataOffset = U32(fileHeader + kFileHeaderOffsetField);

  unsigned char sizeField[4] = {};
  m_archive.ReadRaw(sizeField, 4, 4);
  if (Failed())
    return false;
  const std::uint32_t headerSize = U32(sizeField);

  if (headerSize < kInfoHeaderBytes) {
    // The core header: nothing after its four fields is skipped, whatever its size says.
    unsigned char core[kCoreFieldsBytes] = {};
    m_archive.ReadRaw(core, kCoreFieldsBytes, kCoreFieldsBytes);
    if (Failed())
      return false;
    m_info.width = U16(core);
    m_info.height = U16(core + 2);
    m_info.bits = int(U16(core + 6));
    m_info.compression = std::uint32_t(Compression::None);
    const std::int64_t row = StoredRowBytes(m_info.width, m_info.bits);
    if (row < 0) {
      Error().SetError(XAString<char>::Format("%d bit/pixel not supported!", m_info.bits));
      return false;
    }
    m_info.imageSize = std::uint32_t(row * m_info.height);
    m_info.coloursUsed = (m_info.bits == 1 || m_info.bits == 4 || m_info.bits == 8) ? (1u << m_info.bits) : 0;
    m_info.entryBytes = 3;
  } else {
    unsigned char info[kInfoFieldsBytes] = {};
    m_archive.ReadRaw(info, kInfoFieldsBytes, kInfoFieldsBytes);
    if (Failed())
      return false;
    m_info.width = I32(info);
    m_info.height = I32(info + 4);
    m_info.bits = int(U16(info + 10));
    m_info.compression = U32(info + 12);
    m_info.imageSize = U32(info + 16);
    m_info.coloursUsed = U32(info + 28);
    if (headerSize > kInfoHeaderBytes) {
      std::uint32_t extra = headerSize - kInfoHeaderBytes;
      if (headerSize >= kMasksInHeaderFrom && headerSize != kNoMasksHeaderBytes) {
        // The masks stand right after the 40-byte fields: red, green, blue, then alpha.
        const int maskFields = headerSize >= kAlphaMaskInHeaderFrom ? 4 : 3;
        unsigned char masks[kMaskFieldsBytes] = {};
        m_archive.ReadRaw(masks, maskFields * kMaskBytes, maskFields * kMaskBytes);
        if (Failed())
          return false;
        for (int i = 0; i < maskFields; ++i)
          m_info.masks[i] = U32(masks + i * kMaskBytes);
        m_info.masksInHeader = true;
        extra -= std::uint32_t(maskFields * kMaskBytes);
      }
      const int skip = int(std::min<std::uint32_t>(extra, INT32_MAX));
      if (skip > 0)
        m_archive.SkipRaw(skip, skip);
      if (Failed())
        return false;
    }
    m_info.entryBytes = (headerSize > kInfoHeaderBytes && headerSize <= kShortEntriesUpTo) ? 3 : 4;
  }

  // Sizes the picture types cannot hold are refused before anything is allocated; the most
  // negative height has no top-down counterpart.
  if (m_info.width < 1 || m_info.height == 0 || m_info.height == INT32_MIN) {
    Error().SetError(XAString<char>::Format("Image size %d x %d not supported!",
                                            int(std::clamp<std::int64_t>(m_info.width, INT32_MIN, INT32_MAX)),
                                            int(std::clamp<std::int64_t>(m_info.height, INT32_MIN, INT32_MAX))));
    return false;
  }
  if (m_info.height < 0) {
    m_info.topDown = true;
    m_info.height = -m_info.height;
  }
  // So is a picture over the pixel limit, at any depth: an 8-bit one of 600 million pixels would
  // fit the bytes its own format allows, but not the 32-bit image every user of it makes.
  if (LRasterImage::IsTooLarge(m_info.width, m_info.height)) {
    Error().SetError(LRasterImage::TooLargeText(m_info.width, m_info.height));
    return false;
  }
  m_width = std::int32_t(m_info.width);
  m_height = std::int32_t(m_info.height);
  return true;
}

bool BmpDecoder::ReadColourTable()
{
  const int bits = m_info.bits;
  std::int32_t n = 0;
  if (bits <= 8) {
    const std::int64_t limit = std::int64_t(1) << std::max(bits, 0);
    n = std::int32_t(m_info.coloursUsed < 1 ? limit : std::min<std::int64_t>(m_info.coloursUsed, limit));
  }
  if (n <= 0)
    return true;

  m_palette = LRasterImage::AllocPalette(n);
  if (m_palette.IsNull()) {
    Error().SetOutOfMemory();
    return false;
  }
  const std::int64_t before = m_start + std::int64_t(m_dataOffset) - m_archive.Tell();
  const std::int64_t readable = before > 0 ? std::min<std::int64_t>(n, before / m_info.entryBytes) : 0;
  auto* entries = m_palette.As<unsigned char>();
  for (std::int64_t i = 0; i < readable && !Failed(); ++i) {
    unsigned char* entry = entries + i * LRasterImage::kPaletteEntryBytes;
    if (m_info.entryBytes == 3) {
      entry[3] = static_cast<unsigned char>(m_archive.ReadUInt8()); // blue
      entry[2] = static_cast<unsigned char>(m_archive.ReadUInt8()); // green
      entry[1] = static_cast<unsigned char>(m_archive.ReadUInt8()); // red
    } else {
      unsigned char raw[4] = {};
      if (m_archive.ReadRaw(raw, 4, 4) == 4) {
        // Stored blue, green, red, reserved; kept reversed: reserved, red, green, blue.
        entry[0] = raw[3];
        entry[1] = raw[2];
        entry[2] = raw[1];
        entry[3] = raw[0];
      }
    }
  }
  if (Failed())
    return false;
  m_paletteCount = n;
  return true;
}

bool BmpDecoder::ReadMasks()
{
  const int bits = m_info.bits;
  if (bits != 15 && bits != 16 && bits != 32)
    return true;
  std::uint32_t* masks = m_info.masks;
  if (m_info.compression != std::uint32_t(Compression::BitFields)) {
    // Without bit fields the pixels have the default layout, whatever a long header holds.
    std::fill(masks, masks + 4, 0u);
  } else if (!m_info.masksInHeader) {
    // Three 4-byte masks follow the header, as far as the pixel data leaves room for them;
    // masks not read stay 0.
    const std::int64_t before = m_start + std::int64_t(m_dataOffset) - m_archive.Tell();
    const int readable = before > 0 ? int(std::min<std::int64_t>(3, before / kMaskBytes)) : 0;
    unsigned char raw[3 * kMaskBytes] = {};
    if (readable > 0)
      m_archive.ReadRaw(raw, readable * kMaskBytes, readable * kMaskBytes);
    if (Failed())
      return false;
    for (int i = 0; i < 3; ++i)
      masks[i] = U32(raw + i * kMaskBytes);
    masks[3] = 0;
  }
  if (masks[0] == 0 && masks[1] == 0 && masks[2] == 0)
    return true; // no masks: the default layout

  const std::uint32_t* defaults = bits == 32 ? kDefault32Masks : kDefault16Masks;
  const bool defaultAlpha = bits == 32 ? (masks[3] == 0 || masks[3] == kDefault32Alpha) : masks[3] == 0;
  if (std::equal(masks, masks + 3, defaults) && defaultAlpha)
    return true; // decoded by the plain rules, which keep every bit as they always have
  m_masked = true;
  m_red = MaskChannel(masks[0]);
  m_green = MaskChannel(masks[1]);
  m_blue = MaskChannel(masks[2]);
  m_alphaChannel = MaskChannel(masks[3]);
  return true;
}

void BmpDecoder::ConvertRow(const unsigned char* in, unsigned char* out) const
{
  const std::int32_t w = m_width;
  switch (m_info.bits) {
  case 1:
    for (std::int32_t x = 0; x < w; ++x)
      out[x] = static_cast<unsigned char>((in[x >> 3] >> (7 - (x & 7))) & 1);
    break;
  case 4:
    for (std::int32_t x = 0; x < w; ++x)
      out[x] = static_cast<unsigned char>((in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
    break;
  case 8:
    std::memcpy(out, in, std::size_t(w));
    break;
  case 15:
  case 16:
    // 5-5-5 words, copied as they stand.
    for (std::int32_t x = 0; x < w; ++x)
      PutWord(out + 2 * x, U16(in + 2 * x));
    break;
  case 24:
  case 32: {
    const int step = m_info.bits / 8;
    for (std::int32_t x = 0; x < w; ++x) {
      const unsigned char* p = in + std::size_t(x) * step;
      if (m_flags & LRasterImage::kFlagBits32) {
        unsigned char* q = out + std::size_t(x) * 4;
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        q[3] = (step == 4 && (m_flags & LRasterImage::kFlagAlpha)) ? p[3] : 0;
      } else {
        PutWord(out + 2 * x, (std::uint32_t(p[0]) >> 3) | ((std::uint32_t(p[1]) << 2) & 0x3E0) |
                               ((std::uint32_t(p[2]) << 7) & 0x7C00));
      }
    }
    break;
  }
  default:
    break;
  }
}

void BmpDecoder::ConvertMaskedRow(const unsigned char* in, unsigned char* out) const
{
  const std::int32_t w = m_width;
  const int step = m_info.bits == 32 ? 4 : 2;
  const bool alpha = (m_flags & LRasterImage::kFlagAlpha) != 0;
  for (std::int32_t x = 0; x < w; ++x) {
    const unsigned char* p = in + std::size_t(x) * step;
    const std::uint32_t pixel = step == 4 ? U32(p) : U16(p);
    if (m_flags & LRasterImage::kFlagBits32) {
      unsigned char* q = out + std::size_t(x) * 4;
      q[0] = static_cast<unsigned char>(m_blue.Get(pixel, 8));
      q[1] = static_cast<unsigned char>(m_green.Get(pixel, 8));
      q[2] = static_cast<unsigned char>(m_red.Get(pixel, 8));
      // A file without an alpha mask is opaque.
      q[3] = static_cast<unsigned char>(!alpha ? 0 : m_alphaChannel.Present() ? m_alphaChannel.Get(pixel, 8) : 0xFF);
    } else {
      PutWord(out + 2 * x, (m_red.Get(pixel, 5) << 10) | (m_green.Get(pixel, 5) << 5) | m_blue.Get(pixel, 5));
    }
  }
}

bool BmpDecoder::ReadUncompressed()
{
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[std::size_t(m_inRow)]);
  if (!row) {
    Error().SetOutOfMemory();
    return false;
  }
  auto* out = m_pixels.As<unsigned char>();
  for (std::int32_t j = 0; j < m_height; ++j) {
    if (m_archive.ReadRaw(row.get(), int(m_inRow), int(m_inRow)) != int(m_inRow) || Failed()) {
      Error().SetError(kShortDataText); // kept only when the archive recorded nothing itself
      return false;
    }
    const std::int32_t k = m_info.topDown ? j : m_height - 1 - j;
    unsigned char* target = out + std::size_t(k) * std::size_t(m_outRow);
    if (m_masked)
      ConvertMaskedRow(row.get(), target);
    else
      ConvertRow(row.get(), target);
  }
  return true;
}

void BmpDecoder::ReadShortData()
{
  // Read what is there so that the archive records the shortage itself, in pieces of one row.
  std::unique_ptr<unsigned char[]> row(new (std::nothrow) unsigned char[std::size_t(m_inRow)]);
  if (!row) {
    Error().SetOutOfMemory();
    return;
  }
  for (std::int32_t j = 0; j < m_height && !Failed(); ++j)
    m_archive.ReadRaw(row.get(), int(m_inRow), int(m_inRow));
  Error().SetError(kShortDataText); // kept only when the archive recorded nothing itself
}

std::int64_t BmpDecoder::DecodeRle(const unsigned char* data, std::size_t size, bool fourBit)
{
  auto* out = m_pixels.As<unsigned char>();
  const std::int64_t total = m_outRow * m_height;
  std::int64_t row = 0;
  std::int64_t column = 0;
  std::size_t i = 0;
  std::int64_t end = 0; // one past the last byte written
  const auto rowsWritten = [&] { return (end + m_outRow - 1) / m_outRow; };
  while (i + 2 <= size) {
    const int count = data[i];
    const int value = data[i + 1];
    i += 2;
    const std::int64_t cursor = row * m_outRow + column;
    const std::int64_t room = total - cursor;
    if (count > 0) {
      if (room < count)
        return rowsWritten();
      // Four-bit runs alternate the high and the low nibble, starting with the high one.
      const auto high = static_cast<unsigned char>(fourBit ? value >> 4 : value);
      const auto low = static_cast<unsigned char>(fourBit ? value & 0xF : value);
      unsigned char* p = out + cursor;
      for (int k = 0; k < count; ++k)
        p[k] = (k & 1) ? low : high;
      end = std::max(end, cursor + count);
      column += count;
      continue;
    }
    if (value == kRleEndOfBitmap)
      return rowsWritten();
    if (value == kRleEndOfLine || value == kRleDelta) {
      if (value == kRleEndOfLine) {
        ++row;
        column = 0;
      } else {
        if (i + 2 > size)
          return rowsWritten();
        column += data[i];
        row += data[i + 1];
        i += 2;
      }
      if (row * m_outRow + column >= total)
        return rowsWritten();
      continue;
    }
    // An absolute run of value pixels, padded to whole 16-bit words.
    if (room < value)
      return rowsWritten();
    const std::size_t bytes = fourBit ? std::size_t(value + 1) / 2 : std::size_t(value);
    const std::size_t padding = fourBit ? (((value - 1) & 2) == 0 ? 1 : 0) : std::size_t(value & 1);
    if (bytes > size - i)
      return rowsWritten();
    unsigned char* p = out + cursor;
    for (int k = 0; k < value; ++k) {
      if (fourBit) {
        const unsigned char b = data[i + std::size_t(k >> 1)];
        p[k] = static_cast<unsigned char>((k & 1) ? (b & 0xF) : (b >> 4));
      } else {
        p[k] = data[i + std::size_t(k)];
      }
    }
    i += std::min(bytes + padding, size - i);
    end = std::max(end, cursor + value);
    column += value;
  }
  return rowsWritten();
}

bool BmpDecoder::FlipRows(std::int64_t rowsWritten)
{
  // Swapping row k with its mirror needs only the rows that hold pixels: where both rows of a
  // pair lie beyond them, both are 0 already. So the work is bounded by what the codes wrote,
  // and no second picture-sized block is needed.
  const std::int64_t pairs = std::min<std::int64_t>(m_height / 2, rowsWritten);
  if (pairs <= 0)
    return true;
  const auto rowBytes = std::size_t(m_outRow);
  std::unique_ptr<unsigned char[]> spare(new (std::nothrow) unsigned char[rowBytes]);
  if (!spare) {
    Error().SetOutOfMemory();
    return false;
  }
  auto* pixels = m_pixels.As<unsigned char>();
  for (std::int64_t k = 0; k < pairs; ++k) {
    unsigned char* top = pixels + std::size_t(k) * rowBytes;
    unsigned char* bottom = pixels + std::size_t(m_height - 1 - k) * rowBytes;
    std::memcpy(spare.get(), top, rowBytes);
    std::memcpy(top, bottom, rowBytes);
    std::memcpy(bottom, spare.get(), rowBytes);
  }
  return true;
}

bool BmpDecoder::ReadRunLength()
{
  const bool fourBit = m_info.compression == std::uint32_t(Compression::Rle4);
  std::int64_t imageSize = m_info.imageSize;
  const int size = m_archive.GetSize();
  if (size > 0)
    imageSize = std::clamp<std::int64_t>(std::int64_t(size) - m_archive.Tell(), 0, imageSize);
  imageSize = std::min<std::int64_t>(imageSize, INT32_MAX);

  // Read piece by piece into a block that grows with what arrives, so that a stated size from a
  // source of unknown length cannot allocate more than the bytes that are really there.
  std::unique_ptr<unsigned char[]> data;
  std::int64_t capacity = 0;
  std::int64_t have = 0;
  while (have < imageSize) {
    const std::int64_t piece = std::min<std::int64_t>(imageSize - have, kReadPieceBytes);
    if (have + piece > capacity) {
      const std::int64_t grown = std::min<std::int64_t>(std::max(capacity * 2, have + piece), imageSize);
      std::unique_ptr<unsigned char[]> bigger(new (std::nothrow) unsigned char[std::size_t(grown)]);
      if (!bigger) {
        Error().SetOutOfMemory();
        return false;
      }
      if (have > 0)
        std::memcpy(bigger.get(), data.get(), std::size_t(have));
      data = std::move(bigger);
      capacity = grown;
    }
    const int got = m_archive.ReadRaw(data.get() + have, int(piece), int(piece));
    if (got > 0)
      have += got;
    if (Failed())
      return false;
    if (got < piece)
      break;
  }
  std::memset(m_pixels.Data(), 0, std::size_t(m_outRow * m_height));
  const std::int64_t rows = DecodeRle(data.get(), std::size_t(have), fourBit);
  data.reset();
  // Rows were decoded in stored order: a bottom-up picture is turned upright.
  return m_info.topDown || FlipRows(rows);
}

bool BmpDecoder::Decode(LHMemPtr& result, const char* name)
{
  if (!ReadHeaders())
    return false;

  // Output format: indexed up to 8 bits, 32-bit above 16 bits with true colour, else 16-bit.
  int outBytes = 2;
  if (m_info.bits <= 8) {
    m_flags = LRasterImage::kFlagIndexed;
    outBytes = 1;
  } else if (m_info.bits > 16 && m_trueColour) {
    m_flags = LRasterImage::kFlagBits32;
    if (m_alpha && m_info.bits >= 32)
      m_flags |= LRasterImage::kFlagAlpha;
    outBytes = 4;
  } else {
    m_flags = LRasterImage::kFlagBits16;
  }
  m_outRow = (std::int64_t(m_width) * outBytes + 3) & ~std::int64_t(3);

  if (!ReadColourTable() || !ReadMasks())
    return false;

  m_inRow = StoredRowBytes(m_width, m_info.bits);
  if (m_inRow < 0) {
    Error().SetError(XAString<char>::Format("%d bit/pixel not supported!", m_info.bits));
    return false;
  }
  const std::int64_t outBytesTotal = m_outRow * m_height;
  if (outBytesTotal > LRasterImage::kMaxPixelBytes) {
    Error().SetError(XAString<char>::Format("Image size %d x %d not supported!", m_width, m_height));
    return false;
  }

  const std::int64_t dataStart = m_start + std::int64_t(m_dataOffset);
  const std::int64_t gap = dataStart - m_archive.Tell();
  if (gap > 0) {
    const int skip = int(std::min<std::int64_t>(gap, INT32_MAX));
    m_archive.SkipRaw(skip, skip);
    if (Failed())
      return false;
  }

  const std::uint32_t compression = m_info.compression;
  const bool runLength =
    compression == std::uint32_t(Compression::Rle8) || compression == std::uint32_t(Compression::Rle4);
  if (!runLength && compression != std::uint32_t(Compression::None) &&
      compression != std::uint32_t(Compression::BitFields)) {
    Error().SetError("Unknown/unsupported format (biCompression)!");
    return false;
  }
  const bool fourBit = compression == std::uint32_t(Compression::Rle4);
  if (runLength && ((fourBit && m_info.bits != 4) || (!fourBit && m_info.bits != 8))) {
    Error().SetError("Unsupported format (BI_RLE4/8)!");
    return false;
  }

  if (!runLength) {
    const int size = m_archive.GetSize();
    if (size > 0 && m_inRow * m_height > std::int64_t(size) - m_archive.Tell()) {
      ReadShortData();
      return false;
    }
  }
  if (!m_pixels.AllocBytes(std::int32_t(outBytesTotal), 0)) {
    Error().SetOutOfMemory();
    return false;
  }
  if (!runLength) {
    // Row padding is never written by the conversion.
    const std::size_t used = std::size_t(m_width) * std::size_t(outBytes);
    const std::size_t padding = std::size_t(m_outRow) - used;
    for (std::int32_t k = 0; padding > 0 && k < m_height; ++k)
      std::memset(m_pixels.As<unsigned char>() + std::size_t(k) * std::size_t(m_outRow) + used, 0, padding);
    if (!ReadUncompressed())
      return false;
  } else if (!ReadRunLength()) {
    return false;
  }

  LHMemString nameBlock(name);
  LHMemPtr image = LRasterImage::CreateFromHandles(nameBlock, m_width, m_height, std::int32_t(m_outRow / 2), m_flags,
                                                   m_paletteCount, m_palette.Handle(), m_pixels.Handle());
  if (image.IsNull()) {
    Error().SetOutOfMemory();
    return false;
  }
  if (Failed())
    return false;
  result = image;
  return true;
}

} // namespace

bool LRasterImage::ReadBmp(LHMemPtr& result, LArchiveBase& archive, const char* name, bool trueColour, bool alpha,
                           StatedSize* stated)
{
  result.Reset();
  BmpDecoder decoder(archive, trueColour, alpha);
  if (!decoder.Decode(result, name))
    result.Reset();
  if (stated) {
    stated->width = decoder.StatedWidth();
    stated->height = decoder.StatedHeight();
  }
  return !archive.IsError();
}
