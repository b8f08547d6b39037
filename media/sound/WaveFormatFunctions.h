#pragma once
// Operations on WAVEFORMATEX records, which the whole sound side passes around: size, copy,
// comparison, reference-counted copies, the archive form, and builders for PCM and MPEG
// records. Every operation accepts null formats. A PCM record is 18 bytes whatever its cbSize
// says; any other record is 18 + cbSize bytes, and a pointer to one must reach that far.
//
// Archive form: one counted byte block, count 0 for no format, otherwise the record's bytes
// (little-endian fields, as the record lies in memory).

#include "media/sound/LMpegAudioHeader.h"
#include "platform/codec/MmReg.h"
#include "platform/sound/WaveFormat.h"
#include "system/defines/amem/AMem.h"

class LArchiveBase;

// Codec delay stated in the layer-3 records built here (samples).
constexpr WORD kWaveFormatMp3CodecDelay = 1393;
// Largest record of the archive form: 18 bytes and an extra size of at most 65535.
constexpr int kWaveFormatMaxRecordBytes = int(sizeof(WAVEFORMATEX)) + 0xFFFF;

// 0 for null; 18 for PCM; 18 + cbSize otherwise.
int WaveFormatSize(const WAVEFORMATEX* format);
// Copies WaveFormatSize bytes (a PCM copy gets cbSize 0); nothing when either is null.
void WaveFormatCopy(const WAVEFORMATEX* source, WAVEFORMATEX* destination);
// False when either is null; else byte equality of the first 16 bytes when a is PCM, of
// 18 + a's cbSize bytes otherwise.
bool WaveFormatEqual(const WAVEFORMATEX* a, const WAVEFORMATEX* b);
// A reference-counted copy (PCM copies get cbSize 0); empty for null or when memory runs out.
AMem<char> WaveFormatToBlob(const WAVEFORMATEX* format);
// The record held by a block, null for an empty one.
inline const WAVEFORMATEX* WaveFormatOf(const AMem<char>& block)
{
  return reinterpret_cast<const WAVEFORMATEX*>(block.Data());
}
// Writes the archive form.
void WaveFormatWrite(const WAVEFORMATEX* format, LArchiveBase& archive);
// Reads the archive form into block (empty for count 0 or an archive error). A count beyond the
// largest record, or bytes that do not hold a whole record, give the error "Invalid sound
// format!" in the archive and an empty block.
void WaveFormatRead(AMem<char>& block, LArchiveBase& archive);

// A PCM record; block align = channels * bits / 8 in 16-bit arithmetic.
void WaveFormatSetPcm(WAVEFORMATEX* format, int samplesPerSecond, int channels, int bits);
// The MPEG layer-3 record (format needs room for MPEGLAYER3WAVEFORMAT).
void WaveFormatSetMp3(WAVEFORMATEX* format, int samplesPerSecond, int channels, int bitRate, int frameLength);
void WaveFormatSetMp3FromHeader(WAVEFORMATEX* format, const LMpegAudioHeader& header);
// The MPEG-1 record (format needs room for MPEG1WAVEFORMAT).
void WaveFormatSetMpeg(WAVEFORMATEX* format, const LMpegAudioHeader& header);
