#include "showfile/LQuillonBitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

// The platform's TRUE and FALSE come before the JPEG library's.
#include "platform/base/Win32Types.h"
#include <jpeglib.h>
#include <png.h>
#undef TRUE
#undef FALSE

#include "ShowfileTestUtil.h"
#include "platform/base/CodePage1252.h"
#include "media/image/LRasterImage.h"
#include "system/modules/Crc32.h"
#include "system/modules/hmem/LHMemPtr.h"
#include "tests/system/modules/hmem/HMemPeakHeap.h"

using namespace showtest;

namespace {

void AppendPng(png_structp png, png_bytep data, std::size_t length)
{
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void FlushNothing(png_structp) {}

// A 4 x 3 RGB picture, every pixel red.
Bytes RedPng()
{
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, &AppendPng, &FlushNothing);
  png_set_IHDR(png, info, 4, 3, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  Bytes row { 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0 };
  for (int y = 0; y < 3; ++y)
    png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// A width x height RGB picture whose red grows to the right and green downwards.
Bytes GradientPng(int width, int height)
{
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, &AppendPng, &FlushNothing);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  Bytes row(std::size_t(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      row[std::size_t(x) * 3] = std::uint8_t(x * 255 / width);
      row[std::size_t(x) * 3 + 1] = std::uint8_t(y * 255 / height);
      row[std::size_t(x) * 3 + 2] = 0;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void PutBe32(Bytes& bytes, std::size_t at, std::uint32_t value)
{
  for (int i = 0; i < 4; ++i)
    bytes[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
}

// A picture file that is only its header, stating width x height: all a reader needs to
// refuse it for its size.
Bytes HugePng(std::uint32_t width, std::uint32_t height)
{
  Bytes png = RedPng();
  // The first chunk is IHDR: its length at 8, its type at 12, width and height at 16 and 20.
  PutBe32(png, 16, width);
  PutBe32(png, 20, height);
  PutBe32(png, 29, crc32_calc(&png[12], 17));
  return png;
}

// Compression 1 (run-length, 8 bits) with no data: the rows a file states are not checked
// against the bytes it has.
Bytes HugeBmp(std::int32_t width, std::int32_t height, std::uint8_t bits = 24, std::uint8_t compression = 0)
{
  Bytes bmp { 'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0 };
  for (std::uint32_t v : { std::uint32_t(width), std::uint32_t(height) })
    for (int i = 0; i < 4; ++i)
      bmp.push_back(std::uint8_t(v >> (8 * i)));
  bmp.insert(bmp.end(), { 1, 0, bits, 0, compression });
  bmp.resize(54, 0);
  return bmp;
}

int HeightOf(const LHMemHandle& image)
{
  LHMemPtr ptr(image);
  return ptr.IsNull() ? -1 : ptr.As<LRasterImage>()->Height();
}

// An 8 x 8 grey JPEG.
Bytes GreyJpeg()
{
  jpeg_compress_struct c {};
  jpeg_error_mgr e {};
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buffer, &size);
  c.image_width = 8;
  c.image_height = 8;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, 1);
  JSAMPLE row[8] = { 128, 128, 128, 128, 128, 128, 128, 128 };
  JSAMPROW rows[1] = { row };
  while (c.next_scanline < c.image_height)
    jpeg_write_scanlines(&c, rows, 1);
  jpeg_finish_compress(&c);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  return out;
}

int WidthOf(const LHMemHandle& image)
{
  LHMemPtr ptr(image);
  return ptr.IsNull() ? -1 : ptr.As<LRasterImage>()->Width();
}

Bytes HugeJpeg(std::uint16_t width, std::uint16_t height)
{
  Bytes jpeg = GreyJpeg();
  for (std::size_t at = 2; at + 9 < jpeg.size(); ++at)
    if (jpeg[at] == 0xFF && jpeg[at + 1] == 0xC0) {
      // After the marker: length (2), precision (1), height (2), width (2).
      jpeg[at + 5] = std::uint8_t(height >> 8);
      jpeg[at + 6] = std::uint8_t(height);
      jpeg[at + 7] = std::uint8_t(width >> 8);
      jpeg[at + 8] = std::uint8_t(width);
      break;
    }
  return jpeg;
}

} // namespace

TEST(LQuillonBitmap, KindFromName)
{
  struct Case {
    const char* name;
    LQuillonBitmap::Kind kind;
  } cases[] = { { "a.BMP", LQuillonBitmap::Kind::Bmp }, { "a.dib", LQuillonBitmap::Kind::Bmp },
                { "a.Png", LQuillonBitmap::Kind::Png }, { "a.jpeg", LQuillonBitmap::Kind::Jpeg },
                { "noext", LQuillonBitmap::Kind::Jpeg } };
  for (const Case& c : cases) {
    // A version-0 record takes its kind from the name.
    Bytes record = Written([&](MemArchive& a) {
      a.WriteVersion(0, 0);
      a.WriteCString("x");
      a.WriteCString(c.name);
      for (int i = 0; i < 5; ++i)
        a.WriteFloat(0.0f);
    });
    MemArchive in(ToString(record), -1);
    LQuillonBitmap bitmap;
    bitmap.Read(in);
    EXPECT_FALSE(in.IsError()) << c.name;
    EXPECT_EQ(bitmap.GetKind(), c.kind) << c.name;
  }
  LQuillonBitmap bitmap;
  const XAString<char> png = ToString(RedPng());
  bitmap.Load("dir/sky.BMP", &png, 1, 1, 0, 0, 1);
  EXPECT_EQ(bitmap.GetKind(), LQuillonBitmap::Kind::Png); // the BMP reader failed, PNG took it
}

TEST(LQuillonBitmap, JpegUnderAPngNameFallsBack)
{
  const XAString<char> jpeg = ToString(GreyJpeg());
  LQuillonBitmap bitmap;
  CError error = bitmap.Load("C:\\pictures\\sky.png", &jpeg, 2.0f, 3.0f, 0.5f, -0.5f, 0.75f);
  ASSERT_FALSE(error.IsError()) << error.GetErrorText().CStr();
  EXPECT_EQ(bitmap.GetKind(), LQuillonBitmap::Kind::Jpeg);
  EXPECT_STREQ(bitmap.FileName().CStr(), "sky.png");
  EXPECT_EQ(WidthOf(bitmap.Image()), 8);
  EXPECT_EQ(bitmap.SizeY(), 3.0f);

  Bytes record = Written([&](MemArchive& a) { bitmap.Write(a); });
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[1], 1);
  MemArchive in(ToString(record), -1);
  LQuillonBitmap back;
  back.Read(in);
  EXPECT_FALSE(in.IsError());
  EXPECT_EQ(back.GetKind(), LQuillonBitmap::Kind::Jpeg);
  EXPECT_TRUE(back.Image().IsNull()); // not decoded by reading
  EXPECT_EQ(back.Intensity(), 0.75f);
  EXPECT_EQ(WidthOf(back.Decode()), 8);
}

TEST(LQuillonBitmap, PngRecordCarriesNoKind)
{
  const XAString<char> png = ToString(RedPng());
  LQuillonBitmap bitmap;
  ASSERT_FALSE(bitmap.Load("red.png", &png, 1, 1, 0, 0, 1).IsError());
  Bytes record = Written([&](MemArchive& a) { bitmap.Write(a); });
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[1], 0);
  // Same bytes under a JPEG name: the kind follows the name and decoding falls back.
  LQuillonBitmap renamed = bitmap;
  Bytes renamedRecord = Written([&](MemArchive& a) {
    a.WriteVersion(0, 0);
    a.WriteString(png);
    a.WriteCString("sky.jpg");
    for (int i = 0; i < 5; ++i)
      a.WriteFloat(1.0f);
  });
  MemArchive in(ToString(renamedRecord), -1);
  LQuillonBitmap back;
  back.Read(in);
  EXPECT_EQ(back.GetKind(), LQuillonBitmap::Kind::Jpeg);
  EXPECT_EQ(WidthOf(back.Decode()), 4);
  EXPECT_EQ(back.GetKind(), LQuillonBitmap::Kind::Png);

  // Copies share the decoded image; clearing a copy leaves the original.
  renamed.Clear();
  EXPECT_EQ(WidthOf(bitmap.Image()), 4);

  // A name's letters the code page lacks, carried in the program, are stored as '?': show files
  // keep plain Windows-1252.
  std::string carried;
  cp1252_append_carried(carried, 0x444);
  LQuillonBitmap named;
  ASSERT_FALSE(named.Load(("/pictures/" + carried + "on.png").c_str(), &png, 1, 1, 0, 0, 1).IsError());
  MemArchive stored(ToString(Written([&](MemArchive& a) { named.Write(a); })), -1);
  back.Read(stored);
  EXPECT_STREQ(back.FileName().CStr(), "?on.png");
}

TEST(LQuillonBitmap, EmptyAndDamagedRecords)
{
  LQuillonBitmap empty;
  EXPECT_EQ(Written([&](MemArchive& a) { empty.Write(a); }), (Bytes { 0, 0, 0 }));

  struct Case {
    const char* name;
    Bytes record;
    const char* error;
  } cases[] = {
    { "newer", { 2, 2, 0 }, "Cannot handle incompatible (newer) format!" },
    { "kind 7", { 1, 1, 1, 'x', 5, 's', '.', 'b', 'm', 'p', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      "Incompatible format (481)!" },
    { "bytes cut short", { 1, 1, 200, 1, 2, 3 }, "UnbufferedReadRaw: End of file!" },
  };
  for (const Case& c : cases) {
    MemArchive in(ToString(c.record), -1);
    LQuillonBitmap bitmap;
    bitmap.Read(in);
    EXPECT_STREQ(in.GetErrorText().CStr(), c.error) << c.name;
  }
  MemArchive in(ToString(Bytes { 1, 1, 1, 'x', 5, 's', '.', 'b', 'm', 'p', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }), -1);
  LQuillonBitmap bitmap;
  bitmap.Read(in);
  EXPECT_EQ(bitmap.GetKind(), LQuillonBitmap::Kind::Bmp);
}

TEST(LQuillonBitmap, LoadErrors)
{
  LQuillonBitmap bitmap;
  const XAString<char> junk("not a picture at all");
  CError error = bitmap.Load("x.png", &junk, 1, 1, 0, 0, 1);
  EXPECT_STREQ(error.GetErrorText().CStr(), "Cannot read image! (invalid/unknown format)");
  EXPECT_FALSE(bitmap.HasFile());

  error = bitmap.Load("/nonexistent/folder/x.png", nullptr, 1, 1, 0, 0, 1);
  EXPECT_TRUE(error.IsError());
  EXPECT_FALSE(bitmap.HasFile());

  // From a file on disk.
  const std::string path = (std::filesystem::temp_directory_path() / "showfile_bitmap_test.png").string();
  const Bytes png = RedPng();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  error = bitmap.Load(path.c_str(), nullptr, 1, 1, 0, 0, 1);
  std::filesystem::remove(path);
  EXPECT_FALSE(error.IsError()) << error.GetErrorText().CStr();
  EXPECT_EQ(bitmap.FileBytes().Length(), int(png.size()));
  EXPECT_STREQ(bitmap.FileName().CStr(), "showfile_bitmap_test.png");
}

TEST(LQuillonBitmap, PicturesBeyondTheLimitsAreRefusedWithTheirSize)
{
  // Valid pictures that are only too large: the text says so, and nothing of their format.
  const std::string area =
    "The picture is too large: 20,000 x 20,000 pixels, at most 268,435,456 (16,384 x 16,384) are allowed!";
  struct Case {
    const char* name;
    Bytes bytes;
    std::string reason;
  } cases[] = {
    { "huge.png", HugePng(20000, 20000), area },
    { "wide.png", HugePng(40000, 10),
      "The picture is too large: 40,000 x 10 pixels, at most 32,767 are allowed on a side!" },
    { "huge.jpg", HugeJpeg(20000, 20000), area },
    { "huge.bmp", HugeBmp(20000, -20000), area },
    // 600 MB at the file's 8 bits, within what a block may take: refused for its pixels all the same.
    { "huge8.bmp", HugeBmp(30000, 20000, 8, 1),
      "The picture is too large: 30,000 x 20,000 pixels, at most 268,435,456 (16,384 x 16,384) are allowed!" },
    // The name does not matter: the fallback finds the reader that knows the size.
    { "huge.bmp", HugePng(20000, 20000), area },
  };
  for (const Case& c : cases) {
    for (std::int32_t maximum : { LQuillonBitmap::kNoLimit, 4096 }) {
      LQuillonBitmap bitmap;
      const XAString<char> bytes = ToString(c.bytes);
      HMemPeakHeap heap;
      const CError error = bitmap.Load(c.name, &bytes, 1, 1, 0, 0, 1, maximum, maximum);
      EXPECT_EQ(std::string(error.GetErrorText().CStr()), c.reason) << c.name << " " << maximum;
      // Refused from the header: no reader took memory for the pixels.
      EXPECT_LT(heap.Peak(), 1u << 20) << c.name << " " << maximum;
      EXPECT_FALSE(bitmap.HasFile()) << c.name;
    }
  }
}

TEST(LQuillonBitmap, DecodingWithinMaximaReducesAndKeepsTheImage)
{
  const XAString<char> bytes = ToString(GradientPng(64, 32));
  LQuillonBitmap bitmap;
  ASSERT_FALSE(bitmap.Load("g.png", &bytes, 1, 1, 0, 0, 1, 16, 16).IsError());
  EXPECT_EQ(WidthOf(bitmap.Image()), 16);
  EXPECT_EQ(HeightOf(bitmap.Image()), 8);
  const HMemHandleValue reduced = bitmap.Image().Value();
  EXPECT_EQ(bitmap.Decode(16, 16).Value(), reduced); // kept for the same maxima
  // A copy shares it; the full size is decoded anew.
  LQuillonBitmap copy(bitmap);
  EXPECT_EQ(copy.Image().Value(), reduced);
  EXPECT_EQ(WidthOf(copy.Decode()), 64);
  // The full picture serves smaller maxima by reducing it, and itself for maxima it fits.
  EXPECT_EQ(WidthOf(copy.Decode(32, 32)), 32);
  EXPECT_EQ(HeightOf(copy.Image()), 16);
  EXPECT_EQ(WidthOf(copy.Decode(8, 100)), 8);
  LQuillonBitmap full(bitmap);
  full.ReleaseImage();
  EXPECT_EQ(WidthOf(full.Decode()), 64);
  const HMemHandleValue whole = full.Image().Value();
  EXPECT_EQ(full.Decode(100, 100).Value(), whole);

  // Let go, the image is made again from the bytes; the record that shared it keeps its own.
  bitmap.ReleaseImage();
  EXPECT_TRUE(bitmap.Image().IsNull());
  EXPECT_TRUE(bitmap.HasFile());
  EXPECT_EQ(WidthOf(bitmap.Decode(16, 16)), 16);
  EXPECT_EQ(WidthOf(copy.Image()), 8);

  // A JPEG is halved while it is decoded and reduced the rest of the way after.
  LQuillonBitmap jpeg;
  const XAString<char> grey = ToString(GreyJpeg());
  ASSERT_FALSE(jpeg.Load("g.jpg", &grey, 1, 1, 0, 0, 1, 3, 3).IsError());
  EXPECT_EQ(WidthOf(jpeg.Image()), 3);
  EXPECT_EQ(HeightOf(jpeg.Image()), 3);
}
