// The JPEG reader. Control byte: 0 reads at full size; otherwise the picture is shrunk while
// decoding to fit within (16 << (c & 7)) by (16 << (c >> 3 & 7)) pixels.
//
// Pictures whose header states more than a million pixels are not decoded: the reader decodes
// what the header states, at every scale, so a few bytes would keep it busy for seconds on a
// picture of a gigabyte. Headers the library cannot read still go to the reader.

// The reader's header brings the library's, with the platform's TRUE and FALSE.
#include "media/image/LJPegReader.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/ImageReaderFuzzers.h"

namespace {

// Pixels the header states, or 0 when the library finds no readable header.
std::int64_t StatedPixels(const std::uint8_t* data, std::size_t size)
{
  jpeg_decompress_struct info {};
  jpeg_error_mgr errors {};
  info.err = jpeg_std_error(&errors);
  errors.error_exit = [](j_common_ptr) { throw 0; };
  errors.emit_message = [](j_common_ptr, int) {};
  jpeg_create_decompress(&info);
  std::int64_t pixels = 0;
  try {
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK)
      pixels = std::int64_t(info.image_width) * info.image_height;
  } catch (int) {
  }
  jpeg_destroy_decompress(&info);
  return pixels;
}

} // namespace

NZQ_FUZZ_TARGET(jpeg)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  const std::int32_t maxWidth = control == 0 ? LJPegReader::kNoLimit : 16 << (control & 7);
  const std::int32_t maxHeight = control == 0 ? LJPegReader::kNoLimit : 16 << (control >> 3 & 7);
  if (StatedPixels(input.Rest(), input.RestSize()) > 1000000)
    return 0;
  LArchiveXString<XAString<char>> archive(input.Rest(), int(input.RestSize()), false);
  LJPegReader reader;
  LHMemPtr picture;
  if (!reader.Read(picture, nullptr, &archive, maxWidth, maxHeight).IsError())
    FuzzUsePicture(picture);
  return 0;
}
