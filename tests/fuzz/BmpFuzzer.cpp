// The BMP reader: a file read into an image (control bit 0: deeper files become 32 bits; bit 1:
// 32-bit files keep their alpha), and the same bytes through the packed-DIB path of the
// clipboard.

#include "media/image/LRasterImage.h"
#include "platform/base/GlobalMemory.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/ImageReaderFuzzers.h"

NZQ_FUZZ_TARGET(bmp)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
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
