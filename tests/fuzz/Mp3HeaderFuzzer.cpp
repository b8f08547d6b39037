// The MPEG audio frame header: headers searched for through the bytes as the MP3 reader does,
// each decoded into the wave-format records the codecs take.

#include "media/sound/LMpegAudioHeader.h"
#include "media/sound/WaveFormatFunctions.h"
#include "platform/codec/MmReg.h"
#include "system/archive/LArchiveXString.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {
constexpr int kMaxHeaders = 64;
constexpr int kSearchLimit = 4096;
} // namespace

NZQ_FUZZ_TARGET(mp3header)
{
  LArchiveXString<XAString<char>> archive(data, int(size), false);
  for (int i = 0; i < kMaxHeaders; ++i) {
    LMpegAudioHeader header;
    if (!header.Find(archive, kSearchLimit))
      break;
    MPEGLAYER3WAVEFORMAT layer3 {};
    MPEG1WAVEFORMAT mpeg1 {};
    WaveFormatSetMp3FromHeader(&layer3.wfx, header);
    WaveFormatSetMpeg(&mpeg1.wfx, header);
    (void)WaveFormatSize(&layer3.wfx);
    // On to the next frame, as the reader confirms a header by the one that follows it.
    if (header.frameLength > 4)
      archive.SkipRaw(0, header.frameLength - 4);
  }
  return 0;
}
