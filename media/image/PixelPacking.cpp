#include "media/image/PixelPacking.h"

#include <cstddef>
#include <cstring>

void pack_rgb32_rows_to_rgb24(int width, int height, void* pixels)
{
  if (!pixels || width < 1 || height < 1)
    return;
  auto* bytes = static_cast<unsigned char*>(pixels);
  const std::size_t inRow = std::size_t(width) * 4;
  const std::size_t outRow = std::size_t(rgb24_row_bytes(width));
  const std::size_t used = std::size_t(width) * 3;
  // Row y's output starts at y x outRow <= y x inRow, its input's start, and within a row each
  // pixel's 3 bytes land at or before its 4: reading forward never meets a byte already written.
  for (std::size_t y = 0; y < std::size_t(height); ++y) {
    const unsigned char* in = bytes + y * inRow;
    unsigned char* out = bytes + y * outRow;
    for (std::size_t x = 0; x < std::size_t(width); ++x) {
      out[3 * x] = in[4 * x];
      out[3 * x + 1] = in[4 * x + 1];
      out[3 * x + 2] = in[4 * x + 2];
    }
    if (outRow > used)
      std::memset(out + used, 0, outRow - used);
  }
}
