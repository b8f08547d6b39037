/*
 * Lists MPEG formats, judges source and destination pairs, proposes a destination and builds the
 * matching converter. Decoding turns MPEG records into 16-bit PCM and encoding turns 16-bit PCM
 * into layer 3; neither changes the rate or the channel count. The bit rate tables and rate limits
 * at the top decide which layer-3 records are listed and accepted. CreateConverter does not repeat
 * these checks, so a pair should have passed CanConvert first.
 */
#include "platform/codec/LAcmMpegDriver.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/codec/AcmFormats.h"
#include "platform/codec/LMp3Encoder.h"
#include "platform/codec/LMpegAudioDecoder.h"

using namespace acm_formats;

namespace {

// Layer-3 bit rates in kilobits per second: MPEG 1 (32000 Hz and up), MPEG 2 (16000 to
// 24000 Hz) and the ones the encoder offers for MPEG 2.5 (8000 to 12000 Hz).
constexpr int kMpeg1Bitrates[] = { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
constexpr int kMpeg2Bitrates[] = { 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
constexpr int kMpeg25Bitrates[] = { 8, 16, 24, 32, 40, 48, 56, 64 };
constexpr DWORD kMpegRates[] = { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
constexpr DWORD kLowestMpeg1Rate = 32000;
constexpr DWORD kLowestMpeg2Rate = 16000;
// Bytes of a layer-3 frame per bit per second and sample rate: 1152 / 8 for MPEG 1, half
// for the 576-sample frames of MPEG 2 and 2.5.
constexpr DWORD kFrameFactorMpeg1 = 144;
constexpr DWORD kFrameFactorMpeg2 = 72;
constexpr WORD kMp3Extra = sizeof(MPEGLAYER3WAVEFORMAT) - sizeof(WAVEFORMATEX);

template <std::size_t N> bool Contains(const int (&table)[N], int value)
{
  return std::find(std::begin(table), std::end(table), value) != std::end(table);
}

bool IsMpegSource(const WAVEFORMATEX& format)
{
  // Bit rate and block size are not looked at, because the decoder is built from rate and channel
  // count alone.
  return (format.wFormatTag == WAVE_FORMAT_MPEGLAYER3 || format.wFormatTag == WAVE_FORMAT_MPEG) &&
         LAcmMpegDriver::IsMpegRateAndChannels(format.nSamplesPerSec, format.nChannels);
}

bool IsMp3Target(const WAVEFORMATEX& format)
{
  // The remainder test is needed because the division would hide an odd byte rate: 16000 gives 128
  // kbps, but 16001 would round down to 128 as well.
  return format.wFormatTag == WAVE_FORMAT_MPEGLAYER3 &&
         LAcmMpegDriver::IsMpegRateAndChannels(format.nSamplesPerSec, format.nChannels) &&
         format.nAvgBytesPerSec % 125 == 0 &&
         LAcmMpegDriver::IsMp3Bitrate(format.nSamplesPerSec, int(format.nAvgBytesPerSec / 125));
}

int DefaultKbps(DWORD rate, WORD channels)
{
  // Gives 128 kbps for 44100 Hz stereo and 16 for 8000 Hz mono. Each result must stay in the table
  // for its rate, or CanConvert would refuse the format that Suggest proposes.
  const int stereo = rate >= kLowestMpeg1Rate ? 128 : rate >= kLowestMpeg2Rate ? 64 : 32;
  return channels == 2 ? stereo : stereo / 2;
}

} // namespace

bool LAcmMpegDriver::IsMpegRateAndChannels(DWORD rate, WORD channels)
{
  return (channels == 1 || channels == 2) && std::find(std::begin(kMpegRates), std::end(kMpegRates), rate) !=
                                               std::end(kMpegRates);
}

bool LAcmMpegDriver::IsMp3Bitrate(DWORD rate, int kbps)
{
  if (rate >= kLowestMpeg1Rate)
    return Contains(kMpeg1Bitrates, kbps);
  if (rate >= kLowestMpeg2Rate)
    return Contains(kMpeg2Bitrates, kbps);
  return Contains(kMpeg25Bitrates, kbps);
}

MPEGLAYER3WAVEFORMAT LAcmMpegDriver::MakeMp3(DWORD rate, WORD channels, int kbps)
{
  MPEGLAYER3WAVEFORMAT mp3;
  mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  mp3.wfx.nChannels = channels;
  mp3.wfx.nSamplesPerSec = rate;
  // One kilobit is 125 bytes, so 128 kbps becomes 16000 bytes per second; IsMp3Target and
  // CreateConverter divide by the same 125.
  mp3.wfx.nAvgBytesPerSec = DWORD(kbps) * 125;
  mp3.wfx.nBlockAlign = 1;
  mp3.wfx.wBitsPerSample = 0;
  mp3.wfx.cbSize = kMp3Extra;
  mp3.wID = MPEGLAYER3_ID_MPEG;
  mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
  const DWORD factor = rate >= kLowestMpeg1Rate ? kFrameFactorMpeg1 : kFrameFactorMpeg2;
  // Whole bytes of a frame without padding: 144 * 128 * 1000 / 44100 gives 417. The largest
  // product, at 320 kbps, is 46080000 and fits a DWORD.
  mp3.nBlockSize = WORD(factor * DWORD(kbps) * 1000 / rate);
  mp3.nFramesPerBlock = 1;
  mp3.nCodecDelay = 0;
  return mp3;
}

std::vector<LAcmFormatTagInfo> LAcmMpegDriver::FormatTags() const
{
  return { { WAVE_FORMAT_PCM, sizeof(WAVEFORMATEX), "PCM" },
           { WAVE_FORMAT_MPEG, sizeof(MPEG1WAVEFORMAT), "MPEG" },
           { WAVE_FORMAT_MPEGLAYER3, sizeof(MPEGLAYER3WAVEFORMAT), "MPEG Layer-3" } };
}

std::vector<LAcmFormatBytes> LAcmMpegDriver::StandardFormats(WORD tag) const
{
  // PCM yields 18 formats, one per rate and channel count. Layer 3 adds a choice of bit rate and
  // yields 216. WAVE_FORMAT_MPEG can be decoded but not produced, and like an unknown tag it gets
  // an empty list.
  std::vector<LAcmFormatBytes> formats;
  for (DWORD rate : kMpegRates)
    for (WORD channels : { WORD(1), WORD(2) }) {
      if (tag == WAVE_FORMAT_PCM) {
        formats.push_back(ToBytes(MakePcm(rate, channels, 16)));
      } else if (tag == WAVE_FORMAT_MPEGLAYER3) {
        const int* begin = rate >= kLowestMpeg1Rate ? std::begin(kMpeg1Bitrates)
                           : rate >= kLowestMpeg2Rate ? std::begin(kMpeg2Bitrates)
                                                      : std::begin(kMpeg25Bitrates);
        const int* end = rate >= kLowestMpeg1Rate ? std::end(kMpeg1Bitrates)
                         : rate >= kLowestMpeg2Rate ? std::end(kMpeg2Bitrates)
                                                    : std::end(kMpeg25Bitrates);
        for (const int* kbps = begin; kbps != end; ++kbps) {
          const MPEGLAYER3WAVEFORMAT mp3 = MakeMp3(rate, channels, *kbps);
          formats.push_back(ToBytes(mp3.wfx));
        }
      }
    }
  return formats;
}

bool LAcmMpegDriver::CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& destination) const
{
  // Neither converter resamples or remixes, so rate and channel count must agree in both
  // directions.
  if (IsMpegSource(source) && IsPcm16(destination))
    return source.nSamplesPerSec == destination.nSamplesPerSec && source.nChannels == destination.nChannels;
  if (IsPcm16(source) && IsMp3Target(destination))
    return source.nSamplesPerSec == destination.nSamplesPerSec && source.nChannels == destination.nChannels;
  return false;
}

bool LAcmMpegDriver::Suggest(const WAVEFORMATEX& source, WAVEFORMATEX* destination, DWORD size, DWORD flags) const
{
  if (IsMpegSource(source)) {
    if (size < sizeof(WAVEFORMATEX))
      return false;
    // The candidate follows from the source alone. The fields the caller fixed through flags can
    // confirm or reject it but not change it, and a rejection leaves destination untouched.
    const WAVEFORMATEX candidate = MakePcm(source.nSamplesPerSec, source.nChannels, 16);
    if (!SuggestFieldsMatch(candidate, *destination, flags))
      return false;
    *destination = candidate;
    return true;
  }
  // Layer 3 has to be asked for by its tag; PCM without that request gets no suggestion here.
  if (IsPcm16(source) && IsMpegRateAndChannels(source.nSamplesPerSec, source.nChannels) &&
      (flags & ACM_FORMATSUGGESTF_WFORMATTAG) && destination->wFormatTag == WAVE_FORMAT_MPEGLAYER3 &&
      size >= sizeof(MPEGLAYER3WAVEFORMAT)) {
    const MPEGLAYER3WAVEFORMAT candidate =
      MakeMp3(source.nSamplesPerSec, source.nChannels, DefaultKbps(source.nSamplesPerSec, source.nChannels));
    if (!SuggestFieldsMatch(candidate.wfx, *destination, flags))
      return false;
    // The record is longer than WAVEFORMATEX, so a plain assignment through destination would lose
    // the layer-3 fields.
    std::memcpy(static_cast<void*>(destination), &candidate, sizeof(candidate));
    return true;
  }
  return false;
}

std::unique_ptr<LAcmConverter> LAcmMpegDriver::CreateConverter(const WAVEFORMATEX& source,
                                                               const WAVEFORMATEX& destination, bool nonRealtime) const
{
  if (IsMpegSource(source)) {
    auto decoder = std::make_unique<LMpegAudioDecoder>(source.nSamplesPerSec, source.nChannels);
    if (!decoder->Init())
      return nullptr;
    return decoder;
  }
  // A source that is not MPEG is taken as PCM to encode, with the bit rate recovered from the byte
  // rate: 16000 / 125 is 128.
  auto encoder = std::make_unique<LMp3Encoder>(destination.nSamplesPerSec, destination.nChannels,
                                               int(destination.nAvgBytesPerSec / 125), nonRealtime);
  if (!encoder->Init())
    return nullptr;
  return encoder;
}
