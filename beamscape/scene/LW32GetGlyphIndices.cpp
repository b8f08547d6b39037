#include "beamscape/scene/LW32GetGlyphIndices.h"

#include <algorithm>
#include <cstring>

#include "platform/base/CodePage1252.h"
#include "platform/gdi/WinGdi.h"

namespace {

// Offsets in the 'cmap' table: the number of encoding records, the first record and its size.
constexpr DWORD kRecordCountOffset = 2;
constexpr DWORD kFirstRecordOffset = 4;
constexpr DWORD kRecordBytes = 8;
// The subtable's header: seven words (format, length, language, segCountX2, searchRange,
// entrySelector, rangeShift).
constexpr int kHeaderWords = 7;
constexpr DWORD kHeaderBytes = 2 * kHeaderWords;
constexpr int kLengthWord = 1;
constexpr int kSegCountX2Word = 3;
constexpr DWORD kMaxOffset = 0xFFFFFFFFu;

std::uint16_t Be16(const unsigned char* b) { return std::uint16_t((b[0] << 8) | b[1]); }
std::uint32_t Be32(const unsigned char* b) { return std::uint32_t(Be16(b)) << 16 | Be16(b + 2); }

bool ReadExact(const LW32GetGlyphIndices::TableReader& read, DWORD offset, void* buffer, DWORD length)
{
  return read(offset, buffer, length) == length;
}

} // namespace

LW32GetGlyphIndices::LW32GetGlyphIndices(HDC dc)
{
  if (dc)
    Load(dc);
}

LW32GetGlyphIndices::~LW32GetGlyphIndices() = default;

void LW32GetGlyphIndices::Empty()
{
  m_block.Clear();
  m_data = nullptr;
  m_words = 0;
  m_segmentCount = 0;
  m_startCodes = m_deltas = m_rangeOffsets = m_endCodes = nullptr;
}

bool LW32GetGlyphIndices::Load(HDC dc)
{
  if (!dc) {
    Empty();
    return false;
  }
  return Load([dc](DWORD offset, void* buffer, DWORD length) { return GetFontData(dc, kCmapTag, offset, buffer, length); });
}

bool LW32GetGlyphIndices::Load(const TableReader& read)
{
  Empty();
  if (!read)
    return false;
  unsigned char b[kRecordBytes];
  if (!ReadExact(read, kRecordCountOffset, b, 2))
    return false;
  const std::uint16_t records = Be16(b);

  // The last Windows record in Unicode (BMP) or symbol encoding.
  bool found = false;
  std::uint32_t offset = 0;
  for (std::uint32_t i = 0; i < records; ++i) {
    if (!ReadExact(read, kFirstRecordOffset + kRecordBytes * i, b, kRecordBytes))
      return false;
    const std::uint16_t platform = Be16(b);
    const std::uint16_t encoding = Be16(b + 2);
    if (platform == kPlatformWindows && (encoding == kEncodingUnicodeBmp || encoding == kEncodingSymbol)) {
      found = true;
      offset = Be32(b + 4);
    }
  }
  if (!found || offset > kMaxOffset - kHeaderBytes)
    return false;

  std::uint16_t header[kHeaderWords];
  for (int k = 0; k < kHeaderWords; ++k) {
    if (!ReadExact(read, offset + DWORD(2 * k), b, 2))
      return false;
    header[k] = Be16(b);
  }
  if (header[0] != kFormatSegmentMapping)
    return false;
  const std::uint32_t length = header[kLengthWord];
  const std::int32_t segments = header[kSegCountX2Word] / 2;
  // The four segment arrays and the pad must lie inside the subtable, or they would be read
  // (and swapped) past the block.
  if (length < 16u + 8u * std::uint32_t(segments) || offset > kMaxOffset - length)
    return false;

  const std::int32_t words = std::int32_t((length + 1) / 2);
  if (!m_block.AllocRaw(words))
    return false;
  std::uint16_t* data = m_block.Data();
  auto* bytes = reinterpret_cast<unsigned char*>(data);
  std::memset(bytes, 0, std::size_t(words) * 2);
  if (!ReadExact(read, offset + kHeaderBytes, bytes + kHeaderBytes, DWORD(length - kHeaderBytes))) {
    Empty();
    return false;
  }
  std::copy(header, header + kHeaderWords, data);

  const std::int32_t n = segments;
  const std::int32_t whole = std::int32_t(length / 2);
  // Every word from the end codes on to the end of the subtable, except the pad after the end
  // codes, from big-endian to host order.
  for (std::int32_t w = kHeaderWords; w < whole; ++w) {
    if (w == kHeaderWords + n)
      continue;
    const unsigned char hi = bytes[2 * w];
    const unsigned char lo = bytes[2 * w + 1];
    data[w] = std::uint16_t((hi << 8) | lo);
  }
  m_data = data;
  m_words = whole;
  m_segmentCount = n;
  m_endCodes = data + kHeaderWords;
  m_startCodes = data + kHeaderWords + 1 + n;
  m_deltas = data + kHeaderWords + 1 + 2 * n;
  m_rangeOffsets = data + kHeaderWords + 1 + 3 * n;
  return true;
}

std::uint16_t LW32GetGlyphIndices::GlyphIndex(std::uint16_t code) const
{
  if (!m_data)
    return 0;
  for (std::int32_t seg = 0; seg < m_segmentCount; ++seg) {
    if (m_endCodes[seg] < code)
      continue;
    if (code < m_startCodes[seg])
      return 0;
    if (m_rangeOffsets[seg] == 0)
      return std::uint16_t(code + m_deltas[seg]);
    // The entry idRangeOffset / 2 + (code - start) words after the segment's own range offset.
    const std::int64_t word = std::int64_t(m_rangeOffsets + seg - m_data) + m_rangeOffsets[seg] / 2 + (code - m_startCodes[seg]);
    if (word >= m_words)
      return 0;
    const std::uint16_t glyph = m_data[word];
    return glyph == 0 ? 0 : std::uint16_t(glyph + m_deltas[seg]);
  }
  return 0;
}

std::uint16_t LW32GetGlyphIndices::GlyphIndexOfAnsi(unsigned char byte) const
{
  if (byte == 0)
    return 0;
  // The letter the drawing layer draws for the byte (Š for 0x8A, – for 0x96), so that the overlay
  // keeps every letter of code page 1252 the font has; the five unassigned bytes map to control
  // characters, which no font draws.
  return GlyphIndex(std::uint16_t(cp1252_to_unicode(byte)));
}

bool LW32GetGlyphIndices::PresenceMap(bool* flags, std::int32_t last) const
{
  if (!m_data || !flags)
    return false;
  // Single-byte characters only: flags beyond 255 are left as they are.
  const std::int32_t end = std::min<std::int32_t>(last, 255);
  for (std::int32_t i = 0; i <= end; ++i)
    flags[i] = GlyphIndexOfAnsi(static_cast<unsigned char>(i)) != 0;
  return true;
}
