// The WAV reader (and its fallback for raw MP3 files): a file opened and its sound data read to
// the end. Control bit 0: the file is named ".mp3" rather than ".wav"; bit 1: compressed
// formats are allowed; bit 2: MP3 files are allowed.

#include "media/sound/LWavFile.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {
// Sound bytes read at most: the data of a file is no longer than the file.
constexpr int kMaxReads = 4096;
} // namespace

NZQ_FUZZ_TARGET(wav)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  FuzzTempFile file((control & 1) ? ".mp3" : ".wav", input.Rest(), input.RestSize());
  if (!file.IsValid())
    return 0;
  LWavFile wav;
  if (wav.Open(file.Path(), (control & 2) != 0, (control & 4) != 0)) {
    char buffer[4096];
    for (int i = 0; i < kMaxReads && wav.Read(buffer, int(sizeof buffer)) > 0; ++i) {
    }
  }
  wav.Close();
  return 0;
}
