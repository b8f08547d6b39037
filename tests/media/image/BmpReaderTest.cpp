#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "media/image/LRasterImage.h"
#include "tests/media/image/ImageTestFiles.h"
#include "tests/system/modules/hmem/HMemPeakHeap.h"

using namespace imagetest;

namespace {

struct Decoded {
  bool ok { false };
  LHMemPtr image;
  std::string error;
  const LRasterImage* operator->() const { return image.As<const LRasterImage>(); }
};

Decoded Read(const Bytes& file, bool trueColour = true, bool alpha = false, const char* name = nullptr)
{
  Decoded d;
  ByteArchive archive(file);
  d.ok = LRasterImage::ReadBmp(d.image, archive, name, trueColour, alpha);
  d.error = archive.GetErrorText().CStr();
  return d;
}

// A colour table of 4-byte entries blue, green, red, 0 from 0xRRGGBB values.
Bytes Table4(std::initializer_list<std::uint32_t> colours)
{
  Bytes table;
  for (std::uint32_t c : colours) {
    table.push_back(std::uint8_t(c));
    table.push_back(std::uint8_t(c >> 8));
    table.push_back(std::uint8_t(c >> 16));
    table.push_back(0);
  }
  return table;
}

// Palette entry i of an image as 0xRRGGBB.
std::uint32_t Entry(const Decoded& d, int i)
{
  LHMemPtr palette = d->LockPalette();
  const std::uint8_t* e = palette.As<const std::uint8_t>() + 4 * i;
  return (std::uint32_t(e[1]) << 16) | (std::uint32_t(e[2]) << 8) | e[3];
}

} // namespace

TEST(BmpReader, IndexedFilesKeepTheirColourTable)
{
  // 1 bit, colours used 0: two entries; pixels most significant bit first.
  BmpSpec one;
  one.width = 10;
  one.height = 1;
  one.bits = 1;
  one.colourTable = Table4({ 0x000000, 0xFFFFFF });
  one.pixels = { 0xA5, 0x80, 0, 0 };
  Decoded d = Read(MakeBmp(one), true, false, "one.bmp");
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d->Flags(), LRasterImage::kFlagIndexed | LRasterImage::kFlagSmallIndexed);
  EXPECT_EQ(d->PaletteCount(), 2);
  EXPECT_EQ(Entry(d, 1), 0xFFFFFFu);
  EXPECT_EQ(d->GetName(), "one.bmp");
  const int expected[] = { 1, 0, 1, 0, 0, 1, 0, 1, 1, 0 };
  for (int x = 0; x < 10; ++x)
    EXPECT_EQ(PixelByte(d.operator->(), x, 0, 0), expected[x]) << x;

  // 4 bits: high nibble first.
  BmpSpec four;
  four.width = 3;
  four.bits = 4;
  four.coloursUsed = 16;
  four.pixels = { 0x12, 0x30, 0, 0 };
  d = Read(MakeBmp(four));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(PixelByte(d.operator->(), 0, 0, 0), 1);
  EXPECT_EQ(PixelByte(d.operator->(), 1, 0, 0), 2);
  EXPECT_EQ(PixelByte(d.operator->(), 2, 0, 0), 3);

  // 8 bits: colours used limits the table to 2^8, or to its own count; indices stay as stored.
  struct Case {
    std::uint32_t used;
    int entries;
  } cases[] = { { 300, 256 }, { 16, 16 }, { 0, 256 }, { 0xFFFFFFFF, 256 } };
  for (const Case& c : cases) {
    BmpSpec eight;
    eight.width = 2;
    eight.bits = 8;
    eight.coloursUsed = c.used;
    eight.colourTable = Bytes(std::size_t(std::min<std::uint32_t>(c.used ? c.used : 256, 256)) * 4, 7);
    eight.pixels = { 200, 3, 0, 0 };
    d = Read(MakeBmp(eight));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d->PaletteCount(), c.entries) << c.used;
    EXPECT_EQ(PixelByte(d.operator->(), 0, 0, 0), 200);
  }
}

TEST(BmpReader, RowOrderFollowsTheSignOfTheHeight)
{
  BmpSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.bits = 24;
  // Stored rows of 6 bytes plus 2 padding bytes: first row blue, green; second red, white.
  spec.pixels = { 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0 };
  Decoded up = Read(MakeBmp(spec));
  ASSERT_TRUE(up.ok) << up.error;
  EXPECT_EQ(up->Flags(), LRasterImage::kFlagBits32);
  EXPECT_EQ(Pixel32(up.operator->(), 0, 0), 0x00FF0000u); // row 0 is the last stored row
  EXPECT_EQ(Pixel32(up.operator->(), 1, 0), 0x00FFFFFFu);
  EXPECT_EQ(Pixel32(up.operator->(), 0, 1), 0x000000FFu);

  spec.height = -2;
  Decoded down = Read(MakeBmp(spec));
  ASSERT_TRUE(down.ok) << down.error;
  EXPECT_EQ(down->Height(), 2);
  EXPECT_EQ(Pixel32(down.operator->(), 0, 0), 0x000000FFu);
  EXPECT_EQ(Pixel32(down.operator->(), 1, 0), 0x0000FF00u);
}

TEST(BmpReader, DeepPixelsConvertToTheAskedFormat)
{
  // 16 bits with bit fields: a red mask with bit 15 means 5-6-5.
  BmpSpec sixteen;
  sixteen.width = 2;
  sixteen.bits = 16;
  sixteen.compression = 3;
  sixteen.colourTable = { 0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0 };
  sixteen.pixels = { 0xFF, 0xFF, 0x1F, 0x00 };
  Decoded d = Read(MakeBmp(sixteen));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d->Flags(), LRasterImage::kFlagBits16);
  EXPECT_EQ(d->PaletteCount(), 0);
  EXPECT_EQ(d->GetPaletteHandle(), kHMemNoBlock);
  EXPECT_EQ(PixelWord(d.operator->(), 0, 0), 0x7FFF);
  EXPECT_EQ(PixelWord(d.operator->(), 1, 0), 0x001F);
  sixteen.colourTable = { 0x00, 0x7C, 0, 0, 0xE0, 0x03, 0, 0, 0x1F, 0, 0, 0 }; // 5-5-5 masks
  d = Read(MakeBmp(sixteen));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(PixelWord(d.operator->(), 0, 0), 0xFFFF);

  // 32 bits: the fourth byte is kept only as alpha.
  BmpSpec thirtyTwo;
  thirtyTwo.width = 1;
  thirtyTwo.bits = 32;
  thirtyTwo.pixels = { 1, 2, 3, 4 };
  d = Read(MakeBmp(thirtyTwo), true, true);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d->Flags(), 0x104);
  EXPECT_EQ(Pixel32(d.operator->(), 0, 0), 0x04030201u);
  d = Read(MakeBmp(thirtyTwo), true, false);
  EXPECT_EQ(d->Flags(), LRasterImage::kFlagBits32);
  EXPECT_EQ(Pixel32(d.operator->(), 0, 0), 0x00030201u);
  d = Read(MakeBmp(thirtyTwo), false, true);
  EXPECT_EQ(d->Flags(), LRasterImage::kFlagBits16);

  // 24 bits without true colour: 16-bit words.
  BmpSpec twentyFour;
  twentyFour.width = 2;
  twentyFour.bits = 24;
  twentyFour.pixels = { 0xFF, 0, 0, 0, 0, 0xFF, 0, 0 };
  d = Read(MakeBmp(twentyFour), false);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d->Flags(), LRasterImage::kFlagBits16);
  EXPECT_EQ(PixelWord(d.operator->(), 0, 0), 0x001F);
  EXPECT_EQ(PixelWord(d.operator->(), 1, 0), 0x7C00);
}

TEST(BmpReader, RunLengthDataIsDecodedAndTurnedUpright)
{
  BmpSpec rle8;
  rle8.width = 3;
  rle8.height = 2;
  rle8.bits = 8;
  rle8.compression = 1;
  rle8.coloursUsed = 8;
  rle8.colourTable = Bytes(8 * 4, 0);
  rle8.pixels = { 3, 5, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1 };
  rle8.imageSize = std::uint32_t(rle8.pixels.size());
  Decoded d = Read(MakeBmp(rle8));
  ASSERT_TRUE(d.ok) << d.error;
  // Stored first is the bottom row.
  EXPECT_EQ(PixelByte(d.operator->(), 0, 1, 0), 5);
  EXPECT_EQ(PixelByte(d.operator->(), 2, 1, 0), 5);
  EXPECT_EQ(PixelByte(d.operator->(), 0, 0, 0), 1);
  EXPECT_EQ(PixelByte(d.operator->(), 2, 0, 0), 3);
  rle8.height = -2;
  d = Read(MakeBmp(rle8));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(PixelByte(d.operator->(), 0, 0, 0), 5);

  // 4 bits: an encoded run alternates nibbles; absolute runs of 3 and 5 pixels take 2 and 3 data
  // bytes, the second with one padding byte; then an end of line and a delta of one column.
  BmpSpec rle4;
  rle4.width = 8;
  rle4.height = -3;
  rle4.bits = 4;
  rle4.compression = 2;
  rle4.colourTable = Bytes(16 * 4, 0);
  rle4.pixels = { 5, 0x9A, 0, 0, 0, 3, 0x12, 0x30, 0, 5, 0x45, 0x67, 0x80, 0, 0, 0, 0, 2, 1, 0, 1, 0xCC, 0, 1 };
  rle4.imageSize = std::uint32_t(rle4.pixels.size());
  d = Read(MakeBmp(rle4));
  ASSERT_TRUE(d.ok) << d.error;
  const int row0[] = { 9, 10, 9, 10, 9, 0, 0, 0 };
  const int row1[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(PixelByte(d.operator->(), x, 0, 0), row0[x]) << x;
    EXPECT_EQ(PixelByte(d.operator->(), x, 1, 0), row1[x]) << x;
  }
  EXPECT_EQ(PixelByte(d.operator->(), 0, 2, 0), 0);
  EXPECT_EQ(PixelByte(d.operator->(), 1, 2, 0), 12);
}

TEST(BmpReader, HeaderVariantsChooseTheColourEntrySize)
{
  struct Case {
    std::uint32_t headerSize;
    Bytes table;
  } cases[] = {
    { 12, { 0x30, 0x20, 0x10, 0x33, 0x22, 0x11 } },
    { 64, { 0x30, 0x20, 0x10, 0x33, 0x22, 0x11 } },
    { 108, { 0x30, 0x20, 0x10, 0, 0x33, 0x22, 0x11, 0 } },
    { 40, { 0x30, 0x20, 0x10, 0, 0x33, 0x22, 0x11, 0 } },
  };
  for (const Case& c : cases) {
    BmpSpec spec;
    spec.headerSize = c.headerSize;
    spec.width = 2;
    spec.bits = 1;
    spec.colourTable = c.table;
    spec.pixels = { 0x40, 0, 0, 0 };
    Decoded d = Read(MakeBmp(spec));
    ASSERT_TRUE(d.ok) << c.headerSize << ": " << d.error;
    EXPECT_EQ(Entry(d, 0), 0x102030u) << c.headerSize;
    EXPECT_EQ(Entry(d, 1), 0x112233u) << c.headerSize;
    EXPECT_EQ(PixelByte(d.operator->(), 1, 0, 0), 1);
  }
}

TEST(BmpReader, OffsetsCountFromTheStartOfTheFile)
{
  // A pixel data offset inside the header: no colour table, pixels right after the header.
  BmpSpec inside;
  inside.width = 1;
  inside.bits = 8;
  inside.coloursUsed = 2;
  inside.dataOffset = 20;
  inside.pixels = { 1, 0, 0, 0 };
  Decoded d = Read(MakeBmp(inside));
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(d->PaletteCount(), 2);
  EXPECT_EQ(Entry(d, 1), 0u);
  EXPECT_EQ(PixelByte(d.operator->(), 0, 0, 0), 1);

  // A gap before the pixels, and the file stored behind other bytes of the archive.
  BmpSpec gap;
  gap.width = 1;
  gap.bits = 24;
  gap.dataOffset = 14 + 40 + 6;
  gap.pixels = { 9, 9, 9, 9, 9, 9, 0x10, 0x20, 0x30, 0 };
  Bytes archiveBytes = { 'x', 'y', 'z' };
  const Bytes file = MakeBmp(gap);
  archiveBytes.insert(archiveBytes.end(), file.begin(), file.end());
  ByteArchive archive(archiveBytes);
  archive.SkipRaw(3, 3);
  LHMemPtr image;
  ASSERT_TRUE(LRasterImage::ReadBmp(image, archive, nullptr, true, false)) << archive.GetErrorText().CStr();
  EXPECT_EQ(Pixel32(image.As<LRasterImage>(), 0, 0), 0x00302010u);
}

TEST(BmpReader, RunLengthCodesNeverWriteOutsideTheImage)
{
  // Runs longer than the room left, deltas past the end, absolute runs beyond the data and a
  // stated size far above the data: decoding stops, what was written stays.
  const Bytes codes[] = {
    { 255, 7, 255, 7, 255, 7 },
    { 0, 2, 255, 255, 4, 7 },
    { 2, 7, 0, 200, 1, 2 },
    { 0, 0, 0, 0, 0, 0, 0, 0, 3, 7 },
    { 1, 7, 0 },
  };
  for (const Bytes& data : codes) {
    BmpSpec spec;
    spec.width = 4;
    spec.height = 2;
    spec.bits = 8;
    spec.compression = 1;
    spec.imageSize = 0xFFFFFFFF;
    spec.pixels = data;
    Decoded d = Read(MakeBmp(spec));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d->Width(), 4);
  }
  // The same from a source that does not know its size: the stated size is read piece by piece
  // and the shortage recorded, without allocating the stated 4 GiB.
  BmpSpec spec;
  spec.width = 4;
  spec.height = 2;
  spec.bits = 8;
  spec.compression = 1;
  spec.imageSize = 0xFFFFFFF0;
  spec.pixels = { 4, 1, 0, 1 };
  UnsizedArchive archive(MakeBmp(spec));
  LHMemPtr image;
  EXPECT_FALSE(LRasterImage::ReadBmp(image, archive, nullptr, true, false));
  EXPECT_TRUE(image.IsNull());
  spec.imageSize = 4;
  UnsizedArchive exact(MakeBmp(spec));
  ASSERT_TRUE(LRasterImage::ReadBmp(image, exact, nullptr, true, false)) << exact.GetErrorText().CStr();
  EXPECT_EQ(PixelByte(image.As<LRasterImage>(), 3, 1, 0), 1);
}

TEST(BmpReader, MalformedFilesAreRefusedWithAReason)
{
  auto base = [] {
    BmpSpec s;
    s.width = 2;
    s.height = 2;
    s.bits = 8;
    s.coloursUsed = 2;
    s.colourTable = Bytes(8, 0);
    s.pixels = Bytes(8, 1);
    return s;
  };
  auto with = [&](auto change) {
    BmpSpec s = base();
    change(s);
    return MakeBmp(s);
  };
  const Bytes good = MakeBmp(base());
  struct Case {
    const char* what;
    Bytes file;
    const char* error; // a part of the text recorded
  } cases[] = {
    { "empty", {}, "End of file" },
    { "truncated file header", Bytes(good.begin(), good.begin() + 9), "End of file" },
    { "truncated info header", Bytes(good.begin(), good.begin() + 30), "End of file" },
    { "truncated pixels", Bytes(good.begin(), good.end() - 3), "End of file" },
    { "not BM", with([](BmpSpec& s) { s.type = "PK"; }), "Not a valid BMP/DIB file!" },
    { "depth 7", with([](BmpSpec& s) { s.bits = 7; }), "7 bit/pixel not supported!" },
    { "depth 48", with([](BmpSpec& s) { s.bits = 48; }), "48 bit/pixel not supported!" },
    { "core depth 3", with([](BmpSpec& s) { s.headerSize = 12; s.bits = 3; }), "3 bit/pixel not supported!" },
    { "compression 5", with([](BmpSpec& s) { s.compression = 5; }), "Unknown/unsupported format (biCompression)!" },
    { "RLE8 on 4 bits", with([](BmpSpec& s) { s.compression = 1; s.bits = 4; }), "Unsupported format (BI_RLE4/8)!" },
    { "RLE4 on 8 bits", with([](BmpSpec& s) { s.compression = 2; }), "Unsupported format (BI_RLE4/8)!" },
    { "zero width", with([](BmpSpec& s) { s.width = 0; }), "Image size 0 x 2 not supported!" },
    { "zero height", with([](BmpSpec& s) { s.height = 0; }), "Image size 2 x 0 not supported!" },
    { "negative width", with([](BmpSpec& s) { s.width = -5; }), "Image size -5 x 2 not supported!" },
    { "most negative height", with([](BmpSpec& s) { s.height = INT32_MIN; }), "not supported!" },
    { "huge dimensions", with([](BmpSpec& s) { s.width = 100000; s.height = 100000; }),
      "The picture is too large: 100,000 x 100,000 pixels, at most 32,767 are allowed on a side!" },
    { "over the pixel limit", with([](BmpSpec& s) { s.width = s.height = 32767; s.bits = 32; }),
      "The picture is too large: 32,767 x 32,767 pixels" },
    { "stated rows missing", with([](BmpSpec& s) { s.width = 16000; s.height = 16000; }), "End of file" },
    { "offset far away", with([](BmpSpec& s) { s.dataOffset = 0xFFFFFFF0; }), "End of file" },
    { "header size huge", with([](BmpSpec& s) { s.headerSize = 0xFFFFFF00u; }), "End of file" },
  };
  for (const Case& c : cases) {
    Decoded d = Read(c.file);
    EXPECT_FALSE(d.ok) << c.what;
    EXPECT_TRUE(d.image.IsNull()) << c.what;
    EXPECT_NE(d.error.find(c.error), std::string::npos) << c.what << ": " << d.error;
  }
}

TEST(BmpReader, SixteenAndThirtyTwoBitPixelsFollowTheFileMasks)
{
  // Four pixels per file, stored as two rows of two; the expected output words (16-bit images) or
  // 0xAARRGGBB values (32-bit images) are worked out by hand.
  struct Case {
    const char* what;
    std::uint32_t headerSize;
    std::uint16_t bits;
    std::uint32_t compression;
    std::vector<std::uint32_t> headerMasks; // inside the header
    std::vector<std::uint32_t> tableMasks;  // after a 40-byte header
    bool alpha;                             // read with the alpha flag
    bool trueColour;
    std::uint32_t stored[4];
    std::uint32_t expected[4];
  } cases[] = {
    { "5-6-5 in a 124-byte header", 124, 16, 3, { 0xF800, 0x07E0, 0x001F, 0 }, {}, false, true,
      { 0xF800, 0x07E0, 0x001F, 0x8410 }, { 0x7C00, 0x03E0, 0x001F, 0x4210 } },
    { "5-6-5 after a 40-byte header", 40, 16, 3, {}, { 0xF800, 0x07E0, 0x001F }, false, true,
      { 0xF800, 0x07E0, 0xFFFF, 0x8410 }, { 0x7C00, 0x03E0, 0x7FFF, 0x4210 } },
    { "4-4-4 after a 40-byte header", 40, 16, 3, {}, { 0x0F00, 0x00F0, 0x000F }, false, true,
      { 0x0F00, 0x0080, 0x000F, 0x0123 }, { 0x7C00, 0x0220, 0x001F, 0x0886 } },
    { "ARGB 4-4-4-4 in a 108-byte header", 108, 16, 3, { 0x0F00, 0x00F0, 0x000F, 0xF000 }, {}, false, true,
      { 0xFF00, 0x00F0, 0x500F, 0xF123 }, { 0x7C00, 0x03E0, 0x001F, 0x0886 } },
    { "5-5-5 masks keep every bit", 124, 16, 3, { 0x7C00, 0x03E0, 0x001F, 0 }, {}, false, true,
      { 0x7FFF, 0x8001, 0x0000, 0x1234 }, { 0x7FFF, 0x8001, 0x0000, 0x1234 } },
    { "masks of a header without bit fields are not used", 124, 16, 0, { 0xF800, 0x07E0, 0x001F, 0 }, {}, false,
      true, { 0xF800, 0x07E0, 0x001F, 0x8410 }, { 0xF800, 0x07E0, 0x001F, 0x8410 } },
    { "RGBA bytes in a 124-byte header, with alpha", 124, 32, 3,
      { 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000 }, {}, true, true,
      { 0x44332211, 0x000000FF, 0xFF00FF00, 0x80FF0000 }, { 0x44112233, 0x00FF0000, 0xFF00FF00, 0x800000FF } },
    { "RGBA bytes without alpha", 124, 32, 3, { 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000 }, {}, false, true,
      { 0x44332211, 0x000000FF, 0xFF00FF00, 0x80FF0000 }, { 0x00112233, 0x00FF0000, 0x0000FF00, 0x000000FF } },
    { "10-10-10 after a 40-byte header, opaque with alpha", 40, 32, 3, {}, { 0x3FF00000, 0x000FFC00, 0x000003FF },
      true, true, { 0x3FF00000, 0x00080200, 0x000003FF, 0xC0000000 },
      { 0xFFFF0000, 0xFF008080, 0xFF0000FF, 0xFF000000 } },
    { "default masks keep the fourth byte", 40, 32, 3, {}, { 0x00FF0000, 0x0000FF00, 0x000000FF }, true, true,
      { 0x12345678, 0x00000001, 0xFF000000, 0x80808080 }, { 0x12345678, 0x00000001, 0xFF000000, 0x80808080 } },
    { "RGBA bytes to 16-bit words", 56, 32, 3, { 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000 }, {}, false, false,
      { 0x44332211, 0x000000FF, 0x0000FF00, 0x00FF0000 }, { 0x0886, 0x7C00, 0x03E0, 0x001F } },
  };
  for (const Case& c : cases) {
    for (bool topDown : { false, true }) {
      BmpSpec spec;
      spec.headerSize = c.headerSize;
      spec.width = 2;
      spec.height = topDown ? -2 : 2;
      spec.bits = c.bits;
      spec.compression = c.compression;
      spec.headerMasks = c.headerMasks;
      for (std::uint32_t mask : c.tableMasks)
        PutLe(spec.colourTable, mask, 4);
      for (std::uint32_t pixel : c.stored)
        PutLe(spec.pixels, pixel, c.bits / 8);
      Decoded d = Read(MakeBmp(spec), c.trueColour, c.alpha);
      ASSERT_TRUE(d.ok) << c.what << ": " << d.error;
      const bool wide = c.bits == 32 && c.trueColour;
      EXPECT_EQ(d->Flags(), !wide ? LRasterImage::kFlagBits16
                                  : c.alpha ? LRasterImage::kFlagsBits32Alpha : LRasterImage::kFlagBits32);
      for (int i = 0; i < 4; ++i) {
        // Stored row 0 is the top row only in a top-down file.
        const int x = i % 2;
        const int y = topDown ? i / 2 : 1 - i / 2;
        const std::uint32_t got = wide ? Pixel32(d.operator->(), x, y) : std::uint32_t(PixelWord(d.operator->(), x, y));
        EXPECT_EQ(got, c.expected[i]) << c.what << (topDown ? ", top-down" : ", bottom-up") << ", pixel " << i;
      }
    }
  }
}

TEST(BmpReader, LargeRunLengthPictureIsTurnedUprightWithoutASecondCopy)
{
  // A few hundred bytes of codes that claim 12000 x 8000 pixels (96 MB of output): a run on the
  // first stored row, deltas 255 rows up at a time, and a run on the last stored row.
  const std::int32_t width = 12000;
  const std::int32_t height = 8000;
  BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bits = 8;
  spec.compression = 1;
  spec.coloursUsed = 16;
  spec.colourTable = Bytes(16 * 4, 0);
  spec.pixels = { 5, 9 };
  int row = 0;
  for (; height - 1 - row > 255; row += 255)
    spec.pixels.insert(spec.pixels.end(), { 0, 2, 0, 255 });
  spec.pixels.insert(spec.pixels.end(), { 0, 0 }); // end of line: column 0 of the next row
  ++row;
  spec.pixels.insert(spec.pixels.end(), { 0, 2, 0, std::uint8_t(height - 1 - row) });
  spec.pixels.insert(spec.pixels.end(), { 3, 4, 0, 1 });
  spec.imageSize = std::uint32_t(spec.pixels.size());
  const Bytes file = MakeBmp(spec);
  ASSERT_LT(file.size(), 1000u);

  std::size_t peak = 0;
  Decoded d;
  {
    HMemPeakHeap heap;
    d = Read(file);
    peak = heap.Peak();
  }
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d->Width(), width);
  ASSERT_EQ(d->Height(), height);
  const std::size_t pixelBytes = std::size_t(width) * std::size_t(height);
  EXPECT_LT(peak, pixelBytes + pixelBytes / 100) << "a second picture-sized block was taken";
  // The last stored row is the top one, the first stored row the bottom one.
  EXPECT_EQ(PixelByte(d.operator->(), 0, 0, 0), 4);
  EXPECT_EQ(PixelByte(d.operator->(), 2, 0, 0), 4);
  EXPECT_EQ(PixelByte(d.operator->(), 3, 0, 0), 0);
  EXPECT_EQ(PixelByte(d.operator->(), 0, height - 1, 0), 9);
  EXPECT_EQ(PixelByte(d.operator->(), 4, height - 1, 0), 9);
  EXPECT_EQ(PixelByte(d.operator->(), 5, height - 1, 0), 0);
  EXPECT_EQ(PixelByte(d.operator->(), width - 1, height / 2, 0), 0);
}

TEST(BmpReader, APictureOverThePixelLimitIsRefusedFromItsHeaderBeforeItsPixelsAreAllocated)
{
  // A few dozen bytes claiming 30000 x 20000 pixels of run-length data at 8 bits: 600 MB as the
  // file's own indexed picture, within what one block may take, but 600 million pixels.
  BmpSpec spec;
  spec.width = 30000;
  spec.bits = 8;
  spec.compression = 1;
  spec.pixels = { 3, 1, 0, 1 };
  spec.imageSize = std::uint32_t(spec.pixels.size());
  for (std::int32_t height : { 20000, -20000 }) {
    spec.height = height;
    ByteArchive archive(MakeBmp(spec));
    LHMemPtr image;
    LRasterImage::StatedSize stated;
    HMemPeakHeap heap;
    EXPECT_FALSE(LRasterImage::ReadBmp(image, archive, nullptr, true, false, &stated)) << height;
    EXPECT_TRUE(image.IsNull());
    EXPECT_STREQ(archive.GetErrorText().CStr(), "The picture is too large: 30,000 x 20,000 pixels, at most "
                                                "268,435,456 (16,384 x 16,384) are allowed!");
    EXPECT_EQ(stated.width, 30000);
    EXPECT_EQ(stated.height, 20000);
    // Nothing near the picture's size was taken.
    EXPECT_LT(heap.Peak(), 64u * 1024u) << height;
  }
}
