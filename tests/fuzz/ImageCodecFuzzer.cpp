// The Huffman tables and the image decoder: a codec tables record read from bytes, then
// compressed image records decoded with it, as the show-file reader decodes tag-6 records.
//
// Input: one control byte, then the payload. Control bit 0 clear: the payload is a tables record
// followed by image records; set: the payload holds image records only, decoded with tables the
// target trained on sample images, so that the decoder is reached by inputs that carry no
// valid tables of their own.

#include <memory>

#include "showfile/LBitLArchive.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/FuzzSamples.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

constexpr int kMaxImages = 16;

const LDspImageCodec& TrainedCodec()
{
  static const std::unique_ptr<LDspImageCodec> codec = [] {
    auto trained = std::make_unique<LDspImageCodec>();
    FuzzTrainCodec(*trained, 80, 24);
    return trained;
  }();
  return *codec;
}

} // namespace

NZQ_FUZZ_TARGET(imagecodec)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  LArchiveXString<XAString<char>> archive(input.Rest(), int(input.RestSize()), false);
  const auto ownCodec = std::make_unique<LDspImageCodec>();
  const LDspImageCodec* codec = &TrainedCodec();
  if (!(control & 1)) {
    if (!ownCodec->Read(archive))
      return 0;
    codec = ownCodec.get();
  }
  const auto image = std::make_unique<LDspImage>();
  for (int i = 0; i < kMaxImages && !archive.IsError() && archive.Tell() < archive.GetSize(); ++i) {
    LBitLArchive bits(&archive);
    image->Decompress(*codec, bits);
  }
  return 0;
}
