#pragma once
// LAcmImaAdpcmDriver: IMA ADPCM (4 bits per sample) to and from 16-bit PCM at the same rate and
// channel count (LImaAdpcmConverter).

#include "platform/codec/LAcmDriver.h"

class LAcmImaAdpcmDriver : public LAcmDriver {
public:
  const char* ShortName() const override { return "IMA ADPCM"; }
  const char* LongName() const override { return "IMA ADPCM Audio Codec"; }
  const char* Features() const override { return "Compresses and decompresses IMA ADPCM sound."; }
  DWORD Support() const override { return ACMDRIVERDETAILS_SUPPORTF_CODEC; }
  WORD ProductId() const override { return 3; }

  std::vector<LAcmFormatTagInfo> FormatTags() const override;
  std::vector<LAcmFormatBytes> StandardFormats(WORD tag) const override;
  bool CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& destination) const override;
  bool Suggest(const WAVEFORMATEX& source, WAVEFORMATEX* destination, DWORD size, DWORD flags) const override;
  std::unique_ptr<LAcmConverter> CreateConverter(const WAVEFORMATEX& source, const WAVEFORMATEX& destination,
                                                 bool nonRealtime) const override;

  // The samples per block of a consistent IMA ADPCM record, else 0.
  static int SamplesPerBlock(const WAVEFORMATEX& format);
  static IMAADPCMWAVEFORMAT MakeIma(DWORD rate, WORD channels);
};
