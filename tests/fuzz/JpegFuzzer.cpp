// The JPEG reader. Control byte: 0 reads at full size; otherwise the picture is shrunk while
// decoding to fit within (16 << (c & 7)) by (16 << (c >> 3 & 7)) pixels.
// Pictures of more than kFuzzMaxPixels are left out, at every scale: shrinking does not help, as
// the library still reads every block. Headers the library cannot read still go to the reader.

// The reader's header brings the library's, with the platform's TRUE and FALSE.
#include "media/image/LJPegReader.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/FuzzTarget.h"
#include "tests/fuzz/ImageReaderFuzzers.h"

namespace {

// Whether the header states more than kFuzzMaxPixels; false when the library finds no readable
// header.
bool JpegTooLarge(const std::uint8_t* data, std::size_t size)
{
  jpeg_decompress_struct info {};
  jpeg_error_mgr errors {};
  info.err = jpeg_std_error(&errors);
  errors.error_exit = [](j_common_ptr) { throw 0; };
  errors.emit_message = [](j_common_ptr, int) {};
  jpeg_create_decompress(&info);
  bool tooLarge = false;
  try {
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK)
      tooLarge = std::int64_t(info.image_width) * info.image_height > kFuzzMaxPixels;
  } catch (int) {
  }
  jpeg_destroy_decompress(&info);
  return tooLarge;
}

} // namespace

NZQ_FUZZ_TARGET(jpeg)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  const std::int32_t maxWidth = control == 0 ? LJPegReader::kNoLimit : 16 << (control & 7);
  const std::int32_t maxHeight = control == 0 ? LJPegReader::kNoLimit : 16 << (control >> 3 & 7);
  if (JpegTooLarge(input.Rest(), input.RestSize()))
    return 0;
  LArchiveXString<XAString<char>> archive(input.Rest(), int(input.RestSize()), false);
  LJPegReader reader;
  LHMemPtr picture;
  if (!reader.Read(picture, nullptr, &archive, maxWidth, maxHeight).IsError())
    FuzzUsePicture(picture);
  return 0;
}
