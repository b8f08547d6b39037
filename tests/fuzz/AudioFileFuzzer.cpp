// LAudioFile, the reader of every sound file the program takes as input (WAV with any codec,
// MP3, Ogg Vorbis, chained Ogg files whose links differ): opened by name, converted to an output
// format and read to the end.
//
// Control byte: bits 0-1 the name's extension (.wav, .ogg, .mp3, .snd); bits 2-4 the output
// rate (kept, 8000, 11025, 22050, 32000, 44100, 48000, 96000); bits 5-6 the channels (kept,
// 1, 2, 6); bit 7 the output bits (kept or 8).

#include <memory>

#include "media/sound/LAudioFile.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {
constexpr const char* kExtensions[] = { ".wav", ".ogg", ".mp3", ".snd" };
constexpr int kRates[] = { 0, 8000, 11025, 22050, 32000, 44100, 48000, 96000 };
constexpr int kChannels[] = { 0, 1, 2, 6 };
// Output bytes read at most: a few seconds of sound, whatever the file claims.
constexpr int kMaxOutputBytes = 4 << 20;
} // namespace

NZQ_FUZZ_TARGET(audiofile)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  FuzzTempFile file(kExtensions[control & 3], input.Rest(), input.RestSize());
  if (!file.IsValid())
    return 0;
  const auto audio = std::make_unique<LAudioFile>();
  if (audio->Open(file.Path())) {
    audio->SetOutputFormat(kRates[control >> 2 & 7], kChannels[control >> 5 & 3], (control & 0x80) ? 8 : 0);
    char buffer[8192];
    int total = 0;
    while (total < kMaxOutputBytes) {
      const int n = audio->Read(buffer, int(sizeof buffer));
      if (n <= 0)
        break;
      total += n;
      (void)audio->GetProgress();
    }
  }
  audio->Close();
  return 0;
}
