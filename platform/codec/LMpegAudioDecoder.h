#pragma once
// LMpegAudioDecoder: MPEG audio (layers I to III, MPEG 1, 2 and 2.5) to 16-bit PCM through
// libmpg123 fed with the bytes as they come. Anything that is not a frame (tags, junk before
// the first frame) is skipped by the library; an incomplete last frame is dropped at the end.

#include <mpg123.h>

#include "platform/codec/LAcmDriver.h"

class LMpegAudioDecoder : public LAcmConverter {
public:
  LMpegAudioDecoder(DWORD rate, int channels) : m_rate(rate), m_channels(channels) {}
  ~LMpegAudioDecoder() override;
  LMpegAudioDecoder(const LMpegAudioDecoder&) = delete;
  LMpegAudioDecoder& operator=(const LMpegAudioDecoder&) = delete;

  // Sets up the library decoder for output at the stream's rate and channels; false when the
  // library refuses.
  bool Init();

  bool Convert(const BYTE* source, DWORD length, bool end, DWORD& used, std::vector<BYTE>& out) override;
  DWORD MaxOutputFor(DWORD sourceBytes) const override;
  DWORD MaxInputFor(DWORD destinationBytes) const override;

private:
  // Output bytes asked from the library per call.
  static constexpr std::size_t kReadChunk = 65536;

  bool OpenFeed();
  // Bytes of output per byte of input at the lowest bit rate the stream's version allows.
  double WorstRatio() const;
  // Output bytes of two frames of the longest kind, for what the library may hold back.
  DWORD FrameSlack() const;

  DWORD m_rate { 0 };
  int m_channels { 0 };
  mpg123_handle* m_handle { nullptr };
};
