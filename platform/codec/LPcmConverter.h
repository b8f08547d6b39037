#pragma once
// LPcmConverter: converts uncompressed sound between sample sizes (8-bit unsigned, 16, 24 and
// 32-bit integers, 32 and 64-bit floats in), channel counts (equal counts, any count mixed down
// to mono or stereo, mono copied to every channel) and sample rates (through libsamplerate).
// Samples pass through 32-bit floats, which hold 8, 16 and 24-bit integers exactly, so a
// conversion that changes neither rate nor size gives back the very samples.
//
// A down-mix places every source channel by its speaker: front left and right go to their side,
// centre and surrounds to their side (both sides for the centre) at -3 dB, the low-frequency
// channel is dropped. The weights are then scaled so that no output can exceed full scale, which
// makes stereo to mono the mean of both channels.

#include <samplerate.h>

#include <vector>

#include "platform/codec/AcmFormats.h"

class LPcmConverter : public LAcmConverter {
public:
  LPcmConverter(const acm_formats::PcmLayout& source, const acm_formats::PcmLayout& destination, bool nonRealtime);
  ~LPcmConverter() override;
  LPcmConverter(const LPcmConverter&) = delete;
  LPcmConverter& operator=(const LPcmConverter&) = delete;

  // Whether the two layouts convert: both uncompressed, integer output, equal channel counts, a
  // mono source, or a mono or stereo destination.
  static bool Supports(const acm_formats::PcmLayout& source, const acm_formats::PcmLayout& destination);

  // Sets up the rate converter; false when libsamplerate refuses.
  bool Init();

  bool Convert(const BYTE* source, DWORD length, bool end, DWORD& used, std::vector<BYTE>& out) override;
  DWORD MaxOutputFor(DWORD sourceBytes) const override;
  DWORD MaxInputFor(DWORD destinationBytes) const override;

private:
  // Frames converted per pass, which bounds the float buffers.
  static constexpr int kChunkFrames = 4096;
  // Frames a rate converter may still release at the end, per unit of the rate ratio.
  static constexpr int kResampleTailFrames = 4096;

  bool Resampling() const { return m_source.rate != m_destination.rate; }
  // Source frames to floats in the destination's channel layout.
  void DecodeFrames(const BYTE* source, int frames, float* out) const;
  void EncodeFrames(const float* samples, long frames, std::vector<BYTE>& out) const;
  bool Resample(const float* samples, long frames, bool end, std::vector<BYTE>& out);

  // The weight of each source channel in each destination channel, destination-major; empty
  // when the channel count stays or a mono source is copied.
  void BuildMix();

  acm_formats::PcmLayout m_source;
  acm_formats::PcmLayout m_destination;
  std::vector<float> m_mix;
  bool m_nonRealtime { false };
  double m_ratio { 1.0 };
  SRC_STATE* m_resampler { nullptr };
  std::vector<float> m_decoded;
  std::vector<float> m_resampled;
};
