#pragma once
// LAcmG711Driver: CCITT G.711 A-law and u-law to and from 16-bit PCM at the same rate and
// channel count (LG711Converter).

#include "platform/codec/LAcmDriver.h"

class LAcmG711Driver : public LAcmDriver {
public:
  const char* ShortName() const override { return "CCITT G.711"; }
  const char* LongName() const override { return "CCITT G.711 A-Law and u-Law Codec"; }
  const char* Features() const override { return "Compresses and decompresses CCITT G.711 A-Law and u-Law sound."; }
  DWORD Support() const override { return ACMDRIVERDETAILS_SUPPORTF_CODEC; }
  WORD ProductId() const override { return 2; }

  std::vector<LAcmFormatTagInfo> FormatTags() const override;
  std::vector<LAcmFormatBytes> StandardFormats(WORD tag) const override;
  bool CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& destination) const override;
  bool Suggest(const WAVEFORMATEX& source, WAVEFORMATEX* destination, DWORD size, DWORD flags) const override;
  std::unique_ptr<LAcmConverter> CreateConverter(const WAVEFORMATEX& source, const WAVEFORMATEX& destination,
                                                 bool nonRealtime) const override;

  // A consistent A-law or u-law record (8 bits, one byte per channel and frame).
  static bool IsLaw(const WAVEFORMATEX& format);
  static WAVEFORMATEX MakeLaw(WORD tag, DWORD rate, WORD channels);
};
