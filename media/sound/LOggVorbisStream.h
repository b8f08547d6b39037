#pragma once
// LOggVorbisStream: decodes Ogg Vorbis from an LOggVorbisDataInterface into interleaved signed
// 16-bit little-endian PCM, channels in WAV order (front left, front right, centre, low
// frequency, surrounds) as every other sound reader delivers them. The stream's properties are
// cached when it opens and again at the start of every further logical stream of a chained file.
//
// Used by one thread at a time. The data source is not owned: it must outlive the open
// decoder, which reads from it on every call and closes it when the decoder is cleared.

#include <cstdint>

#include "media/sound/LOggVorbisDataInterface.h"

class LOggVorbisStream {
public:
  LOggVorbisStream();
  virtual ~LOggVorbisStream();
  LOggVorbisStream(const LOggVorbisStream&) = delete;
  LOggVorbisStream& operator=(const LOggVorbisStream&) = delete;

  // Clears the decoder (which closes the source) when open, then resets every property.
  virtual void Close();

  // Opens the decoder on source; false (and closed) when it is not Ogg Vorbis or cannot be read.
  bool Open(LOggVorbisDataInterface* source);
  // Close, then Open.
  bool Reopen(LOggVorbisDataInterface* source);
  // Reads the cached properties from the decoder for its current logical stream.
  void RefreshInfo();

  // One decoder call: bytes delivered, 0 at the end, a negative library code for a hole or an
  // error, -1 when closed. Changed tells that this chunk is the first of a new logical stream.
  int ReadChunk(void* buffer, int length, bool& changed);
  // Reads up to length bytes, stopping early at the end, at a hole or error (after the bytes
  // gathered so far; -1 when there are none) and after the first chunk of a new logical stream.
  int ReadUntilChange(void* buffer, int length, bool& changed);
  int Read(void* buffer, int length);

  // The logical streams (links) of a chained file: their number (1 for a plain file, 0 when
  // closed), and the rate, channel count and samples per channel of one of them (samples
  // negative when the source cannot seek). False for a link that does not exist.
  int GetLinkCount();
  bool GetLinkFormat(int link, std::int32_t& rate, std::int32_t& channels, std::int64_t& samples);

  // Moves to a sample (per channel) of the whole file; true on success.
  bool SeekPcm(std::int64_t sample);
  // Position in the compressed data, -1 when closed.
  std::int64_t TellRaw();
  // Play position in microseconds, -1 when closed, a negative library code on a failure.
  std::int64_t TellUs();
  // The quality estimated from the nominal bit rate; 0 when closed.
  float GetQuality() const;

  bool IsOpen() const { return m_open; }
  std::int32_t GetCurrentLogicalStream() const { return m_currentLogicalStream; }
  bool IsSeekable() const { return m_seekable; }
  std::int32_t GetChannels() const { return m_channels; }
  std::int32_t GetRate() const { return m_rate; }
  std::int32_t GetBytesPerFrame() const { return m_bytesPerFrame; }
  std::int32_t GetAverageBitrate() const { return m_averageBitrate; }
  std::int32_t GetNominalBitrate() const { return m_nominalBitrate; }
  std::int64_t GetRawLength() const { return m_rawLength; }
  std::int64_t GetPcmLength() const { return m_pcmLength; }
  std::int64_t GetLengthUs() const { return m_lengthUs; }
  std::int64_t GetLengthBytes() const { return m_lengthBytes; }

protected:
  void Reset();

private:
  static constexpr std::int32_t kDefaultChannels = 2;
  static constexpr std::int32_t kDefaultRate = 44100;
  // Output samples are 16 bits.
  static constexpr std::int32_t kBytesPerSample = 2;

  OggVorbis_File m_state {};
  bool m_open { false };
  std::int32_t m_currentLogicalStream { 0 };
  bool m_seekable { true };
  std::int32_t m_channels { kDefaultChannels };
  std::int32_t m_rate { kDefaultRate };
  std::int32_t m_bytesPerFrame { kDefaultChannels * kBytesPerSample };
  std::int32_t m_averageBitrate { 0 };
  std::int32_t m_nominalBitrate { 0 };
  std::int64_t m_rawLength { 0 };
  std::int64_t m_pcmLength { 0 };
  std::int64_t m_lengthUs { 0 };
  std::int64_t m_lengthBytes { 0 };
};
