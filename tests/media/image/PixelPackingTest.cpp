// 32-bit rows packed in place into 24-bit DIB rows: row lengths padded to 4 bytes, the first
// three bytes of every pixel in order, zero padding, nothing beyond the packed rows touched.

#include "media/image/PixelPacking.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(PixelPacking, RowsArePaddedToFourBytesAndKeepTheFirstThreeBytesOfEachPixel)
{
  struct Case {
    int width;
    int rowBytes;
  };
  for (const Case c : { Case { 1, 4 }, Case { 2, 8 }, Case { 3, 12 }, Case { 4, 12 }, Case { 321, 964 } }) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(rgb24_row_bytes(c.width), c.rowBytes);
    const int height = 3;
    const std::size_t inBytes = std::size_t(c.width) * 4 * height;
    std::vector<std::uint8_t> pixels(inBytes);
    for (std::size_t i = 0; i < inBytes; ++i)
      pixels[i] = std::uint8_t(i * 7 + 1);
    const std::vector<std::uint8_t> original = pixels;
    pack_rgb32_rows_to_rgb24(c.width, height, pixels.data());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < c.width; ++x)
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(pixels[std::size_t(y) * std::size_t(c.rowBytes) + std::size_t(3 * x + k)],
                    original[(std::size_t(y) * std::size_t(c.width) + std::size_t(x)) * 4 + std::size_t(k)])
            << "row " << y << " pixel " << x;
      for (int pad = 3 * c.width; pad < c.rowBytes; ++pad)
        EXPECT_EQ(pixels[std::size_t(y) * std::size_t(c.rowBytes) + std::size_t(pad)], 0) << "row " << y;
    }
    // What lies behind the packed rows is the input's, untouched.
    for (std::size_t i = std::size_t(c.rowBytes) * height; i < inBytes; ++i)
      ASSERT_EQ(pixels[i], original[i]) << i;
  }
}

TEST(PixelPacking, NothingHappensWithoutPixelsOrSize)
{
  std::vector<std::uint8_t> pixels(16, 0xAB);
  pack_rgb32_rows_to_rgb24(0, 2, pixels.data());
  pack_rgb32_rows_to_rgb24(2, 0, pixels.data());
  pack_rgb32_rows_to_rgb24(-1, 2, pixels.data());
  pack_rgb32_rows_to_rgb24(2, 2, nullptr);
  EXPECT_EQ(pixels, std::vector<std::uint8_t>(16, 0xAB));
}
