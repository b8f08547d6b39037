// The BMP reader: a file read into an image (control bit 0: deeper files become 32 bits; bit 1:
// 32-bit files keep their alpha), and the same bytes through the packed-DIB path of the
// clipboard. Pictures of more than kFuzzMaxPixels are left out, as an RLE picture that ends at
// once is still filled to its stated size; sides beyond the reader's limit are refused before
// any work and still go through.

#include <cstdlib>

#include "media/image/LRasterImage.h"
#include "platform/base/GlobalMemory.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/ImageReaderFuzzers.h"

namespace {

std::int64_t BmpField(const std::uint8_t* at, int bytes, bool isSigned)
{
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | at[i];
  if (bytes == 2)
    return std::uint16_t(value);
  return isSigned ? std::int64_t(std::int32_t(value)) : std::int64_t(value);
}

// Whether the file header and the picture header that follows it state a picture the reader
// would fill and that has more than kFuzzMaxPixels. The old core header has 16-bit sides, the
// others 32-bit ones; a negative height is a top-down picture.
bool BmpTooLarge(const std::uint8_t* data, std::size_t size)
{
  if (size < 26)
    return false;
  const std::uint8_t* header = data + 14;
  const bool core = BmpField(header, 4, false) == 12;
  const std::int64_t width = std::llabs(core ? BmpField(header + 4, 2, false) : BmpField(header + 4, 4, true));
  const std::int64_t height = std::llabs(core ? BmpField(header + 6, 2, false) : BmpField(header + 8, 4, true));
  return width <= LRasterImage::kMaxSide && height <= LRasterImage::kMaxSide && width * height > kFuzzMaxPixels;
}

} // namespace

NZQ_FUZZ_TARGET(bmp)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  if (BmpTooLarge(input.Rest(), input.RestSize()))
    return 0;
  const bool trueColour = (control & 1) != 0;
  const bool alpha = (control & 2) != 0;
  {
    LArchiveXString<XAString<char>> archive(input.Rest(), int(input.RestSize()), false);
    LHMemPtr picture;
    if (LRasterImage::ReadBmp(picture, archive, "fuzz.bmp", trueColour, alpha))
      FuzzUsePicture(picture);
  }
  {
    LArchiveXString<XAString<char>> archive(input.Rest(), int(input.RestSize()), false);
    HGLOBAL dib = nullptr;
    if (LRasterImage::ReadBmpToHDib(archive, dib)) {
      LHMemPtr picture;
      if (!LRasterImage::FromHDib(dib, picture, "fuzz.bmp", trueColour, alpha).IsError())
        FuzzUsePicture(picture);
      GlobalFree(dib);
    }
  }
  return 0;
}
