#pragma once
// LOggVorbisEncoder: encodes PCM into an Ogg Vorbis stream at a variable bit rate of a given
// quality (the encoder's scale, -0.1 to 1), written page by page into an archive as the framing
// library releases the pages, so memory use does not grow with the length of the sound.
// Optionally mixes all input channels down to one.
//
// Used by one thread at a time; a progress interface is called on that thread.

#include <cstdint>

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "media/sound/LOggVorbisEncoderDataSrcInterface.h"
#include "media/sound/LOggVorbisEncoderProgressInterface.h"
#include "system/modules/CError.h"

class LArchiveBase;

// What the encoded sound's channels are made from.
enum class OggChannelMode : int { Keep = 0, Mono = 1, Stereo = 2 };

class LOggVorbisEncoder {
public:
  // Frames read from the source per block.
  static constexpr int kBlockFrames = 1024;
  // Ticks (10 ms) between progress reports.
  static constexpr std::int32_t kProgressTicks = 5;

  LOggVorbisEncoder();
  virtual ~LOggVorbisEncoder();
  LOggVorbisEncoder(const LOggVorbisEncoder&) = delete;
  LOggVorbisEncoder& operator=(const LOggVorbisEncoder&) = delete;

  void Reset();
  bool Init(int samplesPerSecond, int channels, int bits, float quality, bool downmix);
  // Writes the whole stream into archive, open for writing. After an abort or a write error the
  // archive holds an unfinished stream.
  bool Encode(LOggVorbisEncoderDataSrcInterface& source, LArchiveBase& archive,
              LOggVorbisEncoderProgressInterface* progress);

  const CError& Error() const { return m_error; }
  int OutputChannels() const { return m_outputChannels; }

private:
  // Writes a page; false (with the archive's error) when writing failed.
  bool WritePage(const ogg_page& page, LArchiveBase& archive);
  // Fills the analysis buffers with frames of input.
  void Submit(const unsigned char* data, int frames);

  bool m_initialised { false };
  CError m_error;
  bool m_downmix { false };
  std::int32_t m_inputChannels { 2 };
  std::int32_t m_outputChannels { 2 };
  std::int32_t m_bits { 16 };
  std::int32_t m_bytesPerSample { 2 };
  std::int32_t m_inputFrameBytes { 4 };
  ogg_stream_state m_stream {};
  ogg_page m_page {};
  ogg_packet m_packet {};
  vorbis_info m_info {};
  vorbis_comment m_comment {};
  vorbis_dsp_state m_analysis {};
  vorbis_block m_block {};
};

// Encodes the sound file name into archive at quality; rate 0 keeps the file's rate; channel
// mode 0 keeps its channels, 1 mono (a stereo file is mixed down by the encoder), 2 stereo.
CError EncodeAudioToOgg(const char* name, LArchiveBase& archive, float quality, int rate, int channelMode,
                        LOggVorbisEncoderProgressInterface* progress);
// The same into a file that is created or emptied.
CError EncodeAudioFileToOgg(const char* name, const char* outputName, float quality, int rate, int channelMode,
                            LOggVorbisEncoderProgressInterface* progress);
