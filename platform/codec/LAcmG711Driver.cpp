/*
 * Decides which A-law, u-law and 16-bit PCM records the driver handles and creates the matching
 * converter. IsLaw and IsPcm16 sort a record into one side or the other, and CanConvert, Suggest
 * and CreateConverter take the direction from that. The sample conversion itself is left to
 * LG711Converter, and no state is kept here.
 */
#include "platform/codec/LAcmG711Driver.h"

#include "platform/codec/AcmFormats.h"
#include "platform/codec/LG711Converter.h"

using namespace acm_formats;

namespace {

constexpr DWORD kLawRates[] = { 8000, 11025, 22050, 44100 };

} // namespace

bool LAcmG711Driver::IsLaw(const WAVEFORMATEX& format)
{
  return (format.wFormatTag == WAVE_FORMAT_ALAW || format.wFormatTag == WAVE_FORMAT_MULAW) &&
         format.wBitsPerSample == 8 && SaneRateAndChannels(format.nSamplesPerSec, format.nChannels) &&
         format.nBlockAlign == format.nChannels;
}

// Reuses the 8-bit PCM arithmetic, since a law sample also takes one byte: 8000 Hz stereo gives a
// block align of 2 and 16000 bytes per second. Only the tag differs.
WAVEFORMATEX LAcmG711Driver::MakeLaw(WORD tag, DWORD rate, WORD channels)
{
  WAVEFORMATEX format = MakePcm(rate, channels, 8);
  format.wFormatTag = tag;
  return format;
}

std::vector<LAcmFormatTagInfo> LAcmG711Driver::FormatTags() const
{
  return { { WAVE_FORMAT_PCM, sizeof(WAVEFORMATEX), "PCM" },
           { WAVE_FORMAT_ALAW, sizeof(WAVEFORMATEX), "CCITT A-Law" },
           { WAVE_FORMAT_MULAW, sizeof(WAVEFORMATEX), "CCITT u-Law" } };
}

// Lists mono before stereo at each rate, and returns an empty list for a foreign tag.
std::vector<LAcmFormatBytes> LAcmG711Driver::StandardFormats(WORD tag) const
{
  std::vector<LAcmFormatBytes> formats;
  for (DWORD rate : kLawRates)
    for (WORD channels : { WORD(1), WORD(2) }) {
      if (tag == WAVE_FORMAT_PCM)
        formats.push_back(ToBytes(MakePcm(rate, channels, 16)));
      else if (tag == WAVE_FORMAT_ALAW || tag == WAVE_FORMAT_MULAW)
        formats.push_back(ToBytes(MakeLaw(tag, rate, channels)));
    }
  return formats;
}

bool LAcmG711Driver::CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& destination) const
{
  const WAVEFORMATEX* law = nullptr;
  const WAVEFORMATEX* pcm = nullptr;
  if (IsLaw(source) && IsPcm16(destination)) {
    law = &source;
    pcm = &destination;
  } else if (IsPcm16(source) && IsLaw(destination)) {
    law = &destination;
    pcm = &source;
  } else {
    return false;
  }
  return law->nSamplesPerSec == pcm->nSamplesPerSec && law->nChannels == pcm->nChannels;
}

// A law source leads to 16-bit PCM. A PCM source needs the tag flag, because nothing else chooses
// between A-law and u-law. The destination is written only after the candidate agrees with the
// flagged fields, so a refusal leaves it untouched.
bool LAcmG711Driver::Suggest(const WAVEFORMATEX& source, WAVEFORMATEX* destination, DWORD size, DWORD flags) const
{
  if (size < sizeof(WAVEFORMATEX))
    return false;
  WAVEFORMATEX candidate;
  if (IsLaw(source)) {
    candidate = MakePcm(source.nSamplesPerSec, source.nChannels, 16);
  } else if (IsPcm16(source) && (flags & ACM_FORMATSUGGESTF_WFORMATTAG) &&
             (destination->wFormatTag == WAVE_FORMAT_ALAW || destination->wFormatTag == WAVE_FORMAT_MULAW)) {
    candidate = MakeLaw(destination->wFormatTag, source.nSamplesPerSec, source.nChannels);
  } else {
    return false;
  }
  if (!SuggestFieldsMatch(candidate, *destination, flags))
    return false;
  *destination = candidate;
  return true;
}

// Relies on CanConvert having accepted the pair: only the source is tested, and any other source
// is taken as PCM to encode. The tag passed on is that of the law side.
std::unique_ptr<LAcmConverter> LAcmG711Driver::CreateConverter(const WAVEFORMATEX& source,
                                                               const WAVEFORMATEX& destination, bool) const
{
  if (IsLaw(source))
    return std::make_unique<LG711Converter>(source.wFormatTag, false);
  return std::make_unique<LG711Converter>(destination.wFormatTag, true);
}
