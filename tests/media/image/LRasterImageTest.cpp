/*
 * Checks how raster images are created, shared and converted, and how rows of one field are copied
 * between them. An image is a header block that refers to separate blocks for pixels, palette and
 * name, all kept alive by reference counts. Row and total lengths count 16-bit words rather than
 * bytes, and rows are padded to four bytes, which the test data has to respect. Creation and
 * conversion report failure through a null handle, the field copy through false.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media/image/LRasterImage.h"
#include "tests/media/image/ImageTestFiles.h"

using namespace imagetest;

namespace {

// An indexed image of the given size and palette, every pixel index 0.
LHMemPtr Indexed(int width, int height, int entries, const char* name = nullptr)
{
  // A palette entry takes four bytes: one unused, then red, green and blue.
  std::vector<std::uint8_t> palette(std::size_t(entries) * 4, 0);
  const int rowLength = LRasterImage::RowLengthFor(LRasterImage::kFlagIndexed, width);
  // The elements are 16-bit words, the unit of the row length, so the product needs no conversion
  // to bytes.
  std::vector<std::uint16_t> pixels(std::size_t(rowLength) * std::size_t(height), 0);
  return LRasterImage::CreateFromPixels(name, width, height, rowLength, LRasterImage::kFlagIndexed, entries,
                                        palette.data(), pixels.data());
}

// The words must include each row's padding: a width of 3 needs 4 words per row, or the copy would
// read past the vector.
LHMemPtr Words16(int width, int height, const std::vector<std::uint16_t>& words)
{
  return LRasterImage::CreateFromPixels(nullptr, width, height,
                                        LRasterImage::RowLengthFor(LRasterImage::kFlagBits16, width),
                                        LRasterImage::kFlagBits16, 0, nullptr, words.data());
}

const LRasterImage* Image(const LHMemPtr& p) { return p.As<const LRasterImage>(); }

} // namespace

TEST(RasterImage, SmallIndexedFlagFollowsPaletteAndSize)
{
  // The 0x10 bit joins the indexed flag 0x01 only for small images: 64 entries still get it and 65
  // do not, and a side of 257 loses it even with 16 entries.
  struct Case {
    int width, height, entries;
    std::int32_t flags;
  } cases[] = {
    { 200, 100, 16, 0x11 },
    { 200, 100, 64, 0x11 },
    { 200, 100, 65, 0x01 },
    { 257, 100, 16, 0x01 },
    { 256, 257, 16, 0x01 },
  };
  for (const Case& c : cases) {
    LHMemPtr image = Indexed(c.width, c.height, c.entries);
    ASSERT_FALSE(image.IsNull());
    EXPECT_EQ(Image(image)->Flags(), c.flags) << c.width << "x" << c.height << " with " << c.entries;
    EXPECT_EQ(Image(image)->PaletteCount(), c.entries);
    EXPECT_EQ(Image(image)->TotalLength(), Image(image)->RowLength() * c.height);
  }
}

TEST(RasterImage, RowLengthsPadRowsToFourBytes)
{
  // Results are in words: 3 indexed pixels are 3 bytes, padded to 4, so 2 words. Five need 8 bytes
  // and so 4 words, while three 16-bit pixels take 6 bytes, padded to 8, also 4 words.
  EXPECT_EQ(LRasterImage::RowLengthFor(LRasterImage::kFlagIndexed, 3), 2);
  EXPECT_EQ(LRasterImage::RowLengthFor(LRasterImage::kFlagBits16, 3), 4);
  EXPECT_EQ(LRasterImage::RowLengthFor(LRasterImage::kFlagBits32, 3), 6);
  EXPECT_EQ(LRasterImage::RowLengthFor(LRasterImage::kFlagIndexed, 4), 2);
  EXPECT_EQ(LRasterImage::RowLengthFor(LRasterImage::kFlagIndexed, 5), 4);
  EXPECT_EQ(LRasterImage::RowLengthFor(LRasterImage::kFlagBits16, 2), 2);
}

TEST(RasterImage, CreateFromHandlesNeedsPixelsAndAPaletteForItsCount)
{
  // The count is in words: 4 words are the 8 bytes of two indexed rows, each 2 pixels wide and
  // padded to 4 bytes.
  LHMemPtr pixels = LRasterImage::CopyPixels("\0\0\0\0\0\0\0\0", 4);
  ASSERT_FALSE(pixels.IsNull());
  LHMemString noName;
  // A count of 3 entries without a palette block is refused, while a count of 0 without one is
  // accepted below. Pixels are required in either case.
  EXPECT_TRUE(LRasterImage::CreateFromHandles(noName, 2, 2, 2, 1, 3, kHMemNoBlock, pixels.Handle()).IsNull());
  EXPECT_TRUE(LRasterImage::CreateFromHandles(noName, 2, 2, 2, 1, 0, kHMemNoBlock, kHMemNoBlock).IsNull());
  LHMemPtr image = LRasterImage::CreateFromHandles(noName, 2, 2, 2, 1, 0, kHMemNoBlock, pixels.Handle());
  ASSERT_FALSE(image.IsNull());
  EXPECT_EQ(Image(image)->OwnHandle(), image.Handle());
  EXPECT_EQ(Image(image)->GetPixelHandle(), pixels.Handle());
  EXPECT_EQ(Image(image)->GetPaletteHandle(), kHMemNoBlock);

  EXPECT_TRUE(LRasterImage::CopyPixels(nullptr, 4).IsNull());
  EXPECT_TRUE(LRasterImage::CopyPixels("ab", 0).IsNull());
  EXPECT_TRUE(LRasterImage::CopyPalette("abcd", -1).IsNull());
}

TEST(RasterImage, NamesAreKeptOnlyWhenNotEmpty)
{
  LHMemPtr unnamed = Indexed(2, 2, 2, "");
  EXPECT_EQ(Image(unnamed)->NameLength(), 0);
  EXPECT_TRUE(Image(unnamed)->GetName().IsEmpty());
  LHMemPtr named = Indexed(2, 2, 2, "Sky.bmp");
  // The length leaves out the terminating zero.
  EXPECT_EQ(Image(named)->NameLength(), 7);
  EXPECT_EQ(Image(named)->GetName(), "Sky.bmp");
}

TEST(RasterImage, BlocksLiveExactlyAsLongAsTheirReferences)
{
  // Only the difference to this count matters, as other blocks may already be live in the process.
  const int before = hmem_live_blocks();
  {
    LHMemPtr image = Indexed(5, 3, 4, "name");
    EXPECT_EQ(hmem_live_blocks(), before + 4); // header, pixels, palette, name
    // Copying the pointer adds a reference, not a block, so resetting the first one frees nothing
    // until the copy leaves the scope.
    LHMemPtr copy = image;
    image.Reset();
    EXPECT_EQ(hmem_live_blocks(), before + 4);
  }
  EXPECT_EQ(hmem_live_blocks(), before);
}

TEST(RasterImage, ConvertTo32BitOfA32BitImageIsTheSameHeader)
{
  LHMemPtr blank = LRasterImage::CreateBlank("b", 3, 2, true, false);
  ASSERT_FALSE(blank.IsNull());
  EXPECT_EQ(Image(blank)->Flags(), LRasterImage::kFlagBits32);
  EXPECT_EQ(Image(blank)->RowLength(), 6);
  LHMemPtr converted = Image(blank)->ConvertTo32Bit();
  // With nothing to convert, the result shares the source's header, so a change to the pixels of
  // one shows in the other.
  EXPECT_EQ(Image(converted)->OwnHandle(), Image(blank)->OwnHandle());
  // The last argument adds the alpha bit 0x100 to the 32-bit flag 0x4.
  EXPECT_EQ(Image(LRasterImage::CreateBlank(nullptr, 1, 1, true, true))->Flags(), 0x104);
}

TEST(RasterImage, ConvertTo32BitOf16BitWordsLeavesLowBitsClear)
{
  // Each word holds five bits per colour, red highest, and the fourth word pads the row. A full
  // channel of 0x1F is shifted left by three to 0xF8, not stretched to 0xFF.
  LHMemPtr image = Words16(3, 1, { 0x7FFF, 0x001F, 0x7C00, 0 });
  LHMemPtr converted = Image(image)->ConvertTo32Bit();
  ASSERT_FALSE(converted.IsNull());
  const LRasterImage* c = Image(converted);
  EXPECT_EQ(c->Flags(), LRasterImage::kFlagBits32);
  EXPECT_EQ(Pixel32(c, 0, 0), 0x00F8F8F8u);
  EXPECT_EQ(Pixel32(c, 1, 0), 0x000000F8u); // blue
  EXPECT_EQ(Pixel32(c, 2, 0), 0x00F80000u); // red
}

TEST(RasterImage, ConvertTo32BitOfIndexedUsesThePaletteAndBlackBeyondIt)
{
  // Entries: unused, red, green, blue.
  const std::uint8_t palette[] = { 0, 10, 20, 30, 0, 200, 100, 50 };
  // Three one-byte pixels and a padding byte fill the row of 2 words.
  const std::uint8_t indices[] = { 1, 0, 7, 0 }; // index 7 has no entry
  LHMemPtr image = LRasterImage::CreateFromPixels("pal", 3, 1, 2, LRasterImage::kFlagIndexed, 2, palette, indices);
  LHMemPtr converted = Image(image)->ConvertTo32Bit();
  ASSERT_FALSE(converted.IsNull());
  const LRasterImage* c = Image(converted);
  // Entry 1 holds 200, 100, 50, which is C8, 64, 32 in hexadecimal.
  EXPECT_EQ(Pixel32(c, 0, 0), 0x00C86432u);
  EXPECT_EQ(Pixel32(c, 1, 0), 0x000A141Eu);
  EXPECT_EQ(Pixel32(c, 2, 0), 0x00000000u);
  EXPECT_EQ(c->GetName(), "pal");
}

TEST(RasterImage, CopyFieldRowsCopiesOneFieldOfMatchingImages)
{
  auto filled = [](std::uint8_t value) {
    LHMemPtr image = LRasterImage::CreateBlank(nullptr, 2, 4, false, false);
    LHMemPtr pixels = image.As<LRasterImage>()->LockPixels();
    // 2 pixels of 4 bytes in 4 rows: 32 bytes, the whole image without padding.
    std::memset(pixels.Data(), value, 2 * 4 * 4);
    return image;
  };
  LHMemPtr target = filled(0x11);
  LHMemPtr source = filled(0x22);
  // False selects the odd rows 1 and 3 and leaves 0 and 2 alone; true selects the even ones.
  ASSERT_TRUE(target.As<LRasterImage>()->CopyFieldRows(Image(source), false));
  for (int y = 0; y < 4; ++y)
    EXPECT_EQ(PixelByte(Image(target), 1, y, 0), (y & 1) ? 0x22 : 0x11) << "row " << y;
  ASSERT_TRUE(target.As<LRasterImage>()->CopyFieldRows(Image(source), true));
  EXPECT_EQ(PixelByte(Image(target), 0, 0, 0), 0x22);

  // Sources differing in width or only in the alpha flag are refused, as is null, and the target
  // keeps its pixels.
  LHMemPtr wider = LRasterImage::CreateBlank(nullptr, 3, 4, true, false);
  LHMemPtr withAlpha = LRasterImage::CreateBlank(nullptr, 2, 4, true, true);
  LHMemPtr fresh = filled(0x33);
  EXPECT_FALSE(fresh.As<LRasterImage>()->CopyFieldRows(Image(wider), true));
  EXPECT_FALSE(fresh.As<LRasterImage>()->CopyFieldRows(Image(withAlpha), true));
  EXPECT_FALSE(fresh.As<LRasterImage>()->CopyFieldRows(nullptr, true));
  EXPECT_EQ(PixelByte(Image(fresh), 0, 0, 0), 0x33);
}

TEST(RasterImage, CreateBlankRefusesSizesItCannotHold)
{
  EXPECT_TRUE(LRasterImage::CreateBlank(nullptr, 0, 5, true, false).IsNull());
  EXPECT_TRUE(LRasterImage::CreateBlank(nullptr, 5, -1, true, false).IsNull());
  EXPECT_TRUE(LRasterImage::CreateBlank(nullptr, 40000, 1, true, false).IsNull());
  // Each side is within the limit of 32,767, so here the total of nearly 4 GiB is what refuses it.
  EXPECT_TRUE(LRasterImage::CreateBlank(nullptr, 32767, 32767, false, false).IsNull()); // above 1 GiB
}
