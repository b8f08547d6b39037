#pragma once
// Packed DIBs and the BMP run-length encoder.
//
// A packed DIB is what a BMP file holds after its 14-byte file header: the 40-byte info header,
// the colour table and the pixel bits in one block, the clipboard's CF_DIB form. Its fields are
// little-endian raw bytes.

#include <cstdint>

#include "platform/gdi/WinGdi.h"
#include "system/archive/LArchiveBase.h"

// Largest encoded size of one row of n bytes, its end code included.
constexpr std::int64_t bmp_rle8_row_bound(std::int64_t n) { return 2 * n + 2; }

// Encodes one row of n palette indices as RLE8 codes into out (room for bmp_rle8_row_bound(n)
// bytes), ending with end-of-line, or end-of-bitmap for the last row. Runs of four or more equal
// bytes, and of two or more where no literal stretch is pending or the run ends the row, become
// encoded runs of at most 254; everything else is written literally. Returns the bytes written.
int bmp_rle8_encode_row(const unsigned char* row, int n, unsigned char* out, bool lastRow);

// Writes a packed DIB as a BMP file at the archive's position. colours and bits may be null:
// the colour table then follows the header in the DIB and the pixel bits follow the table.
// dibBytes, when not negative, is the size of the block holding the DIB: a header that states
// more bytes than it holds is refused instead of read past. Failures are recorded in the
// archive's CError; true when it holds no error.
bool SaveDIB(LArchiveBase& archive, const BITMAPINFOHEADER* dib, const void* colours, const void* bits,
             std::int64_t dibBytes = -1);
