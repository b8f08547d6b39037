#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/image/LRasterImage.h"
#include "media/image/LRowShrinker.h"
#include "tests/media/image/ImageTestFiles.h"

using namespace imagetest;

namespace {

const LRasterImage* Image(const LHMemPtr& p) { return p.As<const LRasterImage>(); }

// A 32-bit image whose four bytes of pixel (x, y) are given by value(x, y, byte).
template <class Value>
LHMemPtr Make(int width, int height, std::int32_t flags, Value value)
{
  std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int i = 0; i < 4; ++i)
        pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + std::size_t(i)] =
          std::uint8_t(value(x, y, i));
  return LRasterImage::CreateFromPixels("p", width, height, 2 * width, flags, 0, nullptr, pixels.data());
}

} // namespace

TEST(RowShrinker, FitSizeKeepsProportionsWithinTheMaxima)
{
  struct Case {
    std::int64_t width, height;
    std::int32_t maxWidth, maxHeight;
    bool ok;
    std::int32_t wantWidth, wantHeight;
  } cases[] = {
    { 300, 200, 4096, 4096, true, 300, 200 },      // fits: its own size
    { 9000, 9000, 4096, 4096, true, 4096, 4096 },  // square
    { 9000, 6000, 4096, 4096, true, 4096, 2731 },  // the width bounds it; 2730.67 rounds up
    { 1000, 20000, 4096, 4096, true, 205, 4096 },  // the height bounds it
    { 8194, 3, 4096, 4096, true, 4096, 1 },        // never below 1
    { 4096, 4097, 4096, 4096, true, 4095, 4096 },  // one over
    { 5000, 100, 100, 4096, true, 100, 2 },        // unequal maxima
    { 0, 10, 4096, 4096, false, 0, 0 },
    { 10, 10, 0, 4096, false, 0, 0 },
  };
  for (const Case& c : cases) {
    std::int32_t w = -1, h = -1;
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(LRowShrinker::FitSize(c.width, c.height, c.maxWidth, c.maxHeight, w, h), c.ok);
    EXPECT_EQ(w, c.wantWidth);
    EXPECT_EQ(h, c.wantHeight);
  }
}

TEST(RowShrinker, EveryPixelIsTheMeanOfTheBlockItCovers)
{
  // 5 x 4 to 2 x 2: columns 0-2 and 3-4, rows 0-1 and 2-3 (blocks of 6 and 4 pixels).
  const LHMemPtr source = Make(5, 4, LRasterImage::kFlagsBits32Alpha, [](int x, int y, int i) {
    return i == 0 ? 10 * x + y : i == 1 ? (x + y) % 2 * 255 : i == 2 ? 200 : 40 * y;
  });
  const LHMemPtr small = Image(source)->Shrink(2, 2);
  ASSERT_FALSE(small.IsNull());
  EXPECT_EQ(Image(small)->Width(), 2);
  EXPECT_EQ(Image(small)->Height(), 2);
  EXPECT_EQ(Image(small)->Flags(), LRasterImage::kFlagsBits32Alpha);
  // Blue: columns 0-2, rows 0-1 hold 0,10,20,1,11,21: mean 10.5, rounded 11.
  EXPECT_EQ(PixelByte(Image(small), 0, 0, 0), 11);
  // Columns 3-4, rows 2-3: 32,42,33,43: mean 37.5, rounded 38.
  EXPECT_EQ(PixelByte(Image(small), 1, 1, 0), 38);
  // Alternating black and white becomes grey rather than one of the two: 3 of 6 are white.
  EXPECT_EQ(PixelByte(Image(small), 0, 0, 1), 128);
  EXPECT_EQ(PixelByte(Image(small), 1, 0, 2), 200);
  // The fourth byte is averaged too: rows 2 and 3 give 80 and 120.
  EXPECT_EQ(PixelByte(Image(small), 1, 1, 3), 100);

  // The own size is the same image; a larger size or a side of 0 none.
  EXPECT_EQ(Image(source)->Shrink(5, 4).Handle(), source.Handle());
  EXPECT_TRUE(Image(source)->Shrink(6, 4).IsNull());
  EXPECT_TRUE(Image(source)->Shrink(0, 2).IsNull());
}

TEST(RowShrinker, IndexedAndSixteenBitImagesAreConvertedFirst)
{
  const std::uint8_t palette[8] = { 0, 10, 20, 30, 0, 50, 60, 70 }; // unused, red, green, blue
  const std::uint8_t indices[8] = { 0, 1, 0, 0, 1, 0, 0, 0 };       // 2 x 2, rows of 4 bytes
  const LHMemPtr indexed =
    LRasterImage::CreateFromPixels("i", 2, 2, 2, LRasterImage::kFlagIndexed, 2, palette, indices);
  const LHMemPtr one = Image(indexed)->Shrink(1, 1);
  ASSERT_FALSE(one.IsNull());
  EXPECT_EQ(Image(one)->Flags() & LRasterImage::kFlagBits32, LRasterImage::kFlagBits32);
  // Blue: two pixels of 30 and two of 70.
  EXPECT_EQ(PixelByte(Image(one), 0, 0, 0), 50);
}

TEST(RowShrinker, ResultComesOnlyOnceEveryRowArrived)
{
  const std::uint8_t row[16] = { 4, 4, 4, 4, 8, 8, 8, 8, 4, 4, 4, 4, 8, 8, 8, 8 };
  LRowShrinker shrinker;
  EXPECT_FALSE(shrinker.Start(4, 3, 5, 1, false)); // wider than the source
  ASSERT_TRUE(shrinker.Start(4, 3, 2, 1, false));
  shrinker.AddRow(row);
  shrinker.AddRow(row);
  EXPECT_TRUE(shrinker.Finish().IsNull()); // a row short; the shrinker starts over
  ASSERT_TRUE(shrinker.Start(4, 3, 2, 1, false));
  for (int i = 0; i < 4; ++i)
    shrinker.AddRow(row); // one more than the source has: ignored
  const LHMemPtr image = shrinker.Finish();
  ASSERT_FALSE(image.IsNull());
  EXPECT_EQ(Pixel32(Image(image), 0, 0), 0x06060606u);
  EXPECT_EQ(Pixel32(Image(image), 1, 0), 0x06060606u);
}

TEST(RowShrinker, TooLargeTextsNameTheSizeAndTheLimit)
{
  struct Case {
    std::int64_t width, height;
    bool tooLarge;
    const char* text;
  } cases[] = {
    { 16384, 16384, false, nullptr },
    { 32767, 8192, false, nullptr },
    { 20000, 20000, true,
      "The picture is too large: 20,000 x 20,000 pixels, at most 268,435,456 (16,384 x 16,384) are allowed!" },
    { 16385, 16384, true,
      "The picture is too large: 16,385 x 16,384 pixels, at most 268,435,456 (16,384 x 16,384) are allowed!" },
    { 40000, 10, true, "The picture is too large: 40,000 x 10 pixels, at most 32,767 are allowed on a side!" },
    { 1, 100000, true, "The picture is too large: 1 x 100,000 pixels, at most 32,767 are allowed on a side!" },
    { 0, 0, false, nullptr },
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LRasterImage::IsTooLarge(c.width, c.height), c.tooLarge) << c.width << "x" << c.height;
    if (c.text) {
      EXPECT_STREQ(LRasterImage::TooLargeText(c.width, c.height).CStr(), c.text);
    }
  }
}
