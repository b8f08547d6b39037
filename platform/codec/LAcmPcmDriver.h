#pragma once
// LAcmPcmDriver: the converter between uncompressed formats (LPcmConverter). It is the one
// driver with the converter capability, so PCM targets are listed under it.

#include "platform/codec/LAcmDriver.h"

class LAcmPcmDriver : public LAcmDriver {
public:
  const char* ShortName() const override { return "PCM Converter"; }
  const char* LongName() const override { return "PCM Sample Size, Channel and Rate Converter"; }
  const char* Features() const override { return "Converts PCM sound between sample sizes, channel counts and rates."; }
  DWORD Support() const override { return ACMDRIVERDETAILS_SUPPORTF_CONVERTER; }
  WORD ProductId() const override { return 1; }

  std::vector<LAcmFormatTagInfo> FormatTags() const override;
  std::vector<LAcmFormatBytes> StandardFormats(WORD tag) const override;
  bool CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& destination) const override;
  bool Suggest(const WAVEFORMATEX& source, WAVEFORMATEX* destination, DWORD size, DWORD flags) const override;
  std::unique_ptr<LAcmConverter> CreateConverter(const WAVEFORMATEX& source, const WAVEFORMATEX& destination,
                                                 bool nonRealtime) const override;
};
