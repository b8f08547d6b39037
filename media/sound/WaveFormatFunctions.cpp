/*
 * Measures, copies, compares, stores and builds sound format records of varying length.
 * WaveFormatSize decides how many bytes belong to a record; the copy, the blob and both archive
 * directions rely on it, while the comparison works out its own length. The builders fill in PCM,
 * layer-3 and MPEG-1 records whose tag and cbSize then give the right size back. No state is kept
 * between calls, and reading reports its failures through the archive's error.
 */
#include "media/sound/WaveFormatFunctions.h"

#include <cstring>

#include "system/archive/LArchiveBase.h"

namespace {

// The bytes of a PCM record that matter when comparing: all but cbSize.
constexpr int kPcmCompareBytes = 16;
// Values of the MPEG-1 record's head fields.
constexpr WORD kHeadLayerByCode[4] = { 0, ACM_MPEG_LAYER3, ACM_MPEG_LAYER2, ACM_MPEG_LAYER1 };
constexpr WORD kHeadModeByCode[4] = { ACM_MPEG_STEREO, ACM_MPEG_JOINTSTEREO, ACM_MPEG_DUALCHANNEL,
                                      ACM_MPEG_SINGLECHANNEL };

} // namespace

int WaveFormatSize(const WAVEFORMATEX* format)
{
  if (!format)
    return 0;
  if (format->wFormatTag == WAVE_FORMAT_PCM)
    return int(sizeof(WAVEFORMATEX));
  return int(sizeof(WAVEFORMATEX)) + format->cbSize;
}

void WaveFormatCopy(const WAVEFORMATEX* source, WAVEFORMATEX* destination)
{
  if (!source || !destination)
    return;
  std::memmove(static_cast<void*>(destination), source, std::size_t(WaveFormatSize(source)));
  // cbSize means nothing in a PCM record and may hold leftovers, so the copy gets a defined 0.
  if (source->wFormatTag == WAVE_FORMAT_PCM)
    destination->cbSize = 0;
}

bool WaveFormatEqual(const WAVEFORMATEX* a, const WAVEFORMATEX* b)
{
  if (!a || !b)
    return false;
  // The tag and, for other formats, cbSize lie within the compared bytes, so records that differ
  // in either are unequal. PCM stops before cbSize, so leftovers there do not make two equal
  // formats differ.
  const int n = a->wFormatTag == WAVE_FORMAT_PCM ? kPcmCompareBytes : int(sizeof(WAVEFORMATEX)) + a->cbSize;
  return std::memcmp(a, b, std::size_t(n)) == 0;
}

AMem<char> WaveFormatToBlob(const WAVEFORMATEX* format)
{
  AMem<char> block;
  const int size = WaveFormatSize(format);
  if (size == 0 || !block.AllocRaw(size))
    return block;
  WaveFormatCopy(format, reinterpret_cast<WAVEFORMATEX*>(block.Data()));
  return block;
}

void WaveFormatWrite(const WAVEFORMATEX* format, LArchiveBase& archive)
{
  if (!format) {
    archive.WriteCount(0);
    return;
  }
  archive.WriteBlob(format, WaveFormatSize(format));
}

void WaveFormatRead(AMem<char>& block, LArchiveBase& archive)
{
  // Cleared first, so the early returns below leave an empty block and not the record of an
  // earlier call.
  block.Clear();
  const int n = archive.ReadCount();
  if (n <= 0 || archive.IsError())
    return;
  // The count comes from a file: anything longer than a record can be is refused before any
  // memory is taken for it.
  if (n > kWaveFormatMaxRecordBytes) {
    archive.SkipRaw(n, n);
    archive.Error().SetError("Invalid sound format!");
    return;
  }
  if (!block.AllocRaw(n)) {
    archive.Error().SetError("Out of memory!");
    archive.SkipRaw(n, n);
    return;
  }
  archive.ReadRaw(block.Data(), n, n);
  if (archive.IsError()) {
    block.Clear();
    return;
  }
  // The bytes must hold the whole record they describe, or its users would read past them.
  const auto* format = reinterpret_cast<const WAVEFORMATEX*>(block.Data());
  // The length test must come first: WaveFormatSize reads the tag and cbSize, which a shorter
  // block does not hold. With cbSize 12 a record needs 18 + 12 = 30 bytes, so a block of 20 is
  // refused, while one of 32 passes with 2 unused bytes.
  if (n < int(sizeof(WAVEFORMATEX)) || WaveFormatSize(format) > n) {
    block.Clear();
    archive.Error().SetError("Invalid sound format!");
  }
}

void WaveFormatSetPcm(WAVEFORMATEX* format, int samplesPerSecond, int channels, int bits)
{
  if (!format)
    return;
  format->wFormatTag = WAVE_FORMAT_PCM;
  format->nChannels = WORD(channels);
  format->nSamplesPerSec = DWORD(samplesPerSecond);
  format->wBitsPerSample = WORD(bits);
  format->nBlockAlign = WORD(WORD(channels) * WORD(bits) / 8);
  // Uses the block align just stored: 2 channels of 16 bits give 4 bytes, and at 44100 Hz 176400
  // bytes per second.
  format->nAvgBytesPerSec = DWORD(format->nBlockAlign) * DWORD(samplesPerSecond);
  format->cbSize = 0;
}

void WaveFormatSetMp3(WAVEFORMATEX* format, int samplesPerSecond, int channels, int bitRate, int frameLength)
{
  if (!format)
    return;
  MPEGLAYER3WAVEFORMAT mp3;
  mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  mp3.wfx.nChannels = WORD(channels);
  mp3.wfx.nSamplesPerSec = DWORD(samplesPerSecond);
  // Bits to bytes: 128000 gives 16000. A free-format header, whose bit rate is 0, leaves 0 here.
  mp3.wfx.nAvgBytesPerSec = DWORD(bitRate / 8);
  mp3.wfx.nBlockAlign = 1;
  mp3.wfx.wBitsPerSample = 0;
  mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  mp3.wID = MPEGLAYER3_ID_MPEG;
  mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
  mp3.nBlockSize = WORD(frameLength);
  mp3.nFramesPerBlock = 1;
  mp3.nCodecDelay = kWaveFormatMp3CodecDelay;
  // The whole layer-3 record is written, past the end of a plain WAVEFORMATEX; LWavFile passes a
  // record with spare bytes behind it for this.
  std::memcpy(static_cast<void*>(format), &mp3, sizeof(mp3));
}

void WaveFormatSetMp3FromHeader(WAVEFORMATEX* format, const LMpegAudioHeader& header)
{
  WaveFormatSetMp3(format, header.sampleRate, header.channels, header.bitRate, header.frameLength);
}

void WaveFormatSetMpeg(WAVEFORMATEX* format, const LMpegAudioHeader& header)
{
  if (!format)
    return;
  MPEG1WAVEFORMAT mpeg;
  mpeg.wfx.wFormatTag = WAVE_FORMAT_MPEG;
  mpeg.wfx.nChannels = WORD(header.channels);
  mpeg.wfx.nSamplesPerSec = DWORD(header.sampleRate);
  mpeg.wfx.nAvgBytesPerSec = DWORD(header.bitRate / 8);
  mpeg.wfx.nBlockAlign = 1;
  mpeg.wfx.wBitsPerSample = 0;
  // The bytes beyond the base record, so that WaveFormatSize returns the full size of this
  // structure.
  mpeg.wfx.cbSize = sizeof(MPEG1WAVEFORMAT) - sizeof(WAVEFORMATEX);
  // The layer codes run backwards: 1 selects layer 3 and 3 selects layer 1. The mask keeps the
  // index inside the four entries.
  mpeg.fwHeadLayer = kHeadLayerByCode[header.layer & 3];
  mpeg.dwHeadBitrate = DWORD(header.bitRate);
  mpeg.fwHeadMode = kHeadModeByCode[header.mode & 3];
  mpeg.fwHeadModeExt = 0;
  mpeg.wHeadEmphasis = 0;
  mpeg.fwHeadFlags = ACM_MPEG_ID_MPEG1;
  if (header.crc)
    mpeg.fwHeadFlags |= ACM_MPEG_PROTECTIONBIT;
  // Inverted sense: the original flag is set when the header's copy field is not.
  if (!header.copy)
    mpeg.fwHeadFlags |= ACM_MPEG_ORIGINALHOME;
  if (header.rights)
    mpeg.fwHeadFlags |= ACM_MPEG_COPYRIGHT;
  mpeg.dwPTSLow = 0;
  mpeg.dwPTSHigh = 0;
  std::memcpy(static_cast<void*>(format), &mpeg, sizeof(mpeg));
}
