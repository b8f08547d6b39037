#pragma once
// LMp3Encoder: 16-bit PCM to MPEG layer 3 at a constant bit rate through LAME. The end of a
// conversion flushes the encoder's last frames; the next conversion starts a new stream.

#include <lame/lame.h>

#include "platform/codec/LAcmDriver.h"

class LMp3Encoder : public LAcmConverter {
public:
  LMp3Encoder(DWORD rate, int channels, int kbps, bool nonRealtime)
    : m_rate(rate), m_channels(channels), m_kbps(kbps), m_nonRealtime(nonRealtime)
  {
  }
  ~LMp3Encoder() override;
  LMp3Encoder(const LMp3Encoder&) = delete;
  LMp3Encoder& operator=(const LMp3Encoder&) = delete;

  // Sets up the encoder; false when LAME refuses the rate, channels or bit rate.
  bool Init();

  bool Convert(const BYTE* source, DWORD length, bool end, DWORD& used, std::vector<BYTE>& out) override;
  DWORD MaxOutputFor(DWORD sourceBytes) const override;
  DWORD MaxInputFor(DWORD destinationBytes) const override;

private:
  // Frames passed to LAME per call, and the output room LAME asks for: 1.25 bytes per sample
  // plus 7200 (also the most that a flush gives).
  static constexpr int kChunkFrames = 4096;
  static constexpr int kOutputSlack = 7200;

  void Release();

  DWORD m_rate { 0 };
  int m_channels { 0 };
  int m_kbps { 0 };
  bool m_nonRealtime { false };
  lame_global_flags* m_lame { nullptr };
  // Input arrived since the encoder was set up.
  bool m_hasInput { false };
  std::vector<short> m_left;
  std::vector<short> m_right;
};
