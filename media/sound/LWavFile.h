#pragma once
// LWavFile: reads the sound data of a WAV file (PCM, or any format a codec decodes, with its
// format record), falling back to raw MP3 files, whose whole content is then the data described
// by a layer-3 record built from the first frame header. It also writes WAV files: Create, Write,
// and Close, which completes the header.
//
// WAV fields are little-endian; chunk names are compared without regard to case. Sizes are
// 32-bit, so files of 2 GiB or more are outside its reach. Used by one thread at a time; its
// errors are held by the file archive's CError.

#include <cstdint>

#include "media/sound/LMpegAudioHeader.h"
#include "platform/sound/WaveFormat.h"
#include "system/archive/LArchiveFile.h"

class LWavFile {
public:
  // Room for extra bytes behind the format record.
  static constexpr int kMaxExtraBytes = 256;
  // How far into an MP3 file, after its leading tags, the first frame header is looked for.
  static constexpr int kMp3SearchLimit = 0x4000;

  LWavFile();
  virtual ~LWavFile();
  LWavFile(const LWavFile&) = delete;
  LWavFile& operator=(const LWavFile&) = delete;

  // Opens name for reading: a WAV file (compressed formats only when allowCompressed), else,
  // when allowCompressed and allowMp3 and the name ends in ".mp3", an MP3 file.
  bool Open(const char* name, bool allowCompressed, bool allowMp3);
  // Creates (or empties) name for writing a PCM WAV file of the given format.
  bool Create(const char* name, int samplesPerSecond, int channels, int bits);
  // Data bytes read into buffer, at most length; 0 at the end of the data, -1 on an archive
  // error.
  int Read(void* buffer, int length);
  // Appends data bytes to a file being written; false on an error.
  bool Write(const void* buffer, int length);
  // Completes the header of a file being written, then closes; true when no error is held.
  bool Close();
  // Close, clear the error, zero the format and every number and position.
  void Reset();
  void SetPcmFormat();
  // Writes the RIFF header of a file being written, describing RIFF size bytes.
  bool WriteHeader();

  // After Open: the file is a RIFF WAVE file or an MP3 file, even when it could not be opened
  // (its error then tells why).
  bool Recognised() const { return m_recognised; }

  XAString<char> GetErrorText() const { return m_file.GetErrorText(); }
  const CError& Error() const { return m_file.Error(); }

  std::int32_t SamplesPerSecond() const { return m_samplesPerSecond; }
  std::int32_t Channels() const { return m_channels; }
  std::int32_t BitsPerSample() const { return m_bitsPerSample; }
  std::int32_t FrameBytes() const { return m_frameBytes; }
  const WAVEFORMATEX* Format() const { return &m_format.format; }
  std::int32_t RiffSize() const { return m_riffSize; }
  std::int32_t DataStart() const { return m_dataStart; }
  std::int32_t ReadPosition() const { return m_readPosition; }
  std::int32_t DataSize() const { return m_dataSize; }

private:
#pragma pack(push, 1)
  struct FormatStorage {
    WAVEFORMATEX format {};
    unsigned char extra[kMaxExtraBytes] {};
  };
#pragma pack(pop)

  bool ParseRiff(bool allowCompressed);
  bool OpenMp3();
  // The position just past the ID3v2 tags at the start of the file (0 without any); clears the
  // errors its reads record.
  int SkipId3v2Tags();
  // Whether the frame header that starts at start is followed by the next header of the same
  // stream where its length says (or by the end of the file).
  bool FrameConfirmed(const LMpegAudioHeader& header, int start);
  // Reads a little-endian 16 or 32-bit number; 0 after an archive error.
  std::uint32_t ReadLe16();
  std::uint32_t ReadLe32();
  void WriteLe16(std::uint32_t value);
  void WriteLe32(std::uint32_t value);
  // Skips size bytes of a chunk and its pad byte when the size is odd.
  void SkipChunkRest(std::uint32_t size, bool oddChunk);
  bool Fail(const char* text);

  LArchiveFile m_file;
  std::int32_t m_samplesPerSecond { 0 };
  std::int32_t m_channels { 0 };
  std::int32_t m_bitsPerSample { 0 };
  std::int32_t m_frameBytes { 0 };
  FormatStorage m_format;
  std::int32_t m_riffSize { 0 };
  std::int32_t m_dataStart { 0 };
  std::int32_t m_readPosition { 0 };
  std::int32_t m_dataSize { 0 };
  // The archive was opened by Create.
  bool m_writing { false };
  bool m_recognised { false };
};
