/*
 * Matches IMA ADPCM records with 16-bit PCM ones and sets up the converter between them.
 * SamplesPerBlock doubles as the validity test, so a result above 0 marks a usable IMA record in
 * CanConvert, Suggest and CreateConverter. Block sizes and full sample counts come from the static
 * helpers of LImaAdpcmConverter, which keeps the records built here in step with what the
 * converter works with.
 */
#include "platform/codec/LAcmImaAdpcmDriver.h"

#include <cstring>

#include "platform/codec/AcmFormats.h"
#include "platform/codec/LImaAdpcmConverter.h"

using namespace acm_formats;

namespace {

constexpr DWORD kImaRates[] = { 8000, 11025, 22050, 44100 };
constexpr WORD kImaBits = 4;
// Derived from the two record sizes, so it covers whatever the IMA record adds after the base
// record.
constexpr WORD kImaExtra = sizeof(IMAADPCMWAVEFORMAT) - sizeof(WAVEFORMATEX);

} // namespace

int LAcmImaAdpcmDriver::SamplesPerBlock(const WAVEFORMATEX& format)
{
  if (format.wFormatTag != WAVE_FORMAT_IMA_ADPCM || format.wBitsPerSample != kImaBits ||
      !SaneRateAndChannels(format.nSamplesPerSec, format.nChannels))
    return 0;
  const int computed = LImaAdpcmConverter::SamplesPerBlock(format.nChannels, format.nBlockAlign);
  if (computed == 0)
    return 0;
  // The stated count is read only when cbSize covers it, and it can only lower the result. If the
  // block has room for 505 samples, a stated 400 gives 400, while 0 or 600 gives 505.
  if (format.cbSize >= kImaExtra) {
    const WORD stated = reinterpret_cast<const IMAADPCMWAVEFORMAT&>(format).wSamplesPerBlock;
    if (stated >= 1 && stated < computed)
      return stated;
  }
  return computed;
}

IMAADPCMWAVEFORMAT LAcmImaAdpcmDriver::MakeIma(DWORD rate, WORD channels)
{
  IMAADPCMWAVEFORMAT ima;
  const int blockAlign = LImaAdpcmConverter::StandardBlockAlign(channels, rate);
  const int samples = LImaAdpcmConverter::SamplesPerBlock(channels, blockAlign);
  ima.wfx.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
  ima.wfx.nChannels = channels;
  ima.wfx.nSamplesPerSec = rate;
  ima.wfx.nBlockAlign = WORD(blockAlign);
  // The product is formed in 64 bits because a high rate times a large block can exceed 32 bits.
  // At 22050 Hz, 512-byte blocks of 1017 samples would give 11100 bytes per second, rounded down.
  ima.wfx.nAvgBytesPerSec = DWORD(std::uint64_t(rate) * blockAlign / samples);
  ima.wfx.wBitsPerSample = kImaBits;
  ima.wfx.cbSize = kImaExtra;
  ima.wSamplesPerBlock = WORD(samples);
  return ima;
}

std::vector<LAcmFormatTagInfo> LAcmImaAdpcmDriver::FormatTags() const
{
  return { { WAVE_FORMAT_PCM, sizeof(WAVEFORMATEX), "PCM" },
           { WAVE_FORMAT_IMA_ADPCM, sizeof(IMAADPCMWAVEFORMAT), "IMA ADPCM" } };
}

std::vector<LAcmFormatBytes> LAcmImaAdpcmDriver::StandardFormats(WORD tag) const
{
  std::vector<LAcmFormatBytes> formats;
  for (DWORD rate : kImaRates)
    for (WORD channels : { WORD(1), WORD(2) }) {
      if (tag == WAVE_FORMAT_PCM) {
        formats.push_back(ToBytes(MakePcm(rate, channels, 16)));
      } else if (tag == WAVE_FORMAT_IMA_ADPCM) {
        const IMAADPCMWAVEFORMAT ima = MakeIma(rate, channels);
        // ToBytes follows cbSize past wfx, so the sample count behind it is copied too. This works
        // because wfx lies inside a complete IMA record.
        formats.push_back(ToBytes(ima.wfx));
      }
    }
  return formats;
}

bool LAcmImaAdpcmDriver::CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& destination) const
{
  const WAVEFORMATEX* ima = nullptr;
  const WAVEFORMATEX* pcm = nullptr;
  if (SamplesPerBlock(source) > 0 && IsPcm16(destination)) {
    ima = &source;
    pcm = &destination;
  } else if (IsPcm16(source) && SamplesPerBlock(destination) > 0) {
    ima = &destination;
    pcm = &source;
  } else {
    return false;
  }
  return ima->nSamplesPerSec == pcm->nSamplesPerSec && ima->nChannels == pcm->nChannels;
}

// The room needed depends on the direction: decoding writes only a base record, encoding the
// longer IMA one. A PCM source gets a suggestion only when the caller fixes the IMA tag through
// the flag. In both directions the flagged fields are compared before anything is written.
bool LAcmImaAdpcmDriver::Suggest(const WAVEFORMATEX& source, WAVEFORMATEX* destination, DWORD size, DWORD flags) const
{
  if (SamplesPerBlock(source) > 0) {
    if (size < sizeof(WAVEFORMATEX))
      return false;
    const WAVEFORMATEX candidate = MakePcm(source.nSamplesPerSec, source.nChannels, 16);
    if (!SuggestFieldsMatch(candidate, *destination, flags))
      return false;
    *destination = candidate;
    return true;
  }
  if (IsPcm16(source) && (flags & ACM_FORMATSUGGESTF_WFORMATTAG) && destination->wFormatTag == WAVE_FORMAT_IMA_ADPCM &&
      size >= sizeof(IMAADPCMWAVEFORMAT)) {
    const IMAADPCMWAVEFORMAT candidate = MakeIma(source.nSamplesPerSec, source.nChannels);
    if (!SuggestFieldsMatch(candidate.wfx, *destination, flags))
      return false;
    // Assigning through the WAVEFORMATEX pointer would drop the sample count, so the whole IMA
    // record is copied as bytes.
    std::memcpy(static_cast<void*>(destination), &candidate, sizeof(candidate));
    return true;
  }
  return false;
}

std::unique_ptr<LAcmConverter> LAcmImaAdpcmDriver::CreateConverter(const WAVEFORMATEX& source,
                                                                   const WAVEFORMATEX& destination, bool) const
{
  // Decoding uses the count from the record, which may be below the block's capacity, so the
  // unused tail of a block yields no samples.
  if (SamplesPerBlock(source) > 0)
    return std::make_unique<LImaAdpcmConverter>(source.nChannels, source.nBlockAlign, SamplesPerBlock(source), false);
  // The encoder fills every block, so it uses the block's full sample count.
  return std::make_unique<LImaAdpcmConverter>(
    destination.nChannels, destination.nBlockAlign,
    LImaAdpcmConverter::SamplesPerBlock(destination.nChannels, destination.nBlockAlign), true);
}
