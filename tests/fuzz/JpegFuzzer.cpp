// The JPEG reader. Control byte: 0 reads at full size; otherwise the picture is shrunk while
// decoding to fit within (16 << (c & 7)) by (16 << (c >> 3 & 7)) pixels.

#include "media/image/LJPegReader.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/ImageReaderFuzzers.h"

NZQ_FUZZ_TARGET(jpeg)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  const std::int32_t maxWidth = control == 0 ? LJPegReader::kNoLimit : 16 << (control & 7);
  const std::int32_t maxHeight = control == 0 ? LJPegReader::kNoLimit : 16 << (control >> 3 & 7);
  LArchiveXString<XAString<char>> archive(input.Rest(), int(input.RestSize()), false);
  LJPegReader reader;
  LHMemPtr picture;
  if (!reader.Read(picture, nullptr, &archive, maxWidth, maxHeight).IsError())
    FuzzUsePicture(picture);
  return 0;
}
