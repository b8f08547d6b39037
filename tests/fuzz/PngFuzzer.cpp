// The PNG reader; control bit 0 keeps the alpha, clear composites it onto the background.

#include "media/image/LPngReader.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/ImageReaderFuzzers.h"

NZQ_FUZZ_TARGET(png)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  LArchiveXString<XAString<char>> archive(input.Rest(), int(input.RestSize()), false);
  LPngReader reader((control & 1) != 0);
  LHMemPtr picture;
  if (!reader.Read(picture, nullptr, &archive).IsError())
    FuzzUsePicture(picture);
  return 0;
}
