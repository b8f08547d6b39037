#pragma once
// LG711Converter: CCITT G.711 companding between 16-bit PCM and 8-bit A-law or u-law, either
// direction, any rate and channel count (samples are independent).

#include <cstdint>

#include "platform/codec/LAcmDriver.h"

class LG711Converter : public LAcmConverter {
public:
  // law is WAVE_FORMAT_ALAW or WAVE_FORMAT_MULAW; encode goes from PCM to the law.
  LG711Converter(WORD law, bool encode) : m_law(law), m_encode(encode) {}

  static BYTE EncodeALaw(std::int16_t sample);
  static std::int16_t DecodeALaw(BYTE code);
  static BYTE EncodeMuLaw(std::int16_t sample);
  static std::int16_t DecodeMuLaw(BYTE code);

  bool Convert(const BYTE* source, DWORD length, bool end, DWORD& used, std::vector<BYTE>& out) override;
  DWORD MaxOutputFor(DWORD sourceBytes) const override;
  DWORD MaxInputFor(DWORD destinationBytes) const override;

private:
  WORD m_law { WAVE_FORMAT_MULAW };
  bool m_encode { false };
};
