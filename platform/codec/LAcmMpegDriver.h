#pragma once
// LAcmMpegDriver: MPEG audio. Decodes MPEG-1 records (layers I to III) and MPEG layer-3
// records to 16-bit PCM at the stream's rate and channel count (LMpegAudioDecoder), and encodes
// 16-bit PCM to MPEG layer 3 at a constant bit rate (LMp3Encoder).

#include "platform/codec/LAcmDriver.h"

class LAcmMpegDriver : public LAcmDriver {
public:
  const char* ShortName() const override { return "MPEG Layer-3"; }
  const char* LongName() const override { return "MPEG Audio Decoder and Layer-3 Encoder"; }
  const char* Features() const override { return "Decodes MPEG audio layers I to III and encodes MPEG layer 3."; }
  DWORD Support() const override { return ACMDRIVERDETAILS_SUPPORTF_CODEC; }
  WORD ProductId() const override { return 4; }

  std::vector<LAcmFormatTagInfo> FormatTags() const override;
  std::vector<LAcmFormatBytes> StandardFormats(WORD tag) const override;
  bool CanConvert(const WAVEFORMATEX& source, const WAVEFORMATEX& destination) const override;
  bool Suggest(const WAVEFORMATEX& source, WAVEFORMATEX* destination, DWORD size, DWORD flags) const override;
  std::unique_ptr<LAcmConverter> CreateConverter(const WAVEFORMATEX& source, const WAVEFORMATEX& destination,
                                                 bool nonRealtime) const override;

  // A layer-3 record at a constant bit rate (kilobits per second).
  static MPEGLAYER3WAVEFORMAT MakeMp3(DWORD rate, WORD channels, int kbps);
  // An MPEG audio rate (MPEG 1, 2 or 2.5) with one or two channels.
  static bool IsMpegRateAndChannels(DWORD rate, WORD channels);
  // Whether kbps is a layer-3 bit rate of the MPEG version that rate belongs to.
  static bool IsMp3Bitrate(DWORD rate, int kbps);
};
