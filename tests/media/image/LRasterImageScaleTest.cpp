/*
 * Checks how raster images are resized by nearest sampling, both whole and from a region that
 * wraps around the edges. Small images are built whose pixel values name their own position, so an
 * expected row reads directly as the list of source columns that were sampled. Negative target
 * sizes mirror the result, and sizes that cannot be produced give a null image. Results are held
 * through reference-counted handles, and comparing those handles shows when a call returned the
 * source itself or shared its palette.
 */
#include <gtest/gtest.h>

#include <vector>

#include "media/image/LRasterImage.h"
#include "tests/media/image/ImageTestFiles.h"

using namespace imagetest;

namespace {

const LRasterImage* Image(const LHMemPtr& p) { return p.As<const LRasterImage>(); }

// A 32-bit image whose pixel (x, y) is the value 100 * y + x (in its blue byte and a marker in the
// fourth byte), so that every sample names its source.
LHMemPtr Numbered(int width, int height)
{
  // Four bytes per pixel already make every row a multiple of four, so no padding is needed
  // between rows.
  std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
      // The value is cut to one byte, so 100 * y + x must stay below 256 to remain unique; the
      // largest used here is 203, at (3, 2) of a 4 x 3 image.
      p[0] = std::uint8_t(100 * y + x);
      p[3] = 0xEE;
    }
  // The row length is counted in 16-bit words, hence two per 32-bit pixel.
  return LRasterImage::CreateFromPixels("n", width, height, 2 * width, LRasterImage::kFlagBits32, 0, nullptr,
                                        pixels.data());
}

// The blue bytes of one row.
std::vector<int> Row(const LHMemPtr& image, int y)
{
  std::vector<int> row;
  for (int x = 0; x < Image(image)->Width(); ++x)
    row.push_back(PixelByte(Image(image), x, y, 0));
  return row;
}

using V = std::vector<int>;

} // namespace

TEST(ImageScaling, OwnSizeReturnsTheSameHeader)
{
  LHMemPtr source = Numbered(4, 3);
  LHMemPtr same = Image(source)->Scale(4, 3);
  EXPECT_EQ(Image(same)->OwnHandle(), Image(source)->OwnHandle());
  // Same size but a negative height: the rows must be reversed, so the source itself cannot be
  // returned.
  LHMemPtr flipped = Image(source)->Scale(4, -3);
  EXPECT_NE(Image(flipped)->OwnHandle(), Image(source)->OwnHandle());
  EXPECT_EQ(Row(flipped, 0), V({ 200, 201, 202, 203 }));
  EXPECT_EQ(Row(flipped, 1), V({ 100, 101, 102, 103 }));
  EXPECT_EQ(Row(flipped, 2), V({ 0, 1, 2, 3 }));
  EXPECT_EQ(Image(flipped)->GetName(), "n");
  EXPECT_EQ(PixelByte(Image(flipped), 0, 0, 3), 0xEE);
}

TEST(ImageScaling, ScaleSamplesNearestColumnsAndRows)
{
  // Target column x reads source column x * 4 / width, rounded down: width 3 gives 0, 4/3 = 1 and
  // 8/3 = 2. A mirrored target counts from the far edge, so width -2 gives 3 - 0 and 3 - 2, which
  // is { 3, 1 } and not the reverse of { 0, 2 }.
  LHMemPtr row = Numbered(4, 1);
  struct Case {
    int width, height;
    V expected;
  } cases[] = {
    { -4, 1, { 3, 2, 1, 0 } },
    { 8, 1, { 0, 0, 1, 1, 2, 2, 3, 3 } },
    { 2, 1, { 0, 2 } },
    { -2, 1, { 3, 1 } },
    { 3, 2, { 0, 1, 2 } },
  };
  for (const Case& c : cases) {
    LHMemPtr scaled = Image(row)->Scale(c.width, c.height);
    ASSERT_FALSE(scaled.IsNull()) << c.width;
    EXPECT_EQ(Row(scaled, 0), c.expected) << c.width << "x" << c.height;
    EXPECT_EQ(Image(scaled)->Height(), std::abs(c.height));
  }
  // Rows follow the same rule: of six target rows, row 1 reads 1 * 3 / 6 = 0, row 2 reads 1 and
  // row 5 reads 2.
  LHMemPtr tall = Image(Numbered(1, 3))->Scale(1, 6);
  EXPECT_EQ(PixelByte(Image(tall), 0, 1, 0), 0);
  EXPECT_EQ(PixelByte(Image(tall), 0, 2, 0), 100);
  EXPECT_EQ(PixelByte(Image(tall), 0, 5, 0), 200);
}

TEST(ImageScaling, ScaleRegionWrapsAroundTheEdges)
{
  // The arguments are the target size, the region's origin and the region's size. Origin -2 covers
  // columns -2, -1, 0 and 1, which wrap to 2, 3, 0 and 1.
  LHMemPtr row = Numbered(4, 1);
  EXPECT_EQ(Row(Image(row)->ScaleRegion(4, 1, -2, 0, 4, 1), 0), V({ 2, 3, 0, 1 }));
  EXPECT_EQ(Row(Image(row)->ScaleRegion(8, 1, 0, 0, 8, 1), 0), V({ 0, 1, 2, 3, 0, 1, 2, 3 }));
  // The region is wrapped first and mirrored afterwards: columns 1 to 4 read 1, 2, 3, 0 and come
  // out reversed.
  EXPECT_EQ(Row(Image(row)->ScaleRegion(-4, 1, 1, 0, 4, 1), 0), V({ 0, 3, 2, 1 }));
  EXPECT_EQ(Row(Image(row)->ScaleRegion(2, 1, 1, 0, 2, 1), 0), V({ 1, 2 }));
  // Far outside the image in either direction still lands on the same wrapped pixels.
  EXPECT_EQ(Row(Image(row)->ScaleRegion(4, 1, 4 * 1000 + 1, 0, 4, 1), 0), V({ 1, 2, 3, 0 }));
  // The C++ remainder of -3999 by 4 is -3, so a wrapped column needs 4 added to reach 1.
  EXPECT_EQ(Row(Image(row)->ScaleRegion(4, 1, -4 * 1000 + 1, 0, 4, 1), 0), V({ 1, 2, 3, 0 }));

  LHMemPtr column = Numbered(2, 3);
  LHMemPtr up = Image(column)->ScaleRegion(2, 3, 0, -1, 2, 3);
  EXPECT_EQ(Row(up, 0), V({ 200, 201 }));
  EXPECT_EQ(Row(up, 1), V({ 0, 1 }));
  LHMemPtr mirrored = Image(column)->ScaleRegion(2, -2, 0, 1, 2, 2);
  EXPECT_EQ(Row(mirrored, 0), V({ 200, 201 }));
  EXPECT_EQ(Row(mirrored, 1), V({ 100, 101 }));
  // The whole image at the origin is a plain scale.
  EXPECT_EQ(Image(Image(column)->ScaleRegion(2, 3, 0, 0, 2, 3))->OwnHandle(), Image(column)->OwnHandle());
}

TEST(ImageScaling, EveryFormatScalesAsItIs)
{
  // The fourth word only pads the row: three 16-bit pixels take 6 bytes, rounded up to 8.
  const std::uint16_t words[] = { 0x1111, 0x2222, 0x3333, 0 };
  LHMemPtr sixteen = LRasterImage::CreateFromPixels(nullptr, 3, 1, 4, LRasterImage::kFlagBits16, 0, nullptr, words);
  LHMemPtr mirrored = Image(sixteen)->Scale(-3, 1);
  ASSERT_FALSE(mirrored.IsNull());
  EXPECT_EQ(Image(mirrored)->Flags(), LRasterImage::kFlagBits16);
  EXPECT_EQ(PixelWord(Image(mirrored), 0, 0), 0x3333);
  EXPECT_EQ(PixelWord(Image(mirrored), 2, 0), 0x1111);

  const std::uint8_t palette[] = { 0, 1, 2, 3, 0, 4, 5, 6 };
  const std::uint8_t indices[] = { 0, 1, 0, 0 };
  LHMemPtr indexed = LRasterImage::CreateFromPixels(nullptr, 2, 1, 2, LRasterImage::kFlagIndexed, 2, palette, indices);
  LHMemPtr wide = Image(indexed)->Scale(300, 1);
  ASSERT_FALSE(wide.IsNull());
  // The small-image mark of the source is kept as it is, and the palette is shared.
  EXPECT_EQ(Image(wide)->Flags(), 0x11);
  EXPECT_EQ(Image(wide)->GetPaletteHandle(), Image(indexed)->GetPaletteHandle());
  // The raw handle value is saved because the image it is read from is released next; it holds no
  // reference of its own.
  const HMemHandleValue palette1 = Image(indexed)->GetPaletteHandle();
  indexed.Reset();
  HMemBlockHeader header;
  EXPECT_TRUE(hmem_header(palette1, &header)); // kept alive by the scaled copy
  // Column 299 reads 299 * 2 / 300 = 1, whose index 1 selects the palette entry 4, 5, 6.
  EXPECT_EQ(PixelByte(Image(wide), 299, 0, 0), 1);
  LHMemPtr converted = Image(wide)->ConvertTo32Bit();
  EXPECT_EQ(Pixel32(Image(converted), 299, 0), 0x00040506u);
}

TEST(ImageScaling, SizesWithoutAResultGiveAnInvalidImage)
{
  LHMemPtr image = Numbered(4, 2);
  EXPECT_TRUE(Image(image)->Scale(0, 2).IsNull());
  EXPECT_TRUE(Image(image)->Scale(4, 0).IsNull());
  // The magnitude of INT32_MIN does not fit in 32 bits, so it cannot be negated into a width.
  EXPECT_TRUE(Image(image)->Scale(INT32_MIN, 2).IsNull());
  // 40000 is above the limit of 32,767 pixels on a side.
  EXPECT_TRUE(Image(image)->Scale(40000, 2).IsNull());
  EXPECT_TRUE(Image(image)->ScaleRegion(0, 2, 1, 1, 2, 2).IsNull());
  EXPECT_TRUE(Image(image)->ScaleRegion(2, 2, 1, 1, 0, 2).IsNull());
  // Huge regions and offsets stay inside the image.
  LHMemPtr far = Image(image)->ScaleRegion(3, 3, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX);
  ASSERT_FALSE(far.IsNull());
  EXPECT_EQ(Image(far)->Width(), 3);
}
