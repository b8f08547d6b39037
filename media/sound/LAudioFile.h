#pragma once
// LAudioFile: reads any sound file the system takes as input (WAV with PCM or any format a codec
// decodes, MP3, Ogg Vorbis) as interleaved PCM, optionally converted to a wanted rate, channel
// count and sample size. The convert flow reads the public format fields after Open to show what
// will happen; the Ogg Vorbis encoder pulls PCM from it.
//
// Used by one thread at a time. Failures are recorded in the error field.

#include <cstdint>
#include <vector>

#include "media/sound/LAcmCodec.h"
#include "media/sound/LOggVorbisStreamFile.h"
#include "media/sound/LWavFile.h"
#include "system/defines/amem/AMem.h"
#include "system/modules/CError.h"

// What Open found.
enum class LAudioFileKind : std::int32_t { None = 0, Pcm = 1, Compressed = 2, Mpeg = 3, OggVorbis = 4 };

class LAudioFile {
public:
  LAudioFile();
  virtual ~LAudioFile();
  LAudioFile(const LAudioFile&) = delete;
  LAudioFile& operator=(const LAudioFile&) = delete;

  // Tries the Ogg Vorbis reader first for names ending in ".ogg", the WAV reader first for all
  // others, then the other one. A file that one reader recognises but cannot read keeps that
  // reader's error; only a file no reader recognises is "Unrecognized audio file format!".
  bool Open(const char* name);
  bool OpenWav(const char* name);
  bool OpenOggVorbis(const char* name);
  // Converts what Read delivers to rate, channels and bits; a value below 1 keeps the current
  // one. Only once per opened file.
  bool SetOutputFormat(int rate, int channels, int bits);
  // Bytes of output PCM, up to length; 0 at the end, -1 on failure.
  int Read(void* buffer, int length);
  // How far the input has been consumed, 0 to 1.
  float GetProgress();
  // The Vorbis quality estimated from the nominal bit rate (meaningful for Ogg input).
  float GetVorbisQuality() const;
  void ResetState();
  void Close();

  // The format fields, read directly by the convert flow after Open.
  CError m_error;
  LAudioFileKind m_kind { LAudioFileKind::None };
  // Delivered by Read.
  std::int32_t m_rate { 0 };
  std::int32_t m_channels { 0 };
  std::int32_t m_bits { 0 };
  std::int32_t m_blockAlign { 0 };
  // Of the file (source bits 0 for MP3).
  std::int32_t m_sourceRate { 0 };
  std::int32_t m_sourceChannels { 0 };
  std::int32_t m_sourceBits { 0 };
  // The file is 8-bit PCM, widened to 16 bits on reading.
  bool m_widen { false };
  // Bits per second.
  std::int32_t m_averageBitrate { 0 };
  std::int32_t m_nominalBitrate { 0 };
  // Bytes of the file's sound data (compressed length for Ogg).
  std::int64_t m_sourceLength { 0 };
  // Bytes of 16-bit output as opened; 0 for input decoded through a codec.
  std::int64_t m_decodedLength { 0 };

private:
  // Bytes of decoded Ogg sound taken from the decoder at a time while links are converted.
  static constexpr int kOggChunkBytes = 16384;

  // The decoded stream before the output codec.
  int ReadDecoded(void* buffer, int length);
  // Ogg sound whose links differ in rate or channels, every link converted to the format of the
  // first; the same results as the decoder's own Read.
  int ReadOggLinks(char* buffer, int length);
  // Looks at the links of a chained Ogg file: sets the decoded length over all of them and
  // prepares their conversion when they differ; false when one cannot be converted.
  bool PrepareOggLinks();
  // Starts the conversion of the link the decoder is in now: none when it has the first link's
  // format. False when no codec converts it.
  bool StartOggLink();
  // Signals the end of input to the link codec once; true when it has nothing left to give.
  bool DrainOggLink(bool& failed);
  bool Fail(const char* text);
  // An open that failed: drops what it had set up, then records the error; false.
  bool FailOpen(const char* text);
  // Records the read error; -1.
  int FailRead();

  AMem<LOggVorbisStreamFile> m_oggDecoder;
  AMem<LWavFile> m_wavReader;
  AMem<LAcmCodec> m_inputCodec;
  AMem<LAcmCodec> m_outputCodec;
  // The last OpenWav or OpenOggVorbis recognised the file as its kind, opened or not.
  bool m_recognised { false };
  // The speakers of the file's channels when it names them (an extensible WAV), else 0.
  std::uint32_t m_channelMask { 0 };

  // Chained Ogg files whose links differ: the link codec converts the current link when it
  // differs from the first; a chunk of decoded sound waits in the chunk buffer until it is
  // placed.
  bool m_oggLinksDiffer { false };
  AMem<LAcmCodec> m_linkCodec;
  std::vector<char> m_oggChunk;
  int m_oggChunkSize { 0 };
  int m_oggChunkUsed { 0 };
  bool m_oggEnded { false };
  // The chunk held is the first of a new link; the previous link's conversion ends first.
  bool m_oggLinkPending { false };
  // The link codec was told the end of its input and gave everything.
  bool m_linkDrained { false };
};
