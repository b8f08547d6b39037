// The glyph index map over crafted 'cmap' tables, and over a real font through the drawing layer.

#include "beamscape/scene/LW32GetGlyphIndices.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/WinGdi.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Put16(Bytes& b, unsigned v)
{
  b.push_back(static_cast<unsigned char>(v >> 8));
  b.push_back(static_cast<unsigned char>(v));
}
void Put32(Bytes& b, unsigned v)
{
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}
void Set16(Bytes& b, std::size_t at, unsigned v)
{
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}

struct Segment {
  unsigned start, end, delta, rangeOffset;
};

// A format 4 subtable; the final 0xFFFF segment is the caller's to give.
Bytes Format4(const std::vector<Segment>& segments, const std::vector<unsigned>& glyphs = {})
{
  const unsigned n = unsigned(segments.size());
  Bytes b;
  Put16(b, 4);
  Put16(b, 16 + 8 * n + 2 * unsigned(glyphs.size()));
  Put16(b, 0);
  Put16(b, 2 * n);
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, 0);
  for (const Segment& s : segments)
    Put16(b, s.end);
  Put16(b, 0); // reserved pad
  for (const Segment& s : segments)
    Put16(b, s.start);
  for (const Segment& s : segments)
    Put16(b, s.delta);
  for (const Segment& s : segments)
    Put16(b, s.rangeOffset);
  for (unsigned g : glyphs)
    Put16(b, g);
  return b;
}

struct Record {
  unsigned platform, encoding;
  Bytes subtable;
};

Bytes Cmap(const std::vector<Record>& records)
{
  Bytes b;
  Put16(b, 0);
  Put16(b, unsigned(records.size()));
  unsigned offset = 4 + 8 * unsigned(records.size());
  for (const Record& r : records) {
    Put16(b, r.platform);
    Put16(b, r.encoding);
    Put32(b, offset);
    offset += unsigned(r.subtable.size());
  }
  for (const Record& r : records)
    b.insert(b.end(), r.subtable.begin(), r.subtable.end());
  return b;
}

// Reads as GetFontData does: as many bytes as the table holds from the offset, GDI_ERROR past it.
LW32GetGlyphIndices::TableReader ReaderOf(const Bytes& table)
{
  return [&table](DWORD offset, void* buffer, DWORD length) -> DWORD {
    if (offset >= table.size())
      return GDI_ERROR;
    const DWORD n = std::min<DWORD>(length, DWORD(table.size() - offset));
    std::memcpy(buffer, table.data() + offset, n);
    return n;
  };
}

const Segment kEnd { 0xFFFF, 0xFFFF, 1, 0 }; // the usual final segment: 0xFFFF maps to glyph 0

TEST(LW32GetGlyphIndices, ChoosesTheLastWindowsUnicodeOrSymbolRecord)
{
  // A subtable of another format sits behind the records that must not be chosen.
  Bytes format12 = { 0x00, 0x0C, 0x00, 0x00 };
  format12.resize(28, 0);
  const struct {
    const char* what;
    std::vector<Record> records;
    unsigned glyphOfA;
  } cases[] = {
    { "(0,3) (1,0) (3,1)", { { 0, 3, format12 }, { 1, 0, format12 }, { 3, 1, Format4({ { 'A', 'Z', 100u - 'A', 0 }, kEnd }) } }, 100 },
    { "(3,1) (3,10)", { { 3, 1, Format4({ { 'A', 'Z', 7u - 'A', 0 }, kEnd }) }, { 3, 10, format12 } }, 7 },
    { "two (3,1): the last", { { 3, 1, Format4({ { 'A', 'A', 5u - 'A', 0 }, kEnd }) }, { 3, 1, Format4({ { 'A', 'A', 9u - 'A', 0 }, kEnd }) } }, 9 },
  };
  for (const auto& c : cases) {
    const Bytes table = Cmap(c.records);
    LW32GetGlyphIndices map;
    ASSERT_TRUE(map.Load(ReaderOf(table))) << c.what;
    EXPECT_EQ(map.GlyphIndex('A'), c.glyphOfA) << c.what;
    EXPECT_EQ(map.GlyphIndex('a'), 0) << c.what;
    EXPECT_EQ(map.GlyphIndex(0xFFFF), 0) << c.what; // (0xFFFF + 1) mod 65536
  }
}

TEST(LW32GetGlyphIndices, SegmentLookups)
{
  // Segment 0 maps through the glyph array: its range offset (4 words, 8 bytes) points from its own
  // entry to the array's first word; segment 1 points far outside the block.
  const Bytes table = Cmap({ { 3, 1,
                               Format4({ { 0x30, 0x33, 10, 8 }, { 0x40, 0x41, 0, 0xFFF0 }, { 0x20AC, 0x20AC, 0x10000 - 0x20AC + 77, 0 }, kEnd },
                                       { 0, 0, 5, 0, 6 }) } });
  LW32GetGlyphIndices map;
  ASSERT_TRUE(map.Load(ReaderOf(table)));
  EXPECT_EQ(map.SegmentCount(), 4);
  const struct {
    unsigned code, glyph;
  } cases[] = {
    { 0x2F, 0 },      // below the first segment's start
    { 0x30, 0 },      // glyph array entry 0 stays 0, delta or not
    { 0x32, 15 },     // entry 2 (5) + delta 10
    { 0x33, 0 },      // entry 3 is 0
    { 0x40, 0 },      // range offset outside the block
    { 0x41, 0 },
    { 0x42, 0 },      // between segments
    { 0x20AC, 77 },   // delta wraps modulo 65536
    { 0xFFFF, 0 },
  };
  for (const auto& c : cases)
    EXPECT_EQ(map.GlyphIndex(std::uint16_t(c.code)), c.glyph) << std::hex << c.code;

  bool flags[257];
  std::fill(std::begin(flags), std::end(flags), true);
  flags[256] = false;
  ASSERT_TRUE(map.PresenceMap(flags, 255));
  EXPECT_FALSE(flags[256]); // exactly 256 flags
  EXPECT_TRUE(flags[0x80]); // looked up as U+20AC
  EXPECT_TRUE(flags[0x32]);
  EXPECT_FALSE(flags[0x30]);
  EXPECT_FALSE(flags[0]);
  EXPECT_EQ(std::count(flags, flags + 256, true), 2);
  EXPECT_EQ(map.GlyphIndexOfAnsi(0x80), 77);
}

TEST(LW32GetGlyphIndices, SymbolFontMapsNoPlainLetters)
{
  const Bytes table = Cmap({ { 3, 0, Format4({ { 0xF020, 0xF0FF, 3, 0 }, kEnd }) } });
  LW32GetGlyphIndices map;
  ASSERT_TRUE(map.Load(ReaderOf(table)));
  EXPECT_EQ(map.GlyphIndex(0xF041), 0xF041 + 3);
  bool flags[256];
  ASSERT_TRUE(map.PresenceMap(flags, 255));
  EXPECT_EQ(std::count(flags, flags + 256, true), 0);
}

TEST(LW32GetGlyphIndices, UnusableTablesLeaveItEmpty)
{
  Bytes shortLength = Format4({ { 'A', 'Z', 1, 0 }, kEnd });
  Set16(shortLength, 2, 16 + 8 * 2 - 2); // the range offsets would end past the block
  Bytes format6 = Format4({ kEnd });
  Set16(format6, 0, 6);
  Bytes truncated = Cmap({ { 3, 1, Format4({ { 'A', 'Z', 1, 0 }, kEnd }, { 1, 2, 3 }) } });
  truncated.resize(truncated.size() - 1);
  Bytes badOffset = Cmap({ { 3, 1, Format4({ kEnd }) } });
  Set16(badOffset, 8, 0xFFFF); // subtable offset 0xFFFF000C
  Set16(badOffset, 10, 0xFFF8);
  const struct {
    const char* what;
    Bytes table;
  } cases[] = {
    { "no Windows record", Cmap({ { 1, 0, Format4({ kEnd }) }, { 0, 3, Format4({ kEnd }) } }) },
    { "length below the segments", Cmap({ { 3, 1, shortLength } }) },
    { "format 6", Cmap({ { 3, 1, format6 } }) },
    { "short read of the glyph array", truncated },
    { "offset near 4 GiB", badOffset },
    { "records past the table", Bytes({ 0, 0, 0, 9, 0, 3, 0, 1 }) },
    { "no table", Bytes() },
  };
  for (const auto& c : cases) {
    LW32GetGlyphIndices map;
    EXPECT_FALSE(map.Load(ReaderOf(c.table))) << c.what;
    EXPECT_FALSE(map.IsLoaded()) << c.what;
    EXPECT_EQ(map.GlyphIndex('A'), 0) << c.what;
    bool flags[256] = { true };
    EXPECT_FALSE(map.PresenceMap(flags, 255)) << c.what;
    EXPECT_TRUE(flags[0]) << c.what; // untouched
  }

  // A failed load also empties a loaded map.
  const Bytes good = Cmap({ { 3, 1, Format4({ { 'A', 'Z', 1, 0 }, kEnd }) } });
  LW32GetGlyphIndices map;
  ASSERT_TRUE(map.Load(ReaderOf(good)));
  EXPECT_FALSE(map.Load(ReaderOf(truncated)));
  EXPECT_EQ(map.GlyphIndex('A'), 0);
}

TEST(LW32GetGlyphIndices, InstalledSansFont)
{
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  HFONT font = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
  ASSERT_NE(font, nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  {
    LW32GetGlyphIndices map(dc);
    ASSERT_TRUE(map.IsLoaded());
    bool flags[256] = {};
    ASSERT_TRUE(map.PresenceMap(flags, 255));
    for (int c = 0x20; c < 0x7F; ++c)
      EXPECT_TRUE(flags[c]) << c;
    EXPECT_TRUE(flags[0x80]);  // the euro sign
    EXPECT_TRUE(flags[0xE9]);  // e acute
    // Letters of the code page above 0x80 are looked up by their own characters.
    for (int c : { 0x8A, 0x8C, 0x96, 0x9A, 0x9F })
      EXPECT_TRUE(flags[c]) << c;
    EXPECT_FALSE(flags[0x81]); // unassigned
    EXPECT_FALSE(flags[0]);
    EXPECT_NE(map.GlyphIndex('A'), map.GlyphIndex('B'));
    EXPECT_EQ(map.GlyphIndex(0xFFFF), 0);
  }
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);

  EXPECT_FALSE(LW32GetGlyphIndices(nullptr).IsLoaded());
}

} // namespace
