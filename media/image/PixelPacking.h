#pragma once
// Packing 32-bit pixel rows into the 24-bit rows of a bottom-up DIB, for video writers whose
// compressors take 24 bits per pixel.

#include <cstdint>

// The bytes of one 24-bit DIB row of width pixels: a multiple of 4.
constexpr std::int64_t rgb24_row_bytes(std::int64_t width) { return ((width * 24 + 31) / 32) * 4; }

// Rewrites height rows of width 4-byte pixels (rows of width x 4 bytes, no padding) in place as
// 24-bit rows: of each pixel the first three bytes are kept in their order, every output row
// starts at a multiple of 4 bytes (rgb24_row_bytes) and its padding bytes are zero. The output
// never overtakes the input, so the rewrite is safe in the same block. Nothing happens for a
// null block or a width or height below 1.
void pack_rgb32_rows_to_rgb24(int width, int height, void* pixels);
