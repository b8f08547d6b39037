#pragma once
// LW32GetGlyphIndices: which characters a TrueType font really has. Reads the font's
// character-to-glyph table ('cmap'), keeps its Windows subtable (platform 3, encoding 1
// Unicode or 0 symbol) of format 4, and maps 16-bit codes to glyph indices; glyph 0 means the
// font lacks the character. Its main use is the presence map of the 256 single-byte characters
// that decides which characters go into the overlay's font texture.
//
// The loaded block is the subtable as stored, with every 16-bit word in host order except the
// reserved pad: format, length, language, segCountX2, searchRange, entrySelector, rangeShift,
// endCount[n], pad, startCount[n], idDelta[n], idRangeOffset[n], glyphIdArray up to length
// bytes. Lookups never read outside the block: an idRangeOffset that points past it maps the
// code to 0.
//
// UI thread (it reads through the device context of the thread that draws).

#include <cstdint>
#include <functional>

#include "platform/gdi/WinGdi.h"
#include "system/defines/amem/AMem.h"

class LW32GetGlyphIndices {
public:
  // Reads length bytes at a byte offset of the 'cmap' table into buffer; returns the bytes read
  // (any other count than length fails the load). GetFontData of a device context, or crafted
  // bytes in tests.
  using TableReader = std::function<DWORD(DWORD offset, void* buffer, DWORD length)>;

  // The tag of the 'cmap' table as GetFontData takes it (first character in the low byte).
  static constexpr DWORD kCmapTag = DWORD('c') | DWORD('m') << 8 | DWORD('a') << 16 | DWORD('p') << 24;
  static constexpr std::uint16_t kPlatformWindows = 3;
  static constexpr std::uint16_t kEncodingSymbol = 0;
  static constexpr std::uint16_t kEncodingUnicodeBmp = 1;
  static constexpr std::uint16_t kFormatSegmentMapping = 4;

  // Empty; with a device context it loads the map of the font selected into it.
  explicit LW32GetGlyphIndices(HDC dc = nullptr);
  virtual ~LW32GetGlyphIndices();
  LW32GetGlyphIndices(const LW32GetGlyphIndices&) = delete;
  LW32GetGlyphIndices& operator=(const LW32GetGlyphIndices&) = delete;

  // False leaves the object empty: no 'cmap' table, no Windows Unicode or symbol record, a
  // subtable of another format, a short read, or a subtable too short for its segments.
  bool Load(HDC dc);
  bool Load(const TableReader& read);

  bool IsLoaded() const { return m_data != nullptr; }
  std::int32_t SegmentCount() const { return m_segmentCount; }
  // The glyph of a 16-bit code; 0 when the code is not mapped or nothing is loaded.
  std::uint16_t GlyphIndex(std::uint16_t code) const;
  // The glyph of a single-byte Windows character: the code page 1252 letter it stands for (0x80 is
  // U+20AC, 0x8A U+0160); byte 0 gives 0.
  std::uint16_t GlyphIndexOfAnsi(unsigned char byte) const;
  // flags[i] = the font has character i, for i = 0 ... last. False (flags untouched) when
  // nothing is loaded; the caller then takes every character above 31 as present.
  bool PresenceMap(bool* flags, std::int32_t last) const;

private:
  void Empty();

  AMem<std::uint16_t> m_block;   // the subtable, (length + 1) / 2 words
  std::uint16_t* m_data { nullptr };
  std::int32_t m_words { 0 };    // whole words within the subtable's length
  std::int32_t m_segmentCount { 0 };
  std::uint16_t* m_startCodes { nullptr };
  std::uint16_t* m_deltas { nullptr };
  std::uint16_t* m_rangeOffsets { nullptr };
  std::uint16_t* m_endCodes { nullptr };
};
