/*
 * Answers format questions for uncompressed sound and builds the converter for it. Records are
 * parsed into a layout, and LPcmConverter::Supports has the final word on a pair, both for a
 * direct CanConvert call and for the candidate that Suggest puts together.
 */
#include "platform/codec/LAcmPcmDriver.h"

#include "platform/codec/AcmFormats.h"
#include "platform/codec/LPcmConverter.h"

using namespace acm_formats;

std::vector<LAcmFormatTagInfo> LAcmPcmDriver::FormatTags() const
{
  return { { WAVE_FORMAT_PCM, sizeof(WAVEFORMATEX), "PCM" } };
}

std::vector<LAcmFormatBytes> LAcmPcmDriver::StandardFormats(WORD tag) const
{
  std::vector<LAcmFormatBytes> formats;
  if (tag != WAVE_FORMAT_PCM)
    return formats;
  // Four formats per rate, from 8-bit mono to 16-bit stereo.
  for (DWORD rate : kStandardRates)
    for (WORD bits : { WORD(8), WORD(16) })
      for (WORD channels : { WORD(1), WORD(2) })
        formats.push_back(ToBytes(MakePcm(rate, channels, bits)));
  return formats;
}

bool LAcmPcmDriver::CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& destination) const
{
  if (destination.wFormatTag != WAVE_FORMAT_PCM)
    return false;
  return LPcmConverter::Supports(ParsePcm(source), ParsePcm(destination));
}

bool LAcmPcmDriver::Suggest(const WAVEFORMATEX& source, WAVEFORMATEX* destination, DWORD size, DWORD flags) const
{
  const PcmLayout layout = ParsePcm(source);
  if (layout.kind == SampleKind::None || size < sizeof(WAVEFORMATEX))
    return false;
  if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && destination->wFormatTag != WAVE_FORMAT_PCM)
    return false;
  // Defaults come from the source: integer samples of 3 bytes stay at 24 bits, while other sample
  // kinds become 16-bit. Fields flagged by the caller then replace the defaults.
  WORD bits = WORD(layout.kind == SampleKind::Integer ? layout.bytesPerSample * 8 : 16);
  WORD channels = WORD(layout.channels);
  DWORD rate = layout.rate;
  if (flags & ACM_FORMATSUGGESTF_WBITSPERSAMPLE)
    bits = destination->wBitsPerSample;
  if (flags & ACM_FORMATSUGGESTF_NCHANNELS)
    channels = destination->nChannels;
  if (flags & ACM_FORMATSUGGESTF_NSAMPLESPERSEC)
    rate = destination->nSamplesPerSec;
  // The caller's values were taken over as they are, so the combined format has to pass CanConvert
  // before destination is written.
  const WAVEFORMATEX candidate = MakePcm(rate, channels, bits);
  if (!CanConvert(source, candidate))
    return false;
  *destination = candidate;
  return true;
}

std::unique_ptr<LAcmConverter> LAcmPcmDriver::CreateConverter(const WAVEFORMATEX& source,
                                                              const WAVEFORMATEX& destination, bool nonRealtime) const
{
  auto converter = std::make_unique<LPcmConverter>(ParsePcm(source), ParsePcm(destination), nonRealtime);
  if (!converter->Init())
    return nullptr;
  return converter;
}
