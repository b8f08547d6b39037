/*
 * Checks LJPegReader by writing small JPEGs with libjpeg in memory, reading them back and
 * comparing sizes, pixels and error texts. A JpegSpec and a pixel callback go through WriteJpeg to
 * become bytes, which ReadBytes wraps in an archive and hands to the reader. Damaged input is made
 * by cutting or patching the bytes of a good picture. JPEG is lossy, so decoded colours are
 * compared with their source values within a margin. The reader belongs to the test, and several
 * tests send many pictures through one reader, which also shows that one read leaves nothing
 * behind that spoils the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "media/image/LJPegReader.h"
#include "media/image/LRasterImage.h"
#include "tests/media/image/ImageTestFiles.h"

using namespace imagetest;

namespace {

using PixelFn = std::function<void(int x, int y, std::uint8_t* sample)>;

// The defaults give a 16 x 16 baseline RGB picture, the size that Halves is written for. The
// component count also selects the input colour space in WriteJpeg: 4 is CMYK, 3 is RGB and other
// values are taken as grey.
struct JpegSpec {
  int width { 16 };
  int height { 16 };
  int components { 3 };
  bool progressive { false };
  int appMarkerBytes { 0 }; // an APP1 marker of this many bytes, which the decoder skips
  // Four-component pictures: the colour space stored (CMYK or YCCK) and whether the Adobe marker
  // is written.
  J_COLOR_SPACE stored { JCS_CMYK };
  // Read by WriteJpeg only for four components; other pictures keep the markers libjpeg chooses by
  // default.
  bool adobeMarker { true };
};

// A JPEG written by libjpeg into memory.
Bytes WriteJpeg(const JpegSpec& spec, const PixelFn& pixel)
{
  // The error manager has to be in place before jpeg_create_compress, which can already report
  // errors through it. The standard manager ends the process on a fatal error, so a spec must
  // describe a picture libjpeg can write.
  jpeg_compress_struct c {};
  jpeg_error_mgr e {};
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Starting from a null pointer and size 0 makes libjpeg allocate the buffer itself and replace
  // it as the data grows. The final pointer and size are known only after jpeg_finish_compress.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = JDIMENSION(spec.width);
  c.image_height = JDIMENSION(spec.height);
  c.input_components = spec.components;
  // The input colour space must be set before jpeg_set_defaults, which derives the stored colour
  // space and the component settings from it.
  c.in_color_space = spec.components == 4 ? JCS_CMYK : spec.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  if (spec.components == 4) {
    jpeg_set_colorspace(&c, spec.stored);
    // This follows jpeg_set_colorspace because that call sets the Adobe flag itself, to on for
    // both CMYK and YCCK. In the opposite order a spec without the marker would still get one.
    c.write_Adobe_marker = spec.adobeMarker ? 1 : 0;
  }
  // Quality 95 keeps the loss small enough for the margins the tests allow.
  jpeg_set_quality(&c, 95, 1);
  if (spec.progressive)
    jpeg_simple_progression(&c);
  jpeg_start_compress(&c, 1);
  // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline, so the
  // block belongs exactly here. A marker's length field has 16 bits and counts its own two bytes,
  // which limits the payload to 65533 bytes.
  if (spec.appMarkerBytes > 0) {
    std::vector<JOCTET> app(std::size_t(spec.appMarkerBytes), 0x5A);
    jpeg_write_marker(&c, JPEG_APP0 + 1, app.data(), unsigned(spec.appMarkerBytes));
  }
  std::vector<JSAMPLE> row(std::size_t(spec.width) * std::size_t(spec.components));
  // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own and the
  // callback gets the current row as y. One row buffer is filled again for each line.
  while (c.next_scanline < c.image_height) {
    for (int x = 0; x < spec.width; ++x)
      pixel(x, int(c.next_scanline), &row[std::size_t(x) * std::size_t(spec.components)]);
    JSAMPROW rows[1] = { row.data() };
    jpeg_write_scanlines(&c, rows, 1);
  }
  // Finishing writes the end marker and stores the final address and size in out and size, so the
  // copy must come after it. The buffer came from malloc inside libjpeg and the caller frees it;
  // jpeg_destroy_compress does not.
  jpeg_finish_compress(&c);
  Bytes bytes(out, out + size);
  std::free(out);
  jpeg_destroy_compress(&c);
  return bytes;
}

// Left half red, right half blue.
void Halves(int x, int, std::uint8_t* rgb)
{
  rgb[0] = x < 8 ? 255 : 0;
  rgb[1] = 0;
  rgb[2] = x < 8 ? 0 : 255;
}

// Writes three samples, so it needs a three-component spec. A uniform picture has the same value
// at each scale, which lets the shrinking test check a pixel without knowing how pixels were
// merged.
void Flat(int, int, std::uint8_t* sample) { sample[0] = sample[1] = sample[2] = 128; }

// The result of one read. The arrow operator reaches into the image, so the tests assert that
// there is no error before they use it; calling operator->() by name yields the plain pointer that
// PixelByte takes.
struct Decoded {
  CError error;
  LHMemPtr image;
  const LRasterImage* operator->() const { return image.As<const LRasterImage>(); }
};

// The null name sends the read to the archive. That archive ends with this call, while the tests
// look at the picture afterwards, so the picture must not depend on it.
Decoded ReadBytes(LJPegReader& reader, const Bytes& bytes, std::int32_t maxWidth = LJPegReader::kNoLimit,
                  std::int32_t maxHeight = LJPegReader::kNoLimit)
{
  Decoded d;
  ByteArchive archive(bytes);
  d.error = reader.Read(d.image, nullptr, &archive, maxWidth, maxHeight);
  return d;
}

// The offset of the first marker code after 0xFF, or npos.
std::size_t FindMarker(const Bytes& bytes, std::uint8_t code)
{
  // Adding 1 to i, instead of subtracting 1 from the size, keeps the bound right for empty input,
  // where the unsigned size would wrap around.
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == code)
      return i;
  return std::string::npos;
}

// The baseline frame header. After the two marker bytes come a two-byte length, one byte of
// precision, two of height, two of width and the component count, so height is at field 3 and the
// count at field 7 for the patches below.
constexpr std::uint8_t kSof0 = 0xC0;
constexpr std::uint8_t kDqt = 0xDB;

} // namespace

TEST(JPegReader, DecodesColoursIntoBlueGreenRedRows)
{
  LJPegReader reader;
  Decoded d = ReadBytes(reader, WriteJpeg({}, Halves));
  ASSERT_FALSE(d.error.IsError()) << d.error.GetErrorText().CStr();
  ASSERT_FALSE(d.image.IsNull());
  EXPECT_EQ(d->Width(), 16);
  EXPECT_EQ(d->Height(), 16);
  EXPECT_EQ(d->Flags(), LRasterImage::kFlagBits32);
  EXPECT_EQ(d->RowLength(), 32);
  EXPECT_TRUE(d->GetName().IsEmpty());
  const LRasterImage* image = d.operator->();
  // The pixels at x 2 and 13 lie well away from the colour edge at 8, where compression blurs red
  // and blue together. The margin of 40 covers the remaining loss.
  EXPECT_LT(PixelByte(image, 2, 5, 0), 40);  // blue
  EXPECT_GT(PixelByte(image, 2, 5, 2), 215); // red
  EXPECT_GT(PixelByte(image, 13, 5, 0), 215);
  EXPECT_LT(PixelByte(image, 13, 5, 2), 40);
  EXPECT_EQ(PixelByte(image, 13, 5, 3), 0);

  // Grey pictures and progressive ones come out the same way.
  JpegSpec grey;
  grey.components = 1;
  d = ReadBytes(reader, WriteJpeg(grey, [](int, int, std::uint8_t* s) { s[0] = 100; }));
  ASSERT_FALSE(d.error.IsError()) << d.error.GetErrorText().CStr();
  EXPECT_NEAR(PixelByte(d.operator->(), 3, 3, 0), 100, 2);
  // Compared exactly although the value itself has a margin: a grey sample is copied to the
  // colours, so loss may shift them but not apart.
  EXPECT_EQ(PixelByte(d.operator->(), 3, 3, 0), PixelByte(d.operator->(), 3, 3, 2));
  JpegSpec progressive;
  progressive.progressive = true;
  d = ReadBytes(reader, WriteJpeg(progressive, Halves));
  ASSERT_FALSE(d.error.IsError()) << d.error.GetErrorText().CStr();
  EXPECT_GT(PixelByte(d.operator->(), 2, 5, 2), 215);
}

TEST(JPegReader, PrintPicturesInCmykAndYcckBecomeRgb)
{
  // Quadrants of 8 x 8 pixels (whole blocks, so that the colours stay flat) in cyan, magenta,
  // yellow and black ink: red, green, blue and a half grey.
  struct Quadrant {
    // Inks are in the order cyan, magenta, yellow, black, with 255 as full ink. Each expected
    // colour is (255 - ink) * (255 - black) / 255: in the last quadrant that is 255 * 127 / 255 =
    // 127 for all three.
    std::uint8_t ink[4];
    std::uint8_t rgb[3];
  } quadrants[4] = {
    { { 0, 255, 255, 0 }, { 255, 0, 0 } },
    { { 255, 0, 255, 0 }, { 0, 255, 0 } },
    { { 255, 255, 0, 0 }, { 0, 0, 255 } },
    { { 0, 0, 0, 128 }, { 127, 127, 127 } },
  };
  auto quadrant = [](int x, int y) { return (y < 8 ? 0 : 2) + (x < 8 ? 0 : 1); };
  struct Case {
    const char* what;
    J_COLOR_SPACE stored;
    bool adobeMarker; // the programs that write it store inverted inks (255 is no ink)
  } cases[] = {
    { "CMYK with an Adobe marker", JCS_CMYK, true },
    { "YCCK with an Adobe marker", JCS_YCCK, true },
    { "CMYK without a marker", JCS_CMYK, false },
  };
  for (const Case& c : cases) {
    JpegSpec spec;
    spec.components = 4;
    spec.stored = c.stored;
    spec.adobeMarker = c.adobeMarker;
    // The callback supplies CMYK samples in all cases; for YCCK libjpeg converts them while
    // compressing. With the marker the inks are inverted first, so black ink 128 is stored as 127,
    // and the reader has to undo this to reach the same colours.
    const Bytes file = WriteJpeg(spec, [&](int x, int y, std::uint8_t* sample) {
      for (int i = 0; i < 4; ++i) {
        const std::uint8_t ink = quadrants[quadrant(x, y)].ink[i];
        sample[i] = c.adobeMarker ? std::uint8_t(255 - ink) : ink;
      }
    });
    LJPegReader reader;
    Decoded d = ReadBytes(reader, file);
    ASSERT_FALSE(d.error.IsError()) << c.what << ": " << d.error.GetErrorText().CStr();
    ASSERT_EQ(d->Width(), 16);
    // Two rows and two columns give one pixel in each quadrant: (3, 2), (13, 2), (3, 12) and (13,
    // 12).
    for (int y : { 2, 12 })
      for (int x : { 3, 13 }) {
        const Quadrant& q = quadrants[quadrant(x, y)];
        EXPECT_NEAR(PixelByte(d.operator->(), x, y, 2), q.rgb[0], 8) << c.what << " at " << x << "," << y;
        EXPECT_NEAR(PixelByte(d.operator->(), x, y, 1), q.rgb[1], 8) << c.what << " at " << x << "," << y;
        EXPECT_NEAR(PixelByte(d.operator->(), x, y, 0), q.rgb[2], 8) << c.what << " at " << x << "," << y;
        EXPECT_EQ(PixelByte(d.operator->(), x, y, 3), 0);
      }
  }
}

TEST(JPegReader, LargePicturesShrinkByPowersOfTwo)
{
  // The scale is halved until both sides fit: 1000 x 600 is 500 x 300 at 1/2, still too wide, and
  // 250 x 150 at 1/4. The result can be one pixel over the maximum, as 201 at 1/2 is 100.5 and
  // comes out as 101 for a maximum of 100.
  struct Case {
    int width, height;
    std::int32_t maxWidth, maxHeight;
    int expectedWidth, expectedHeight;
  } cases[] = {
    { 1000, 600, 300, 300, 250, 150 },
    { 201, 201, 100, 100, 101, 101 }, // the library rounds up
    { 64, 48, LJPegReader::kNoLimit, LJPegReader::kNoLimit, 64, 48 },
    { 100, 100, 1, 1, 13, 13 },       // 1/8 is the smallest scale
    { 100, 100, 0, -5, 13, 13 },      // maxima below 1 act as 1
  };
  LJPegReader reader;
  for (const Case& c : cases) {
    JpegSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    Decoded d = ReadBytes(reader, WriteJpeg(spec, Flat), c.maxWidth, c.maxHeight);
    ASSERT_FALSE(d.error.IsError()) << c.width << ": " << d.error.GetErrorText().CStr();
    EXPECT_EQ(d->Width(), c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(d->Height(), c.expectedHeight) << c.width << "x" << c.height;
    // The last pixel of the last row shows that the reduced picture is filled to its corner.
    EXPECT_NEAR(PixelByte(d.operator->(), d->Width() - 1, d->Height() - 1, 1), 128, 3);
  }
}

TEST(JPegReader, SkippedMarkersLongerThanTheArchiveBufferAreSkippedInTheArchive)
{
  JpegSpec spec;
  // The marker stands before the picture's tables and data, so a correct blue pixel afterwards
  // shows that decoding resumed at the right place.
  spec.appMarkerBytes = 5000;
  LJPegReader reader;
  Decoded d = ReadBytes(reader, WriteJpeg(spec, Halves));
  ASSERT_FALSE(d.error.IsError()) << d.error.GetErrorText().CStr();
  EXPECT_GT(PixelByte(d.operator->(), 13, 5, 0), 215);
  // The same picture from a source of unknown length.
  UnsizedArchive unsized(WriteJpeg(spec, Halves));
  LHMemPtr image;
  CError error = reader.Read(image, nullptr, &unsized, LJPegReader::kNoLimit, LJPegReader::kNoLimit);
  ASSERT_FALSE(error.IsError()) << error.GetErrorText().CStr();
  EXPECT_EQ(image.As<LRasterImage>()->Width(), 16);
}

TEST(JPegReader, ReadsFilesByName)
{
  TempDir dir;
  const std::string name = dir.Write("pic.jpg", WriteJpeg({}, Halves));
  LJPegReader reader;
  LHMemPtr image;
  CError error = reader.Read(image, name.c_str(), nullptr, LJPegReader::kNoLimit, LJPegReader::kNoLimit);
  ASSERT_FALSE(error.IsError()) << error.GetErrorText().CStr();
  EXPECT_EQ(image.As<LRasterImage>()->Width(), 16);

  // The image still holds the picture read above, so the null check shows that a failed read
  // clears an earlier result.
  error = reader.Read(image, dir.Path("missing.jpg").c_str(), nullptr, 100, 100);
  EXPECT_EQ(error.GetErrorText(), "Read error (jpg1)!");
  EXPECT_TRUE(image.IsNull());
  EXPECT_EQ(reader.Read(image, nullptr, nullptr, 100, 100).GetErrorText(), "Read error (jpg1)!");
  // A file that is not a JPEG goes through the library's own source.
  const std::string text = dir.Write("text.jpg", Bytes { 'h', 'e', 'l', 'l', 'o' });
  error = reader.Read(image, text.c_str(), nullptr, 100, 100);
  EXPECT_EQ(error.GetErrorText(), "Read error!\nJPEG: Not a JPEG file: starts with 0x68 0x65");
}

TEST(JPegReader, MalformedPicturesGiveTheLibrarysMessage)
{
  const Bytes good = WriteJpeg({}, Halves);
  // Overwrites bytes in a copy of the good picture, leaving its size alone. The field offset
  // counts from just after the two marker bytes, so field 0 is the segment's length.
  auto patched = [&](std::uint8_t marker, std::size_t field, std::initializer_list<std::uint8_t> value) {
    Bytes bytes = good;
    const std::size_t at = FindMarker(bytes, marker);
    EXPECT_NE(at, std::string::npos);
    std::size_t i = at + 2 + field;
    for (std::uint8_t v : value)
      bytes[i++] = v;
    return bytes;
  };
  // The error is only the beginning of the expected text, so entries ending in "JPEG: " accept
  // whatever message the library gives. The 60000 x 60000 picture is refused with the reader's own
  // text instead. A marker length of 1 is impossible because the length counts its own two bytes.
  struct Case {
    const char* what;
    Bytes bytes;
    const char* error;
  } cases[] = {
    { "empty", {}, "Read error!\nJPEG: Input file read error" },
    { "ends in the header", Bytes(good.begin(), good.begin() + 100), "Read error!\nJPEG: Input file read error" },
    { "ends in the data", Bytes(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2 + 40)),
      "Read error!\nJPEG: Input file read error" },
    { "not a JPEG", MakeBmp({}), "Read error!\nJPEG: Not a JPEG file: starts with 0x42 0x4d" },
    { "huge dimensions", patched(kSof0, 3, { 0xEA, 0x60, 0xEA, 0x60 }), "Read error (jpg2)!" },
    { "zero height", patched(kSof0, 3, { 0, 0 }), "Read error!\nJPEG: " },
    { "no components", patched(kSof0, 7, { 0 }), "Read error!\nJPEG: " },
    { "bad marker length", patched(kDqt, 0, { 0, 1 }), "Read error!\nJPEG: " },
    { "marker length past the end", patched(kDqt, 0, { 0xFF, 0xF0 }), "Read error!\nJPEG: " },
  };
  LJPegReader reader;
  for (const Case& c : cases) {
    Decoded d = ReadBytes(reader, c.bytes);
    EXPECT_TRUE(d.error.IsError()) << c.what;
    EXPECT_TRUE(d.image.IsNull()) << c.what;
    EXPECT_EQ(d.error.GetErrorText().Find(c.error), 0) << c.what << ": " << d.error.GetErrorText().CStr();
  }
  // The reader is whole again after every failure.
  Decoded d = ReadBytes(reader, good);
  EXPECT_FALSE(d.error.IsError()) << d.error.GetErrorText().CStr();
}

TEST(JPegReader, ProgressivePicturesOfTooManyScansAreAnError)
{
  // The picture's last scan repeated until the picture has the given number of scans. The
  // library only warns about the repeats and decodes them.
  const Bytes picture =
    WriteJpeg({ .components = 1, .progressive = true }, [](int x, int y, std::uint8_t* grey) { *grey = std::uint8_t(x * y); });
  std::size_t lastScan = 0;
  int scans = 0;
  // Compressed data cannot imitate a scan marker, because a 0xFF byte in it is followed by a zero.
  // After the loop lastScan is the offset of the final scan header.
  for (std::size_t i = 0; i + 1 < picture.size(); ++i)
    if (picture[i] == 0xFF && picture[i + 1] == 0xDA) {
      lastScan = i;
      ++scans;
    }
  const std::size_t end = picture.size() - 2;
  ASSERT_GT(scans, 1);
  ASSERT_EQ(picture[end + 1], 0xD9);
  // Copies go in before the two-byte end marker. With 6 scans in the picture, a count of 500 adds
  // 494 copies. Each copy starts at the scan header and reuses the Huffman tables defined earlier.
  auto withScans = [&](int count) {
    Bytes bytes(picture.begin(), picture.begin() + std::ptrdiff_t(end));
    for (int i = scans; i < count; ++i)
      bytes.insert(bytes.end(), picture.begin() + std::ptrdiff_t(lastScan), picture.begin() + std::ptrdiff_t(end));
    bytes.insert(bytes.end(), picture.begin() + std::ptrdiff_t(end), picture.end());
    return bytes;
  };
  LJPegReader reader;
  // Both sides of the limit are tested: exactly kMaxScans decodes, and one more is an error
  // without a picture.
  Decoded d = ReadBytes(reader, withScans(LJPegReader::kMaxScans));
  EXPECT_FALSE(d.error.IsError()) << d.error.GetErrorText().CStr();
  d = ReadBytes(reader, withScans(LJPegReader::kMaxScans + 1));
  EXPECT_EQ(d.error.GetErrorText(), "Read error!\nJPEG: Too many scans in progressive JPEG file (more than 500)");
  EXPECT_TRUE(d.image.IsNull());
}

TEST(JPegReader, AnArchiveHoldingAnErrorIsAReadError)
{
  // The bytes are good, so the failure can come only from the error already in the archive. Its
  // text is not passed on; the caller gets the library's read error.
  ByteArchive archive(WriteJpeg({}, Halves));
  archive.Error().SetError("earlier failure");
  LJPegReader reader;
  LHMemPtr image;
  CError error = reader.Read(image, nullptr, &archive, 100, 100);
  EXPECT_EQ(error.GetErrorText(), "Read error!\nJPEG: Input file read error");
  EXPECT_TRUE(image.IsNull());
}
