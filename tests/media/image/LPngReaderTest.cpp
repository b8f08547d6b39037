/*
 * Checks LPngReader against PNGs that libpng writes in memory. A PngSpec and raw rows go through
 * WritePng; Patch and ReplaceChunk can then alter a chunk while keeping its checksum right, so
 * that the reader meets the bad value and not just a bad checksum. ReadBytes returns the reader's
 * error, the picture and the archive's error together. PNG is lossless, so most pixels are
 * compared exactly, as 0xAARRGGBB values; only blending and gamma get a margin.
 */
#include <gtest/gtest.h>

#include <string>

#include "media/image/LPngReader.h"
#include "media/image/LRasterImage.h"
#include "system/modules/Crc32.h"
#include "tests/media/image/ImageTestFiles.h"

using namespace imagetest;

namespace {

// The defaults describe two RGB pixels of 8 bits. Optional chunks are left out unless asked for:
// an empty palette or transparency list writes none.
struct PngSpec {
  int width { 2 };
  int height { 1 };
  int bitDepth { 8 };
  int colourType { PNG_COLOR_TYPE_RGB };
  bool interlaced { false };
  std::vector<png_color> palette;
  std::vector<png_byte> transparency; // tRNS entries of a palette picture
  // A separate flag is needed because a background of all zeros is a valid colour and cannot stand
  // for "none".
  bool hasBackground { false };
  png_color_16 background {};
  // Zero means that no gAMA chunk is written.
  double gamma { 0.0 };
};

// libpng's write callback. The I/O pointer is the address of the Bytes that WritePng registers, so
// that object must stay in place until writing ends.
void AppendBytes(png_structp png, png_bytep data, std::size_t length)
{
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Memory has nothing to flush, but the function must exist: given a null one, libpng would use its
// default, which treats the I/O pointer as a FILE.
void NoFlush(png_structp) {}

// A PNG written by libpng into memory from rows in the file's own sample layout.
Bytes WritePng(const PngSpec& spec, std::vector<Bytes> rows)
{
  // The rows are taken by value because libpng wants pointers to non-const data. There must be
  // spec.height of them, each long enough for the width, depth and colour type, since libpng reads
  // that much without knowing their sizes.
  Bytes out;
  // Without error callbacks and without setjmp, a libpng error ends the program, so the spec must
  // describe a picture that libpng agrees to write.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, &AppendBytes, &NoFlush);
  // The header goes first because libpng checks later chunks, such as the palette, against its
  // colour type.
  png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.bitDepth, spec.colourType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty())
    png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
  if (!spec.transparency.empty())
    png_set_tRNS(png, info, spec.transparency.data(), int(spec.transparency.size()), nullptr);
  if (spec.hasBackground)
    png_set_bKGD(png, info, &spec.background);
  if (spec.gamma > 0.0)
    png_set_gAMA(png, info, spec.gamma);
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (Bytes& row : rows)
    pointers.push_back(row.data());
  // Runs all seven passes itself for an interlaced picture, so the same full rows serve both
  // layouts.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The offset of the chunk of that type (its length field), or npos.
std::size_t FindChunk(const Bytes& png, const char* type)
{
  // The first chunk follows the 8-byte signature.
  std::size_t at = 8;
  while (at + 8 <= png.size()) {
    const std::uint32_t length = (std::uint32_t(png[at]) << 24) | (std::uint32_t(png[at + 1]) << 16) |
                                 (std::uint32_t(png[at + 2]) << 8) | png[at + 3];
    if (std::memcmp(&png[at + 4], type, 4) == 0)
      return at;
    // Besides its data a chunk has 12 bytes: length, type and checksum of 4 each. From IHDR at 8,
    // with 13 bytes of data, the next chunk is at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  return std::string::npos;
}

// The chunk's data changed at offset and its CRC made right again, so that only the meaning is
// wrong.
Bytes Patch(Bytes png, const char* type, std::size_t offset, const Bytes& value)
{
  const std::size_t at = FindChunk(png, type);
  EXPECT_NE(at, std::string::npos) << type;
  const std::uint32_t length = (std::uint32_t(png[at]) << 24) | (std::uint32_t(png[at + 1]) << 16) |
                               (std::uint32_t(png[at + 2]) << 8) | png[at + 3];
  // The value must fit in the chunk's existing data, as the length is not changed. In IHDR, offset
  // 0 is the width, 4 the height and 8 the bit depth.
  std::copy(value.begin(), value.end(), png.begin() + std::ptrdiff_t(at + 8 + offset));
  // A PNG checksum covers the type and the data but not the length, hence the start at 4 and the 4
  // extra bytes. It is stored right after the data.
  const std::uint32_t crc = crc32_calc(&png[at + 4], std::int32_t(length + 4));
  Bytes crcBytes;
  PutBe(crcBytes, crc);
  std::copy(crcBytes.begin(), crcBytes.end(), png.begin() + std::ptrdiff_t(at + 8 + length));
  return png;
}

// Reads the big-endian data length at a chunk's offset: the bytes 0, 0, 0, 13 give 13.
std::uint32_t FindLength(const Bytes& png, std::size_t at)
{
  return (std::uint32_t(png[at]) << 24) | (std::uint32_t(png[at + 1]) << 16) | (std::uint32_t(png[at + 2]) << 8) |
         png[at + 3];
}

// The first chunk of that type replaced by a chunk of another type and data, with a right CRC.
Bytes ReplaceChunk(const Bytes& png, const char* type, const char* newType, const Bytes& data)
{
  // Unlike Patch this can change the length, so the file is put together from the part before the
  // chunk, the new chunk and the part after the old one.
  const std::size_t at = FindChunk(png, type);
  EXPECT_NE(at, std::string::npos) << type;
  Bytes chunk;
  PutBe(chunk, std::uint32_t(data.size()));
  chunk.insert(chunk.end(), newType, newType + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  PutBe(chunk, crc32_calc(chunk.data() + 4, std::int32_t(data.size() + 4)));
  Bytes out(png.begin(), png.begin() + std::ptrdiff_t(at));
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + std::ptrdiff_t(at + 12 + FindLength(png, at)), png.end());
  return out;
}

// The archive's error is kept as a copied string because the archive is gone once ReadBytes
// returns. The picture can be present even when the error is set.
struct Decoded {
  CError error;
  LHMemPtr image;
  std::string archiveError;
  const LRasterImage* operator->() const { return image.As<const LRasterImage>(); }
};

// Makes a new reader for each call, since whether alpha is kept is settled in its constructor.
Decoded ReadBytes(const Bytes& bytes, bool keepAlpha, std::int32_t maxWidth = LPngReader::kNoLimit,
                  std::int32_t maxHeight = LPngReader::kNoLimit)
{
  Decoded d;
  ByteArchive archive(bytes);
  LPngReader reader(keepAlpha);
  d.error = reader.Read(d.image, nullptr, &archive, maxWidth, maxHeight);
  d.archiveError = archive.GetErrorText().CStr();
  return d;
}

// A palette picture of three pixels: transparent, half transparent and opaque.
PngSpec PaletteSpec()
{
  // Two transparency entries serve three colours; PNG treats palette entries without one as
  // opaque, which makes the third pixel solid.
  PngSpec spec;
  spec.width = 3;
  spec.colourType = PNG_COLOR_TYPE_PALETTE;
  spec.palette = { { 10, 20, 30 }, { 200, 100, 0 }, { 0, 0, 250 } };
  spec.transparency = { 0, 128 };
  return spec;
}

const std::vector<Bytes> kPaletteRows = { { 0, 1, 2 } };

} // namespace

TEST(PngReader, PaletteTransparencyIsKeptOrComposited)
{
  Decoded kept = ReadBytes(WritePng(PaletteSpec(), kPaletteRows), true);
  ASSERT_FALSE(kept.error.IsError()) << kept.error.GetErrorText().CStr();
  // Kept colours are not multiplied by their alpha: the fully transparent pixel still holds 10,
  // 20, 30, and the second is alpha 0x80 with 200, 100, 0 as C8, 64, 00.
  EXPECT_EQ(kept->Flags(), 0x104);
  EXPECT_EQ(kept->Width(), 3);
  EXPECT_EQ(Pixel32(kept.operator->(), 0, 0), 0x000A141Eu);
  EXPECT_EQ(Pixel32(kept.operator->(), 1, 0), 0x80C86400u);
  EXPECT_EQ(Pixel32(kept.operator->(), 2, 0), 0xFF0000FAu);

  // Without alpha, onto the file's background (here palette entry 2) ...
  PngSpec withBackground = PaletteSpec();
  withBackground.hasBackground = true;
  // For a palette picture the background is an index, not a colour. Entry 2 is 0, 0, 250, so the
  // transparent first pixel becomes 0x0000FA, the same as the opaque third one.
  withBackground.background.index = 2;
  Decoded onFile = ReadBytes(WritePng(withBackground, kPaletteRows), false);
  ASSERT_FALSE(onFile.error.IsError()) << onFile.error.GetErrorText().CStr();
  EXPECT_EQ(onFile->Flags(), LRasterImage::kFlagBits32);
  EXPECT_EQ(Pixel32(onFile.operator->(), 0, 0), 0x000000FAu);
  EXPECT_EQ(Pixel32(onFile.operator->(), 2, 0), 0x000000FAu);
  // ... or, without one, onto red 255, green 255, blue 254.
  Decoded onDefault = ReadBytes(WritePng(PaletteSpec(), kPaletteRows), false);
  ASSERT_FALSE(onDefault.error.IsError()) << onDefault.error.GetErrorText().CStr();
  EXPECT_EQ(onDefault->Flags(), LRasterImage::kFlagBits32);
  EXPECT_EQ(Pixel32(onDefault.operator->(), 0, 0), 0x00FFFFFEu);
  const std::uint32_t half = Pixel32(onDefault.operator->(), 1, 0);
  // Alpha 128 is about half, so each colour lands midway between the palette entry and the
  // background: red (200 + 255) / 2 = 227. Blue starts at 0 and meets 254, giving 127. The margin
  // of 2 allows for rounding.
  EXPECT_NEAR(int((half >> 16) & 0xFF), (200 + 255) / 2, 2); // red
  EXPECT_NEAR(int((half >> 8) & 0xFF), (100 + 255) / 2, 2);  // green
  EXPECT_NEAR(int(half & 0xFF), 254 / 2, 2);                 // blue
  EXPECT_EQ(half >> 24, 0u);
}

TEST(PngReader, EveryColourTypeEndsAsEightBitBlueGreenRed)
{
  // 16-bit RGB: the high bytes.
  PngSpec deep;
  deep.width = 1;
  deep.bitDepth = 16;
  // Samples of 16 bits are stored high byte first, so 0x1234, 0x5678 and 0x9ABC become 12, 56 and
  // 9A.
  Decoded d = ReadBytes(WritePng(deep, { { 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC } }), false);
  ASSERT_FALSE(d.error.IsError()) << d.error.GetErrorText().CStr();
  EXPECT_EQ(Pixel32(d.operator->(), 0, 0), 0x0012569Au);

  // 2-bit grey: 0, 85, 170, 255 in all three colours.
  PngSpec grey;
  grey.width = 4;
  grey.bitDepth = 2;
  grey.colourType = PNG_COLOR_TYPE_GRAY;
  // 0x1B is 00 01 10 11 in bits, the four grey levels from left to right. Scaling to 8 bits
  // multiplies each by 85, which is 0x55.
  d = ReadBytes(WritePng(grey, { { 0x1B } }), false);
  ASSERT_FALSE(d.error.IsError()) << d.error.GetErrorText().CStr();
  const std::uint32_t levels[] = { 0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF };
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(Pixel32(d.operator->(), x, 0), levels[x]) << x;

  // RGB without transparency read with alpha kept: no alpha, fourth bytes 0.
  PngSpec rgb;
  d = ReadBytes(WritePng(rgb, { { 1, 2, 3, 4, 5, 6 } }), true);
  ASSERT_FALSE(d.error.IsError()) << d.error.GetErrorText().CStr();
  EXPECT_EQ(d->Flags(), LRasterImage::kFlagBits32);
  EXPECT_EQ(Pixel32(d.operator->(), 1, 0), 0x00040506u);

  // RGBA and grey with alpha: kept, or composited onto the default background.
  PngSpec rgba;
  rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  const std::vector<Bytes> rgbaRows = { { 1, 2, 3, 0, 9, 8, 7, 255 } };
  d = ReadBytes(WritePng(rgba, rgbaRows), true);
  EXPECT_EQ(d->Flags(), 0x104);
  EXPECT_EQ(Pixel32(d.operator->(), 1, 0), 0xFF090807u);
  d = ReadBytes(WritePng(rgba, rgbaRows), false);
  EXPECT_EQ(d->Flags(), LRasterImage::kFlagBits32);
  EXPECT_EQ(Pixel32(d.operator->(), 0, 0), 0x00FFFFFEu);
  EXPECT_EQ(Pixel32(d.operator->(), 1, 0), 0x00090807u);
  PngSpec greyAlpha;
  greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
  // Each pixel is a grey and an alpha byte: an opaque 50, which is 0x32 in all three colours, and
  // a fully transparent 60, which the second read replaces by the default background.
  d = ReadBytes(WritePng(greyAlpha, { { 50, 255, 60, 0 } }), true);
  EXPECT_EQ(d->Flags(), 0x104);
  EXPECT_EQ(Pixel32(d.operator->(), 0, 0), 0xFF323232u);
  d = ReadBytes(WritePng(greyAlpha, { { 50, 255, 60, 0 } }), false);
  EXPECT_EQ(Pixel32(d.operator->(), 1, 0), 0x00FFFFFEu);
}

TEST(PngReader, InterlacedAndGammaPicturesDecode)
{
  PngSpec spec;
  // Neither 9 nor 7 is a multiple of 8, the cell size of the interlacing pattern, so the passes
  // have to cope with incomplete cells.
  spec.width = 9;
  spec.height = 7;
  std::vector<Bytes> rows;
  for (int y = 0; y < spec.height; ++y) {
    Bytes row;
    for (int x = 0; x < spec.width; ++x) {
      row.push_back(std::uint8_t(x * 20));
      row.push_back(std::uint8_t(y * 30));
      row.push_back(std::uint8_t(x + y));
    }
    rows.push_back(row);
  }
  Decoded plain = ReadBytes(WritePng(spec, rows), false);
  spec.interlaced = true;
  Decoded interlaced = ReadBytes(WritePng(spec, rows), false);
  ASSERT_FALSE(interlaced.error.IsError()) << interlaced.error.GetErrorText().CStr();
  for (int y = 0; y < spec.height; ++y)
    for (int x = 0; x < spec.width; ++x)
      ASSERT_EQ(Pixel32(interlaced.operator->(), x, y), Pixel32(plain.operator->(), x, y)) << x << "," << y;
  // Ties the plain picture to its source, so that the comparison above cannot pass with both
  // decoded wrongly. At x 8, y 6 the samples are 160, 180 and 14, or A0, B4 and 0E.
  EXPECT_EQ(Pixel32(plain.operator->(), 8, 6), 0x00A0B40Eu);

  // A stated gamma is corrected to the screen's: mid grey of gamma 1.0 becomes brighter.
  PngSpec linear;
  linear.width = 1;
  linear.gamma = 1.0;
  Decoded corrected = ReadBytes(WritePng(linear, { { 128, 128, 128 } }), false);
  ASSERT_FALSE(corrected.error.IsError()) << corrected.error.GetErrorText().CStr();
  // For a display gamma of 2.2, linear 128 would become about 186; without correction it would
  // stay at 128, well below the bound.
  EXPECT_GT(PixelByte(corrected.operator->(), 0, 0, 1), 160);
}

TEST(PngReader, DamageAfterThePixelsFailsWithThePictureAlreadyDelivered)
{
  const Bytes good = WritePng(PaletteSpec(), kPaletteRows);
  const std::size_t end = FindChunk(good, "IEND");
  ASSERT_NE(end, std::string::npos);
  // Cutting before IEND leaves the pixel data complete, so the rows decode and only the closing
  // step fails. A caller therefore cannot take an error to mean that there is no picture.
  Decoded d = ReadBytes(Bytes(good.begin(), good.begin() + std::ptrdiff_t(end)), true);
  EXPECT_EQ(d.error.GetErrorText(), "Read error! (PNG5)");
  ASSERT_FALSE(d.image.IsNull());
  EXPECT_EQ(Pixel32(d.operator->(), 2, 0), 0xFF0000FAu);
  // The archive keeps its own error, which came first.
  EXPECT_NE(d.archiveError.find("End of file"), std::string::npos) << d.archiveError;
}

TEST(PngReader, ReadsFilesByNameWithTheirOwnTexts)
{
  TempDir dir;
  LPngReader reader(false);
  LHMemPtr image;
  const std::string good = dir.Write("p.png", WritePng(PaletteSpec(), kPaletteRows));
  CError error = reader.Read(image, good.c_str(), nullptr);
  ASSERT_FALSE(error.IsError()) << error.GetErrorText().CStr();
  EXPECT_EQ(image.As<LRasterImage>()->Width(), 3);

  // Failures leave the result as it was.
  const HMemHandleValue before = image.Handle();
  // By name, a missing file is PNG1, while a file too short for the signature or with a wrong one
  // is PNG2. Through an archive both kinds of bad start are PNG1, as the next test shows.
  EXPECT_EQ(reader.Read(image, dir.Path("none.png").c_str(), nullptr).GetErrorText(), "Read error (PNG1)!");
  EXPECT_EQ(reader.Read(image, dir.Write("s.png", Bytes { 0x89, 'P', 'N' }).c_str(), nullptr).GetErrorText(),
            "Read error (PNG2)!");
  EXPECT_EQ(reader.Read(image, dir.Write("b.png", MakeBmp({})).c_str(), nullptr).GetErrorText(),
            "Read error (PNG2)!");
  // The unchanged handle shows that the earlier picture was neither replaced nor cleared by the
  // three failures.
  EXPECT_EQ(image.Handle(), before);
}

TEST(PngReader, MalformedPicturesAreRefusedWithTheirStep)
{
  const Bytes good = WritePng(PaletteSpec(), kPaletteRows);
  const std::size_t ihdr = FindChunk(good, "IHDR");
  const std::size_t idat = FindChunk(good, "IDAT");
  Bytes badCrc = good;
  // IHDR has 13 bytes of data after 8 of length and type, so this flips the first byte of its
  // checksum.
  badCrc[ihdr + 8 + 13] ^= 0xFF;
  Bytes longChunk = good;
  // Changes only the top length byte: the palette's 9 becomes 0x7F000009, far more than the file
  // holds.
  longChunk[FindChunk(good, "PLTE")] = 0x7F;
  // Has the same length as the real data, so Patch can lay it over the chunk exactly. With the
  // checksum made right, the fault shows up only on decompression.
  Bytes garbage(std::size_t(FindLength(good, idat)), 0xA5);
  // The code in the text tells which step refused the picture. 100000 x 100000 gives PNG5, but
  // 32767 x 32767, about 1.07 billion pixels, gives PNG6. A palette of 10 bytes is not a whole
  // number of three-byte entries, and 900 bytes exceed the 256 entries allowed. The lower-case
  // first letter of pLTx marks an optional chunk, so it is passed over and the palette is missing.
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  } cases[] = {
    { "empty", {}, "Read error (PNG1)!" },
    { "a JPEG's first bytes", { 0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F' }, "Read error (PNG1)!" },
    { "signature only", Bytes(good.begin(), good.begin() + 8), "Read error! (PNG5)" },
    { "ends in the header", Bytes(good.begin(), good.begin() + 20), "Read error! (PNG5)" },
    { "ends in the data", Bytes(good.begin(), good.begin() + std::ptrdiff_t(idat + 10)), "Read error! (PNG5)" },
    { "huge dimensions", Patch(good, "IHDR", 0, { 0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0 }), "Read error! (PNG5)" },
    { "over the pixel limit", Patch(good, "IHDR", 0, { 0, 0, 0x7F, 0xFF, 0, 0, 0x7F, 0xFF }), "Read error! (PNG6)" },
    { "zero width", Patch(good, "IHDR", 0, { 0, 0, 0, 0 }), "Read error! (PNG5)" },
    { "bad bit depth", Patch(good, "IHDR", 8, { 7 }), "Read error! (PNG5)" },
    { "damaged header checksum", badCrc, "Read error! (PNG5)" },
    { "corrupt compressed data", Patch(good, "IDAT", 0, garbage), "Read error! (PNG5)" },
    { "chunk length past the end", longChunk, "Read error! (PNG5)" },
    { "palette of 10 bytes", ReplaceChunk(good, "PLTE", "PLTE", Bytes(10, 1)), "Read error! (PNG5)" },
    { "palette of 300 entries", ReplaceChunk(good, "PLTE", "PLTE", Bytes(900, 1)), "Read error! (PNG5)" },
    { "palette picture without palette", ReplaceChunk(good, "PLTE", "pLTx", Bytes(9, 1)), "Read error! (PNG5)" },
  };
  for (const Case& c : cases) {
    Decoded d = ReadBytes(c.bytes, false);
    EXPECT_EQ(d.error.GetErrorText(), c.error) << c.what;
    EXPECT_TRUE(d.image.IsNull()) << c.what;
    // Each refusal is also visible in the archive, so code that looks only there learns of it.
    EXPECT_FALSE(d.archiveError.empty()) << c.what;
  }
  // An archive holding something else records the reader's text itself.
  Decoded jpeg = ReadBytes({ 0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1 }, true);
  EXPECT_EQ(jpeg.archiveError, "Read error (PNG1)!");

  // Indices beyond a short palette read as black, never from outside the palette.
  PngSpec shortPalette = PaletteSpec();
  // Only entry 0 remains while the rows still use 0, 1 and 2. The transparency list is cleared
  // too, or it would have more entries than the palette.
  shortPalette.palette.resize(1);
  shortPalette.transparency.clear();
  Decoded beyond = ReadBytes(WritePng(shortPalette, kPaletteRows), false);
  ASSERT_FALSE(beyond.error.IsError()) << beyond.error.GetErrorText().CStr();
  EXPECT_EQ(Pixel32(beyond.operator->(), 0, 0), 0x000A141Eu);
  EXPECT_EQ(Pixel32(beyond.operator->(), 2, 0), 0x00000000u);
}

TEST(PngReader, PicturesAboveTheMaximaComeReducedAsTheirWholeShrinks)
{
  PngSpec spec;
  spec.width = 40;
  spec.height = 30;
  spec.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  std::vector<Bytes> rows;
  for (int y = 0; y < spec.height; ++y) {
    Bytes row;
    // Green flips between 0 and 255 from pixel to pixel, so the two ways of shrinking agree only
    // if they weigh the source pixels alike. Alpha varies as well, from 255 down to 187, and no
    // sample wraps at this size.
    for (int x = 0; x < spec.width; ++x)
      row.insert(row.end(), { std::uint8_t(x * 6), std::uint8_t((x + y) % 2 * 255), std::uint8_t(y * 8),
                              std::uint8_t(255 - x - y) });
    rows.push_back(row);
  }
  for (bool interlaced : { false, true }) {
    spec.interlaced = interlaced;
    const Bytes png = WritePng(spec, rows);
    Decoded full = ReadBytes(png, true);
    ASSERT_FALSE(full.error.IsError()) << full.error.GetErrorText().CStr();
    // The proportions are kept: 40 to 16 is a factor of 0.4, which takes 30 to 12.
    Decoded reduced = ReadBytes(png, true, 16, 16);
    ASSERT_FALSE(reduced.error.IsError()) << reduced.error.GetErrorText().CStr();
    EXPECT_EQ(reduced->Width(), 16) << interlaced;
    EXPECT_EQ(reduced->Height(), 12) << interlaced;
    EXPECT_EQ(reduced->Flags(), LRasterImage::kFlagsBits32Alpha) << interlaced;
    const LHMemPtr want = full->Shrink(16, 12);
    // Counting the differences gives one report per layout instead of up to 192.
    int wrong = 0;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x)
        wrong += Pixel32(reduced.operator->(), x, y) != Pixel32(want.As<LRasterImage>(), x, y);
    EXPECT_EQ(wrong, 0) << interlaced;
  }
  // Maxima the picture fits change nothing.
  Decoded same = ReadBytes(WritePng(spec, rows), true, 40, 30);
  ASSERT_FALSE(same.error.IsError());
  EXPECT_EQ(same->Width(), 40);
}

TEST(PngReader, TheStatedSizeIsKnownWhenThePictureIsRefusedForIt)
{
  const Bytes good = WritePng(PaletteSpec(), kPaletteRows);
  struct Case {
    // Replaces width and height in the header. 20000 x 20000 is 400 million pixels and is refused
    // although the maxima passed in are 4096, so the limit applies to the stated size and not to
    // the reduced one.
    Bytes size;
    std::uint32_t width, height;
    const char* error;
  } cases[] = {
    { { 0, 0, 0x4E, 0x20, 0, 0, 0x4E, 0x20 }, 20000, 20000, "Read error! (PNG6)" },
    { { 0, 1, 0x86, 0xA0, 0, 0, 0, 1 }, 100000, 1, "Read error! (PNG5)" },
  };
  for (const Case& c : cases) {
    ByteArchive archive(Patch(good, "IHDR", 0, c.size));
    // The reader is made here and not in ReadBytes because its Width and Height are asked for
    // after the failed read.
    LPngReader reader(false);
    LHMemPtr image;
    EXPECT_EQ(reader.Read(image, nullptr, &archive, 4096, 4096).GetErrorText(), c.error);
    EXPECT_EQ(reader.Width(), c.width);
    EXPECT_EQ(reader.Height(), c.height);
  }
}
