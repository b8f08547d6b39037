/*
 * Checks that images are turned into BMP files, packed DIB memory blocks and clipboard content,
 * and that they come back unchanged. The usual path builds an image from literal bytes, writes it
 * into a memory archive, compares the result with expected bytes at fixed offsets, then decodes it
 * again and compares pixels. The helpers return results with their error text, so one test can
 * look at success, output and message together. Global memory blocks and the clipboard are state
 * shared by the whole process: several tests compare block counts before and after, and the
 * clipboard fixture empties the clipboard around each of its tests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "media/image/DibFunctions.h"
#include "media/image/LRasterImage.h"
#include "platform/clipboard/Clipboard.h"
#include "tests/media/image/ImageTestFiles.h"

using namespace imagetest;

namespace {

// Reads an unsigned little-endian value of up to 4 bytes. The bytes 0x42 0x01 give 0x42 | (0x01 <<
// 8) = 0x142. Access goes through at(), so an offset past the end throws and fails the test
// instead of reading stray memory.
std::uint32_t Le(const Bytes& b, std::size_t at, int bytes)
{
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= std::uint32_t(b.at(at + std::size_t(i))) << (8 * i);
  return v;
}

// An image whose pixels are the given bytes, row by row (each row width x pixel bytes long);
// rows are padded to the image's row length with the byte pad.
LHMemPtr MakeImage(std::int32_t width, std::int32_t height, std::int32_t flags, const Bytes& rows,
                   const Bytes& palette = {}, std::uint8_t pad = 0)
{
  // Row lengths count 16-bit words, hence the factor 2 wherever bytes are needed. The argument
  // rows must hold at least height x used bytes, because the copy below does not check its size.
  const std::int32_t rowLength = LRasterImage::RowLengthFor(flags, width);
  const std::size_t used = std::size_t(width) * std::size_t(LRasterImage::PixelBytesFor(flags));
  // The whole buffer starts as pad and only the used part of each row is overwritten, so a test
  // can put a recognisable value in the padding and notice if it reaches the output.
  Bytes words(std::size_t(rowLength) * 2 * std::size_t(height), pad);
  for (std::int32_t y = 0; y < height; ++y)
    std::memcpy(words.data() + std::size_t(y) * std::size_t(rowLength) * 2, rows.data() + std::size_t(y) * used, used);
  // The palette count is in entries of 4 bytes; an empty palette is passed as null with a count of
  // 0.
  return LRasterImage::CreateFromPixels("pic", width, height, rowLength, flags, std::int32_t(palette.size() / 4),
                                        palette.empty() ? nullptr : palette.data(), words.data());
}

const LRasterImage* Img(const LHMemPtr& p) { return p.As<const LRasterImage>(); }

// Outcome of one write. The bytes are collected on failure too, so tests can check that a refused
// image produced no output.
struct Written {
  bool ok { false };
  Bytes bytes;
  std::string error;
};

Written Write(const LHMemPtr& image)
{
  Written w;
  LArchiveXString<XAString<char>> archive(64);
  w.ok = Img(image)->WriteBmp(archive);
  // Bytes may still sit in the archive's buffer after writing; they have to be flushed before the
  // string is taken.
  archive.Flush();
  XAString<char> s = archive.GetString();
  // Copied by length, not up to a terminator, since BMP data is full of zero bytes.
  w.bytes.assign(s.CStr(), s.CStr() + s.Length());
  w.error = archive.GetErrorText().CStr();
  return w;
}

LHMemPtr ReadBack(const Bytes& file, bool trueColour = true, bool alpha = false)
{
  LHMemPtr image;
  ByteArchive archive(file);
  // EXPECT rather than ASSERT, because ASSERT can only be used in functions returning void. After
  // a failure the returned image may be null, so callers check it, mostly through
  // ExpectSamePixels.
  EXPECT_TRUE(LRasterImage::ReadBmp(image, archive, "back", trueColour, alpha)) << archive.GetErrorText().CStr();
  return image;
}

// Every pixel byte of two images of the same format, padding left out.
void ExpectSamePixels(const LRasterImage* a, const LRasterImage* b)
{
  // A failing ASSERT leaves only this helper, not the calling test. The null checks come first
  // because everything below dereferences both images.
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->Width(), b->Width());
  ASSERT_EQ(a->Height(), b->Height());
  ASSERT_EQ(a->Flags() & LRasterImage::kFormatMask, b->Flags() & LRasterImage::kFormatMask);
  const int bytes = LRasterImage::PixelBytesFor(a->Flags());
  for (int y = 0; y < a->Height(); ++y)
    for (int x = 0; x < a->Width(); ++x)
      for (int i = 0; i < bytes; ++i)
        ASSERT_EQ(PixelByte(a, x, y, i), PixelByte(b, x, y, i)) << "x " << x << " y " << y << " byte " << i;
}

// The RLE8 codes of one row.
Bytes EncodeRow(const Bytes& row, bool last)
{
  // The encoder writes into a buffer it cannot grow, so the buffer is given the worst-case size
  // for the row and cut to the returned length afterwards.
  Bytes out(std::size_t(bmp_rle8_row_bound(std::int64_t(row.size()))));
  const int n = bmp_rle8_encode_row(row.data(), int(row.size()), out.data(), last);
  out.resize(std::size_t(n));
  return out;
}

Bytes Repeat(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes Concat(std::initializer_list<Bytes> parts)
{
  Bytes all;
  for (const Bytes& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes ReadFile(const std::string& path)
{
  // A file that cannot be opened reads as empty, so comparing it with expected bytes fails without
  // a separate check.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// The byte layout of both headers for the smallest true-colour case, and the 24-bit row with its
// dropped fourth bytes and zero padding.
TEST(BmpWriter, TrueColourHeadersAndRowLayout)
{
  const Bytes pixels = { 1, 2, 3, 0xAA, 4, 5, 6, 0xBB, 7, 8, 9, 0xCC };
  Written w = Write(MakeImage(3, 1, LRasterImage::kFlagBits32, pixels));
  ASSERT_TRUE(w.ok) << w.error;
  // Three pixels of 3 bytes make 9, padded to 12 for the row; with the 54 header bytes that is 66.
  ASSERT_EQ(w.bytes.size(), 66u);
  EXPECT_EQ(w.bytes[0], 'B');
  EXPECT_EQ(w.bytes[1], 'M');
  EXPECT_EQ(Le(w.bytes, 2, 4), 66u);   // file size
  EXPECT_EQ(Le(w.bytes, 6, 4), 0u);    // reserved
  EXPECT_EQ(Le(w.bytes, 10, 4), 54u);  // pixel data offset
  EXPECT_EQ(Le(w.bytes, 14, 4), 40u);  // header size
  EXPECT_EQ(Le(w.bytes, 18, 4), 3u);   // width
  EXPECT_EQ(Le(w.bytes, 22, 4), 1u);   // height, positive
  EXPECT_EQ(Le(w.bytes, 26, 2), 1u);   // planes
  EXPECT_EQ(Le(w.bytes, 28, 2), 24u);  // bits per pixel
  EXPECT_EQ(Le(w.bytes, 30, 4), 0u);   // compression
  EXPECT_EQ(Le(w.bytes, 34, 4), 12u);  // image size
  EXPECT_EQ(Le(w.bytes, 38, 4), 3779u);
  EXPECT_EQ(Le(w.bytes, 42, 4), 3779u);
  EXPECT_EQ(Le(w.bytes, 46, 4), 0u); // colours used
  EXPECT_EQ(Le(w.bytes, 50, 4), 0u); // colours important
  EXPECT_EQ(Bytes(w.bytes.begin() + 54, w.bytes.end()), Bytes({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0 }));
}

// Rows are stored bottom-up; 32-bit images with alpha keep their four bytes.
TEST(BmpWriter, AlphaImagesAreWrittenWithThirtyTwoBits)
{
  const Bytes pixels = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
  LHMemPtr image = MakeImage(2, 2, LRasterImage::kFlagsBits32Alpha, pixels);
  Written w = Write(image);
  ASSERT_TRUE(w.ok) << w.error;
  // Two pixels of 4 bytes already fill 8 bytes, so the rows need no padding.
  ASSERT_EQ(w.bytes.size(), 54u + 16u);
  EXPECT_EQ(Le(w.bytes, 28, 2), 32u);
  EXPECT_EQ(Le(w.bytes, 34, 4), 16u);
  EXPECT_EQ(Bytes(w.bytes.begin() + 54, w.bytes.end()),
            Bytes({ 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8 }));
  ExpectSamePixels(Img(image), Img(ReadBack(w.bytes, true, true)));
}

TEST(BmpWriter, IndexedImagesAreRunLengthEncodedWithAFullTable)
{
  // Palette entries are unused, red, green, blue.
  const Bytes palette = { 0, 0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66 };
  const Bytes pixels = { 0, 0, 0, 0, 0, 1, 0, 1, 1, 0 };
  // The padding value 0x77 is not a pixel value, so it would show up in the codes if the encoder
  // ran past the 5 used pixels of a row.
  LHMemPtr image = MakeImage(5, 2, LRasterImage::kFlagIndexed, pixels, palette, 0x77);
  Written w = Write(image);
  ASSERT_TRUE(w.ok) << w.error;

  // The codes of the bottom row, then of the top row, then zero bytes to a multiple of 4.
  const Bytes bottom = EncodeRow({ 1, 0, 1, 1, 0 }, false);
  const Bytes top = EncodeRow({ 0, 0, 0, 0, 0 }, true);
  Bytes codes = Concat({ bottom, top });
  while (codes.size() % 4)
    codes.push_back(0);
  ASSERT_EQ(w.bytes.size(), 54u + 1024u + codes.size());
  EXPECT_EQ(Le(w.bytes, 2, 4), 54u + 1024u + codes.size());
  EXPECT_EQ(Le(w.bytes, 10, 4), 54u + 1024u);
  EXPECT_EQ(Le(w.bytes, 28, 2), 8u);
  EXPECT_EQ(Le(w.bytes, 30, 4), 1u); // RLE8
  EXPECT_EQ(Le(w.bytes, 34, 4), codes.size());
  EXPECT_EQ(Le(w.bytes, 46, 4), 256u);
  EXPECT_EQ(Le(w.bytes, 50, 4), 256u);
  // File entries are blue, green, red, zero, the reverse of the palette order in memory. Entry 0
  // is stored as 33 22 11 00, which reads as 0x00112233 in little-endian.
  EXPECT_EQ(Le(w.bytes, 54, 4), 0x00112233u);
  EXPECT_EQ(Le(w.bytes, 58, 4), 0x00445566u);
  for (std::size_t i = 2; i < 256; ++i)
    ASSERT_EQ(Le(w.bytes, 54 + 4 * i, 4), 0u) << "entry " << i;
  // The codes start after 54 header bytes and 256 x 4 table bytes, at 1078.
  EXPECT_EQ(Bytes(w.bytes.begin() + 1078, w.bytes.end()), codes);

  LHMemPtr back = ReadBack(w.bytes);
  ExpectSamePixels(Img(image), Img(back));
  // The image was made with 2 entries, but the file states 256 colours, so the decoded image has
  // the full table.
  ASSERT_EQ(Img(back)->PaletteCount(), 256);
}

TEST(BmpWriter, Rle8RowEncoder)
{
  Bytes distinct300;
  // Neighbouring bytes differ in the part used below, except positions 127 and 128, which both
  // hold 127. Such a pair is too short to break up a literal stretch.
  for (int i = 0; i < 300; ++i)
    distinct300.push_back(std::uint8_t(i % 2 ? i : 255 - i));
  // A run is a count and a value; a literal stretch is 0, a count, the bytes, and a zero if the
  // count is odd. Each row ends with 0 0, or with 0 1 if it is the last. In RLE8 the counts 0, 1
  // and 2 after a zero are escape codes, so one or two literals have to be written as runs of one.
  // Runs stop at 254: 300 equal bytes become 254 + 46.
  const struct {
    const char* what;
    Bytes row;
    bool last;
    Bytes codes;
  } cases[] = {
    { "run of four", { 5, 5, 5, 5 }, false, { 4, 5, 0, 0 } },
    { "three literals", { 1, 2, 3 }, true, { 0, 3, 1, 2, 3, 0, 0, 1 } },
    { "one byte", { 7 }, false, { 1, 7, 0, 0 } },
    { "pair then single", { 1, 1, 2 }, false, { 2, 1, 1, 2, 0, 0 } },
    { "two different bytes", { 1, 2 }, false, { 1, 1, 1, 2, 0, 0 } },
    { "long run", Repeat(300, 9), false, { 254, 9, 46, 9, 0, 0 } },
    { "run of 255 leaves one", Repeat(255, 9), false, { 254, 9, 1, 9, 0, 0 } },
    { "short runs inside literals stay literal", { 1, 2, 2, 3, 3, 3, 4 }, false,
      { 0, 7, 1, 2, 2, 3, 3, 3, 4, 0, 0, 0 } },
    { "run ending the row", { 1, 2, 3, 4, 4 }, false, { 0, 3, 1, 2, 3, 0, 2, 4, 0, 0 } },
    { "literal before a long run", { 1, 2, 3, 3, 3, 3 }, false, { 1, 1, 1, 2, 4, 3, 0, 0 } },
    { "literal after a run", { 6, 6, 6, 6, 1, 2, 3 }, false, { 4, 6, 0, 3, 1, 2, 3, 0, 0, 0 } },
  };
  for (const auto& c : cases)
    EXPECT_EQ(EncodeRow(c.row, c.last), c.codes) << c.what;

  // A literal stretch longer than 254 bytes is split; the remainder of two different bytes
  // becomes two runs of one.
  Bytes longLiteral(distinct300.begin(), distinct300.begin() + 256);
  Bytes codes = EncodeRow(longLiteral, false);
  // 256 bytes split into a literal of 254 (2 code bytes + 254, even, so no padding), two runs of
  // one (4 bytes) and the row end (2 bytes), 262 in all.
  ASSERT_EQ(codes.size(), 2u + 254u + 4u + 2u);
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 254);
  EXPECT_EQ(Bytes(codes.begin() + 256, codes.end()), Bytes({ 1, longLiteral[254], 1, longLiteral[255], 0, 0 }));
}

// Indexed images of many widths and contents come back from the reader as they were; width 1
// needs more code bytes than three per pixel.
TEST(BmpWriter, IndexedRoundTripsOfRandomRows)
{
  // The fixed seed gives the same rows in every run, so a failure can be repeated.
  std::mt19937 random(12345);
  const Bytes palette(4 * 256, 0x40);
  // The widths lie on both sides of the 254-byte limit for one code, and 513 needs more than two
  // full codes. A row of width 1 takes 4 bytes: count, value and the two of the row end.
  for (int width : { 1, 2, 3, 4, 7, 255, 256, 300, 513 }) {
    for (int mode = 0; mode < 3; ++mode) {
      const int height = 1 + int(random() % 4);
      Bytes pixels(std::size_t(width) * std::size_t(height));
      // Mode 0 gives mostly literals, mode 1 short runs of three values, and mode 2 long runs of 5
      // broken by occasional random bytes.
      for (auto& p : pixels)
        p = std::uint8_t(mode == 0 ? random() : mode == 1 ? random() % 3 : (random() % 8 == 0 ? random() : 5));
      LHMemPtr image = MakeImage(width, height, LRasterImage::kFlagIndexed, pixels, palette);
      Written w = Write(image);
      ASSERT_TRUE(w.ok) << w.error;
      EXPECT_EQ(w.bytes.size() % 4, 2u); // 1078 + a multiple of 4
      SCOPED_TRACE("width " + std::to_string(width) + " mode " + std::to_string(mode));
      ExpectSamePixels(Img(image), Img(ReadBack(w.bytes)));
    }
  }
}

TEST(BmpWriter, SixteenBitImagesBecomeTwentyFourBitFiles)
{
  // Words: blue bits 0-4, green 5-9, red 10-14.
  const Bytes words = { 0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0x21, 0x04 };
  LHMemPtr image = MakeImage(4, 1, LRasterImage::kFlagBits16, words);
  Written w = Write(image);
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(Le(w.bytes, 28, 2), 24u);
  // The expected colours come from the image's own conversion, so this test requires the writer to
  // agree with ConvertTo32Bit without fixing how 5 bits are widened to 8. The fourth byte is
  // masked off because a 24-bit file does not store it.
  LHMemPtr expected = Img(image)->ConvertTo32Bit();
  LHMemPtr back = ReadBack(w.bytes);
  ASSERT_FALSE(back.IsNull());
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(Pixel32(Img(back), x, 0), Pixel32(Img(expected), x, 0) & 0xFFFFFFu) << x;
}

TEST(BmpWriter, RefusesImagesItCannotWrite)
{
  // A row length too short for the width: nothing is read beyond the rows.
  const Bytes words(8, 0);
  // A row length of 1 word is 2 bytes, while four 32-bit pixels need 16. Creating the image
  // succeeds, so it is WriteBmp that has to refuse it, and before it writes anything.
  LHMemPtr image = LRasterImage::CreateFromPixels("bad", 4, 2, 1, LRasterImage::kFlagBits32, 0, nullptr, words.data());
  ASSERT_FALSE(image.IsNull());
  Written w = Write(image);
  EXPECT_FALSE(w.ok);
  EXPECT_EQ(w.error, "WriteBmp, invalid image!");
  EXPECT_TRUE(w.bytes.empty());

  // Run-length output needs to go back to its headers.
  LHMemPtr indexed = MakeImage(2, 1, LRasterImage::kFlagIndexed, { 1, 2 });
  // This archive reports that it cannot seek. The sizes in the headers depend on the code length,
  // which is known only after the rows are encoded.
  UnsizedArchive unseekable({});
  EXPECT_FALSE(Img(indexed)->WriteBmp(unseekable));
  EXPECT_EQ(std::string(unseekable.GetErrorText().CStr()), "WriteBmp, archive not seekable!");
}

TEST(BmpWriter, SaveBmpFileWritesAndReplaces)
{
  TempDir dir;
  const std::string path = dir.Path("shot.bmp");
  LHMemPtr first = MakeImage(2, 1, LRasterImage::kFlagBits32, { 1, 2, 3, 0, 4, 5, 6, 0 });
  CError e = Img(first)->SaveBmpFile(path.c_str());
  ASSERT_FALSE(e.IsError()) << e.GetErrorText().CStr();
  EXPECT_EQ(ReadFile(path), Write(first).bytes);

  // The second file is shorter than the first, 54 + 4 bytes against 54 + 8, so leftover bytes of
  // the old content would make the comparison fail.
  LHMemPtr second = MakeImage(1, 1, LRasterImage::kFlagBits32, { 9, 9, 9, 0 });
  e = Img(second)->SaveBmpFile(path.c_str());
  ASSERT_FALSE(e.IsError()) << e.GetErrorText().CStr();
  EXPECT_EQ(ReadFile(path), Write(second).bytes);
  // Nothing else is left in the folder.
  const auto entries = std::distance(std::filesystem::directory_iterator(dir.Path("")), {});
  EXPECT_EQ(entries, 1);
}

TEST(BmpWriter, SaveBmpFileFailuresLeaveNoFileAndKeepTheOldOne)
{
  TempDir dir;
  LHMemPtr good = MakeImage(1, 1, LRasterImage::kFlagBits32, { 1, 2, 3, 0 });

  // A folder that does not exist: the open error, and no file.
  const std::string missing = dir.Path("none/shot.bmp");
  CError e = Img(good)->SaveBmpFile(missing.c_str());
  EXPECT_TRUE(e.IsError());
  EXPECT_FALSE(e.GetErrorText().IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(dir.Path("none")));

  // Writing fails after the file was opened: the file that had the name is kept unchanged and
  // no partial file is left.
  const std::string path = dir.Write("shot.bmp", { 'o', 'l', 'd' });
  const Bytes words(8, 0);
  // Same too-short row length as in the refusal test above; it makes the failure come from the
  // writer and not from opening the file.
  LHMemPtr bad = LRasterImage::CreateFromPixels("bad", 4, 2, 1, LRasterImage::kFlagBits32, 0, nullptr, words.data());
  e = Img(bad)->SaveBmpFile(path.c_str());
  EXPECT_EQ(std::string(e.GetErrorText().CStr()), "WriteBmp, invalid image!");
  EXPECT_EQ(ReadFile(path), Bytes({ 'o', 'l', 'd' }));
  // The count includes shot.bmp itself, so a temporary file left behind would make it 2.
  const auto entries = std::distance(std::filesystem::directory_iterator(dir.Path("")), {});
  EXPECT_EQ(entries, 1);

  EXPECT_TRUE(Img(good)->SaveBmpFile("").IsError());
}

namespace {

// A packed DIB: header, then the given table and pixel bytes.
Bytes MakeDib(std::uint32_t headerSize, std::int32_t width, std::int32_t height, std::uint16_t bits,
              std::uint32_t compression, std::uint32_t imageSize, std::uint32_t coloursUsed, const Bytes& rest)
{
  Bytes dib;
  PutLe(dib, headerSize, 4);
  PutLe(dib, std::uint32_t(width), 4);
  PutLe(dib, std::uint32_t(height), 4);
  PutLe(dib, 1, 2);
  PutLe(dib, bits, 2);
  PutLe(dib, compression, 4);
  PutLe(dib, imageSize, 4);
  PutLe(dib, 0, 4);
  PutLe(dib, 0, 4);
  PutLe(dib, coloursUsed, 4);
  PutLe(dib, 0, 4);
  // The fields above fill 40 bytes; a larger header size, such as 108 or 124, is filled up with
  // zeros. Negative widths and heights pass through the cast as two's complement.
  dib.resize(headerSize, 0);
  dib.insert(dib.end(), rest.begin(), rest.end());
  return dib;
}

// The caller owns the returned block: it either frees it with GlobalFree or hands it to
// SetClipboardData, after which the clipboard owns it. Clipboard data has to be in movable memory.
HGLOBAL ToGlobal(const Bytes& bytes)
{
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (h && !bytes.empty()) {
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  return h;
}

Bytes FromGlobal(HGLOBAL h)
{
  const auto* p = static_cast<const std::uint8_t*>(GlobalLock(h));
  // The copy covers the whole block, so comparing the result also checks the block's size.
  Bytes out(p, p + GlobalSize(h));
  GlobalUnlock(h);
  return out;
}

struct Saved {
  bool ok { false };
  Bytes bytes;
  std::string error;
};

Saved SaveDib(const Bytes& dib, bool withSize = true)
{
  Saved s;
  LArchiveXString<XAString<char>> archive(64);
  // An empty vector stands for a missing DIB and is passed as null. The size of the block goes
  // along so that SaveDIB can detect data that ends too early.
  s.ok = SaveDIB(archive, dib.empty() ? nullptr : reinterpret_cast<const BITMAPINFOHEADER*>(dib.data()), nullptr,
                 nullptr, withSize ? std::int64_t(dib.size()) : -1);
  archive.Flush();
  XAString<char> str = archive.GetString();
  s.bytes.assign(str.CStr(), str.CStr() + str.Length());
  s.error = archive.GetErrorText().CStr();
  return s;
}

} // namespace

TEST(PackedDib, SaveDibAddsTheFileHeader)
{
  // 8 bits, colours used 2: a two-entry table; image size computed and stored.
  const Bytes rest = { 1, 2, 3, 0, 4, 5, 6, 0, 0, 1, 1, 0, 0, 0, 0, 0 };
  // Three 8-bit pixels are padded to 4 bytes a row, so two rows take 8. The pixels start at 14 +
  // 40 + 8 = 62 and the file ends at 70. The height of -2 marks top-down rows, so the first stored
  // row, 0 1 1, is row 0 of the decoded image.
  Saved s = SaveDib(MakeDib(40, 3, -2, 8, 0, 0, 2, rest));
  ASSERT_TRUE(s.ok) << s.error;
  ASSERT_EQ(s.bytes.size(), 14u + 40u + 8u + 8u);
  EXPECT_EQ(Le(s.bytes, 2, 4), 70u);
  EXPECT_EQ(Le(s.bytes, 10, 4), 62u);
  EXPECT_EQ(Le(s.bytes, 14 + 20, 4), 8u); // image size filled in
  EXPECT_EQ(Bytes(s.bytes.begin() + 54, s.bytes.end()), rest);
  LHMemPtr image = ReadBack(s.bytes);
  EXPECT_EQ(PixelByte(Img(image), 1, 0, 0), 1);
  EXPECT_EQ(PixelByte(Img(image), 0, 1, 0), 0);

  // 4 bits without colours used: 16 entries.
  Bytes table16(64, 0);
  Saved four = SaveDib(MakeDib(40, 1, 1, 4, 0, 0, 0, Concat({ table16, { 0x10, 0, 0, 0 } })));
  ASSERT_TRUE(four.ok) << four.error;
  EXPECT_EQ(Le(four.bytes, 10, 4), 14u + 40u + 64u);

  // Bit-field masks travel with the header, and the pixels are taken after them.
  const Bytes masks = { 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0 };
  // Compression 3 means bit fields: three 4-byte masks follow the header, which moves the pixels
  // to 14 + 40 + 12 = 66. The masks put red in the third byte, so 30 20 10 00 decodes to 0x102030.
  Saved fields = SaveDib(MakeDib(40, 1, 1, 32, 3, 4, 0, Concat({ masks, { 0x30, 0x20, 0x10, 0 } })));
  ASSERT_TRUE(fields.ok) << fields.error;
  EXPECT_EQ(Le(fields.bytes, 10, 4), 66u);
  EXPECT_EQ(Pixel32(Img(ReadBack(fields.bytes)), 0, 0), 0x102030u);
}

TEST(PackedDib, SaveDibRefusals)
{
  // An empty error text marks the one case that must succeed. It has exactly the 4 bytes its
  // padded row needs, whereas the 4 x 4 case needs 4 rows of 12 bytes and brings only 4.
  const struct {
    const char* what;
    Bytes dib;
    std::string error;
  } cases[] = {
    { "no DIB", {}, "SaveDIB, bitmap NIL!" },
    { "header of 108 bytes", MakeDib(108, 1, 1, 24, 0, 0, 0, Bytes(4, 0)), "SaveDIB, Unsupported format!" },
    { "complete 24-bit DIB", MakeDib(40, 1, 1, 24, 0, 0, 0, Bytes(4, 0)), "" },
    { "pixels beyond the block", MakeDib(40, 4, 4, 24, 0, 0, 0, Bytes(4, 0)), "SaveDIB, bitmap data incomplete!" },
    { "run-length size beyond the block", MakeDib(40, 4, 4, 8, 1, 5000, 0, Bytes(1024, 0)),
      "SaveDIB, bitmap data incomplete!" },
    { "negative width", MakeDib(40, -4, 1, 24, 0, 0, 0, Bytes(4, 0)), "SaveDIB, Unsupported format!" },
    { "huge height", MakeDib(40, 30000, 0x7FFFFFFF, 32, 0, 0, 0, {}), "SaveDIB, Unsupported format!" },
  };
  for (const auto& c : cases) {
    Saved s = SaveDib(c.dib);
    EXPECT_EQ(s.ok, c.error.empty()) << c.what;
    EXPECT_EQ(s.error, c.error) << c.what;
  }
}

TEST(PackedDib, ReadBmpToHDibStripsTheFileHeader)
{
  const std::size_t blocksBefore = global_memory_block_count();
  LHMemPtr image = MakeImage(2, 2, LRasterImage::kFlagBits32, { 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 1, 1, 1, 0 });
  const Bytes file = Write(image).bytes;
  // With the unsized archive the length of the block can only come from the size stored in the
  // file header, so both ways of reading are covered.
  for (bool sized : { true, false }) {
    HGLOBAL dib = nullptr;
    bool ok = false;
    std::string error;
    if (sized) {
      ByteArchive archive(file);
      ok = LRasterImage::ReadBmpToHDib(archive, dib);
      error = archive.GetErrorText().CStr();
    } else {
      UnsizedArchive archive(file);
      ok = LRasterImage::ReadBmpToHDib(archive, dib);
      error = archive.GetErrorText().CStr();
    }
    ASSERT_TRUE(ok) << error;
    ASSERT_NE(dib, nullptr);
    // A packed DIB is the BMP file without its first 14 bytes.
    EXPECT_EQ(FromGlobal(dib), Bytes(file.begin() + 14, file.end()));

    // And back: the same BMP file.
    LArchiveXString<XAString<char>> out(64);
    ASSERT_TRUE(LRasterImage::SaveHDib(out, dib));
    XAString<char> s = out.GetString();
    EXPECT_EQ(Bytes(s.CStr(), s.CStr() + s.Length()), file);
    // SaveHDib leaves the block with the caller, so it is freed here; otherwise the count after
    // the loop would be too high.
    GlobalFree(dib);
  }
  EXPECT_EQ(global_memory_block_count(), blocksBefore);
}

TEST(PackedDib, ReadBmpToHDibRefusesBadFiles)
{
  const std::size_t blocksBefore = global_memory_block_count();
  Bytes good = Write(MakeImage(1, 1, LRasterImage::kFlagBits32, { 1, 2, 3, 0 })).bytes;
  Bytes wrongType = good;
  wrongType[0] = 'X';
  Bytes tooSmall = good;
  // A stated size of 14 covers the file header alone and leaves nothing for a DIB.
  tooSmall[2] = 14;
  tooSmall[3] = tooSmall[4] = tooSmall[5] = 0;
  Bytes huge = good;
  // States 0x7FFFFFFF bytes, far more than the data holds.
  huge[2] = huge[3] = huge[4] = 0xFF;
  huge[5] = 0x7F;
  const struct {
    const char* what;
    Bytes file;
    bool sized;
    std::string error; // empty: any error
  } cases[] = {
    { "wrong type", wrongType, true, "Invalid BMP file!" },
    { "file size 14", tooSmall, true, "Invalid BMP file!" },
    { "stated size beyond the data", huge, true, "" },
    { "stated size beyond unsized data", huge, false, "UnsizedArchive: end of data!" },
    { "short header", Bytes(good.begin(), good.begin() + 10), true, "" },
  };
  for (const auto& c : cases) {
    // Starts as a non-null value so that the check below proves the handle is set to null on
    // failure.
    HGLOBAL dib = reinterpret_cast<HGLOBAL>(1);
    std::string error;
    bool ok = false;
    if (c.sized) {
      ByteArchive archive(c.file);
      ok = LRasterImage::ReadBmpToHDib(archive, dib);
      error = archive.GetErrorText().CStr();
    } else {
      UnsizedArchive archive(c.file);
      ok = LRasterImage::ReadBmpToHDib(archive, dib);
      error = archive.GetErrorText().CStr();
    }
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(dib, nullptr) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(error, c.error) << c.what;
    }
  }
  // Failed reads must also release whatever block they had already allocated.
  EXPECT_EQ(global_memory_block_count(), blocksBefore);
}

TEST(PackedDib, FromHDib)
{
  // The result starts with a valid image, to show that a failed call clears it instead of leaving
  // the old picture.
  LHMemPtr result = MakeImage(1, 1, LRasterImage::kFlagBits32, { 1, 2, 3, 0 });
  CError e = LRasterImage::FromHDib(nullptr, result, "x", true, false);
  EXPECT_EQ(std::string(e.GetErrorText().CStr()), "HDIB is NULL!");
  EXPECT_TRUE(result.IsNull());

  // A 24-bit DIB of 2 x 1 pixels, bottom-up.
  HGLOBAL dib = ToGlobal(MakeDib(40, 2, 1, 24, 0, 0, 0, { 1, 2, 3, 4, 5, 6, 0, 0 }));
  e = LRasterImage::FromHDib(dib, result, "pasted", true, false);
  ASSERT_FALSE(e.IsError()) << e.GetErrorText().CStr();
  EXPECT_EQ(Img(result)->GetName(), XAString<char>("pasted"));
  EXPECT_EQ(Pixel32(Img(result), 1, 0), 0x060504u); // stored blue, green, red
  GlobalFree(dib);

  // The 124-byte header is turned down with SaveDIB's own message, so FromHDib passes that error
  // on. The image from the successful call above must be gone afterwards.
  HGLOBAL v5 = ToGlobal(MakeDib(124, 1, 1, 24, 0, 0, 0, Bytes(4, 0)));
  e = LRasterImage::FromHDib(v5, result, "x", true, false);
  EXPECT_EQ(std::string(e.GetErrorText().CStr()), "SaveDIB, Unsupported format!");
  EXPECT_TRUE(result.IsNull());
  GlobalFree(v5);
}

namespace {

// Gives each test an empty clipboard and leaves none of its content to later tests. Emptying also
// releases the blocks the clipboard owns, which the block counts below rely on.
class ImageClipboard : public ::testing::Test {
protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear()
  {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
  }
};

} // namespace

TEST_F(ImageClipboard, CopyAndPasteEachFormat)
{
  const Bytes palette = { 0, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0xFF };
  const struct {
    const char* what;
    LHMemPtr image;
    LHMemPtr expected; // as pasted with true colour, alpha off
  } cases[] = {
    // The fourth bytes of an image without alpha come back 0.
    { "32-bit", MakeImage(3, 2, LRasterImage::kFlagBits32, Bytes(24, 0x5A)),
      MakeImage(3, 2, LRasterImage::kFlagBits32, Concat({ Bytes({ 0x5A, 0x5A, 0x5A, 0 }), Bytes({ 0x5A, 0x5A, 0x5A, 0 }),
                                                          Bytes({ 0x5A, 0x5A, 0x5A, 0 }), Bytes({ 0x5A, 0x5A, 0x5A, 0 }),
                                                          Bytes({ 0x5A, 0x5A, 0x5A, 0 }), Bytes({ 0x5A, 0x5A, 0x5A, 0 }) })) },
    { "indexed", MakeImage(5, 3, LRasterImage::kFlagIndexed, { 0, 1, 2, 2, 2, 2, 2, 2, 2, 0, 1, 1, 0, 0, 1 }, palette),
      MakeImage(5, 3, LRasterImage::kFlagIndexed, { 0, 1, 2, 2, 2, 2, 2, 2, 2, 0, 1, 1, 0, 0, 1 }, palette) },
  };
  // Taken while the clipboard is empty. Each copy replaces the earlier CF_DIB block, so two copies
  // add only one block.
  const std::size_t blocksBefore = global_memory_block_count();
  for (const auto& c : cases) {
    ASSERT_FALSE(c.image.IsNull());
    CError e = Img(c.image)->CopyToClipboard();
    ASSERT_FALSE(e.IsError()) << c.what << ": " << e.GetErrorText().CStr();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    LHMemPtr pasted;
    e = LRasterImage::PasteFromClipboard(pasted, "pasted", true, false);
    ASSERT_FALSE(e.IsError()) << c.what << ": " << e.GetErrorText().CStr();
    SCOPED_TRACE(c.what);
    // For the indexed image this compares palette indexes, not the colours in the table.
    ExpectSamePixels(Img(c.expected), Img(pasted));
  }
  // The clipboard holds one block, the last copy's.
  EXPECT_EQ(global_memory_block_count(), blocksBefore + 1);
}

TEST_F(ImageClipboard, CopyKeepsOtherFormats)
{
  ASSERT_TRUE(OpenClipboard(nullptr));
  // After SetClipboardData succeeds the block belongs to the clipboard and must not be freed here.
  HGLOBAL text = ToGlobal({ 'h', 'i', 0 });
  ASSERT_NE(SetClipboardData(CF_TEXT, text), nullptr);
  CloseClipboard();

  LHMemPtr image = MakeImage(1, 1, LRasterImage::kFlagBits32, { 1, 2, 3, 0 });
  ASSERT_FALSE(Img(image)->CopyToClipboard().IsError());
  // Holds only if CopyToClipboard adds its format without emptying the clipboard first.
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
}

TEST_F(ImageClipboard, PasteAndCopyFailures)
{
  LHMemPtr result = MakeImage(1, 1, LRasterImage::kFlagBits32, { 1, 2, 3, 0 });
  CError e = LRasterImage::PasteFromClipboard(result, "x", true, false);
  EXPECT_EQ(std::string(e.GetErrorText().CStr()), "No bitmap on Clipboard!");
  EXPECT_TRUE(result.IsNull());

  // A broken picture on the clipboard gives the decoder's error and leaves the clipboard closed.
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_NE(SetClipboardData(CF_DIB, ToGlobal(MakeDib(40, 4, 4, 24, 0, 0, 0, Bytes(4, 0)))), nullptr);
  CloseClipboard();
  e = LRasterImage::PasteFromClipboard(result, "x", true, false);
  EXPECT_EQ(std::string(e.GetErrorText().CStr()), "SaveDIB, bitmap data incomplete!");
  // CloseClipboard returns FALSE if the clipboard is not open, which proves that the failed paste
  // closed it.
  EXPECT_EQ(CloseClipboard(), FALSE);

  // Another thread holds the clipboard open.
  std::promise<void> opened;
  std::promise<void> release;
  std::thread holder([&] {
    const bool ok = OpenClipboard(nullptr);
    opened.set_value();
    release.get_future().wait_for(std::chrono::seconds(10));
    if (ok)
      CloseClipboard();
  });
  ASSERT_EQ(opened.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const std::size_t blocksBefore = global_memory_block_count();
  LHMemPtr image = MakeImage(1, 1, LRasterImage::kFlagBits32, { 1, 2, 3, 0 });
  const CError copyError = Img(image)->CopyToClipboard();
  const CError pasteError = LRasterImage::PasteFromClipboard(result, "x", true, false);
  // Counted before the holder is released, so the figure shows only what the two refused calls
  // left behind.
  const std::size_t blocksAfter = global_memory_block_count();
  release.set_value();
  holder.join();
  EXPECT_EQ(std::string(copyError.GetErrorText().CStr()), "Cannot open Clipboard!");
  EXPECT_EQ(std::string(pasteError.GetErrorText().CStr()), "Cannot open Clipboard!");
  EXPECT_EQ(blocksAfter, blocksBefore); // the copy's block was not leaked
}
