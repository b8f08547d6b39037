#include "media/sound/LWavFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/sound/WaveFormatFunctions.h"
#include "system/defines/StrFunctions.h"
#include "system/defines/XAFsName.h"

namespace {

constexpr const char* kUnknownFormat = "Unknown format (Wave)!";
constexpr const char* kNotWriting = "File not opened for writing!";
// The RIFF header of a PCM file, and the least RIFF size a WAV file can state.
constexpr int kPcmHeaderBytes = 44;
constexpr std::int32_t kMinRiffSize = 36;
// Bytes of the fmt chunk's fixed fields.
constexpr std::uint32_t kFmtFieldBytes = 16;
constexpr int kChunkNameBytes = 4;

// An ID3v2 tag in front of MP3 frames: "ID3", version, revision, flags, then the size of what
// follows the 10-byte header as four 7-bit bytes; a footer of 10 more bytes when flagged.
constexpr int kId3HeaderBytes = 10;
constexpr int kId3FooterBytes = 10;
constexpr unsigned char kId3FooterFlag = 0x10;
constexpr int kMpegHeaderBytes = 4;
// A free-format frame states no length: the next header is looked for within this many bytes
// (the longest free-format frame, 640 kbit/s at 8000 Hz of MPEG 2.5, is shorter).
constexpr int kFreeFormatSearchBytes = 6000;

bool ChunkNameIs(const unsigned char* name, const char* wanted)
{
  for (int i = 0; i < kChunkNameBytes; ++i)
    if (str_upper(name[i]) != str_upper(static_cast<unsigned char>(wanted[i])))
      return false;
  return true;
}

} // namespace

LWavFile::LWavFile() { Reset(); }

LWavFile::~LWavFile() { Close(); }

bool LWavFile::Fail(const char* text)
{
  m_file.Error().SetError(text);
  return false;
}

std::uint32_t LWavFile::ReadLe16()
{
  unsigned char b[2] {};
  if (m_file.ReadRaw(b, 2, 2) < 2)
    return 0;
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8;
}

std::uint32_t LWavFile::ReadLe32()
{
  unsigned char b[4] {};
  if (m_file.ReadRaw(b, 4, 4) < 4)
    return 0;
  return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

void LWavFile::WriteLe16(std::uint32_t value)
{
  const unsigned char b[2] = { static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8) };
  m_file.WriteRaw(b, 2);
}

void LWavFile::WriteLe32(std::uint32_t value)
{
  const unsigned char b[4] = { static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                               static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24) };
  m_file.WriteRaw(b, 4);
}

void LWavFile::SkipChunkRest(std::uint32_t size, bool oddChunk)
{
  // Chunks of odd size are followed by a pad byte that belongs to no chunk.
  std::uint64_t skip = std::uint64_t(size) + (oddChunk ? 1 : 0);
  // A size beyond what an archive position holds skips past any file this reader takes; the
  // next read then ends the parse with the end-of-file error.
  while (skip > 0 && !m_file.IsError()) {
    const int step = int(std::min<std::uint64_t>(skip, 0x40000000));
    m_file.SkipRaw(step, step);
    skip -= std::uint64_t(step);
  }
}

void LWavFile::Reset()
{
  Close();
  m_file.Error().Clear();
  std::memset(static_cast<void*>(&m_format), 0, sizeof(WAVEFORMATEX));
  m_samplesPerSecond = m_channels = m_bitsPerSample = m_frameBytes = 0;
  m_riffSize = m_dataStart = m_readPosition = m_dataSize = 0;
  m_recognised = false;
}

bool LWavFile::Close()
{
  if (m_writing)
    WriteHeader();
  m_writing = false;
  m_file.Close(false);
  return !m_file.IsError();
}

void LWavFile::SetPcmFormat() { WaveFormatSetPcm(&m_format.format, m_samplesPerSecond, m_channels, m_bitsPerSample); }

bool LWavFile::Open(const char* name, bool allowCompressed, bool allowMp3)
{
  Close();
  m_file.Error().Clear();
  m_recognised = false;
  if (!m_file.Open(name, LArchiveFileMode::Read, true))
    return false;
  if (ParseRiff(allowCompressed))
    return true;
  if (allowCompressed && allowMp3 && str_equal_nocase(XAFsName<char>(name).Extension().CStr(), "mp3"))
    return OpenMp3();
  return false;
}

bool LWavFile::ParseRiff(bool allowCompressed)
{
  unsigned char name[kChunkNameBytes];
  m_file.ReadRaw(name, kChunkNameBytes, kChunkNameBytes);
  const auto riffSize = std::int32_t(ReadLe32());
  if (m_file.IsError())
    return false;
  if (!ChunkNameIs(name, "RIFF") || riffSize < kMinRiffSize)
    return Fail(kUnknownFormat);
  m_riffSize = riffSize;
  m_file.ReadRaw(name, kChunkNameBytes, kChunkNameBytes);
  if (m_file.IsError() || !ChunkNameIs(name, "WAVE"))
    return Fail(kUnknownFormat);
  m_recognised = true;

  bool haveFormat = false;
  bool haveData = false;
  // Bounded by the file: every pass consumes a chunk header at least, and the end of the file
  // is an archive error.
  while (!(haveFormat && haveData)) {
    m_file.ReadRaw(name, kChunkNameBytes, kChunkNameBytes);
    std::uint32_t size = ReadLe32();
    if (m_file.IsError())
      return false;
    const bool odd = (size & 1) != 0;
    if (!haveFormat && ChunkNameIs(name, "fmt ") && size >= kFmtFieldBytes) {
      const auto tag = WORD(ReadLe16());
      const auto channels = WORD(ReadLe16());
      const std::uint32_t samplesPerSecond = ReadLe32();
      const std::uint32_t bytesPerSecond = ReadLe32();
      const auto blockAlign = WORD(ReadLe16());
      const auto bits = WORD(ReadLe16());
      if (m_file.IsError())
        return false;
      size -= kFmtFieldBytes;
      m_samplesPerSecond = std::int32_t(samplesPerSecond);
      m_channels = channels;
      m_bitsPerSample = bits;
      m_frameBytes = channels * ((bits + 7) / 8);
      if (allowCompressed && tag != WAVE_FORMAT_PCM) {
        WAVEFORMATEX& f = m_format.format;
        f.wFormatTag = tag;
        f.nChannels = channels;
        f.nSamplesPerSec = samplesPerSecond;
        f.nAvgBytesPerSec = bytesPerSecond;
        f.nBlockAlign = blockAlign;
        f.wBitsPerSample = bits;
        f.cbSize = 0;
        if (size >= 2) {
          const std::uint32_t extra = ReadLe16();
          size -= 2;
          if (extra > size || extra > std::uint32_t(kMaxExtraBytes))
            return Fail(kUnknownFormat);
          f.cbSize = WORD(extra);
          m_file.ReadRaw(m_format.extra, int(extra), int(extra));
          size -= extra;
        }
      } else {
        // A rate, channel count or sample size of 0 would leave the readers without a frame
        // size to divide by.
        const bool consistent = tag == WAVE_FORMAT_PCM && channels > 0 && bits > 0 && samplesPerSecond > 0 &&
                                bytesPerSecond == samplesPerSecond * std::uint32_t(m_frameBytes) &&
                                blockAlign == m_frameBytes;
        if (!consistent)
          return Fail(kUnknownFormat);
        SetPcmFormat();
      }
      // A format chunk longer than its fields (an 18-byte PCM chunk, say) goes on to the next
      // chunk only after its remaining bytes and its pad byte.
      SkipChunkRest(size, odd);
      haveFormat = true;
    } else if (haveFormat && !haveData && ChunkNameIs(name, "data")) {
      if (m_file.IsError())
        return false;
      m_dataStart = m_file.Tell();
      m_readPosition = 0;
      // A data chunk that claims more than the file holds (a recording that was cut off) is
      // read up to the end of the file.
      const std::int64_t available = std::max<std::int64_t>(0, std::int64_t(m_file.GetSize()) - m_dataStart);
      m_dataSize = std::int32_t(std::min<std::int64_t>(size, available));
      haveData = true;
    } else {
      SkipChunkRest(size, odd);
    }
    if (m_file.IsError())
      return false;
  }
  return true;
}

int LWavFile::SkipId3v2Tags()
{
  const std::int64_t size = m_file.GetSize();
  std::int64_t position = 0;
  // Bounded by the file: every tag moves the position on by its header at least.
  while (position + kId3HeaderBytes <= size) {
    unsigned char header[kId3HeaderBytes];
    m_file.Seek(int(position));
    if (m_file.ReadRaw(header, kId3HeaderBytes, kId3HeaderBytes) != kId3HeaderBytes || m_file.IsError())
      break;
    const bool tag = header[0] == 'I' && header[1] == 'D' && header[2] == '3' && header[3] != 0xFF &&
                     header[4] != 0xFF && (header[6] | header[7] | header[8] | header[9]) < 0x80;
    if (!tag)
      break;
    const std::int64_t body = std::int64_t(header[6]) << 21 | std::int64_t(header[7]) << 14 |
                              std::int64_t(header[8]) << 7 | std::int64_t(header[9]);
    position += kId3HeaderBytes + body + ((header[5] & kId3FooterFlag) ? kId3FooterBytes : 0);
  }
  m_file.Error().Clear();
  return int(std::min(position, size));
}

bool LWavFile::FrameConfirmed(const LMpegAudioHeader& header, int start)
{
  const std::int64_t size = m_file.GetSize();
  const auto sameStream = [&header](const unsigned char* bytes) {
    LMpegAudioHeader next;
    std::memcpy(next.bytes, bytes, kMpegHeaderBytes);
    return next.Decode() && next.version == header.version && next.layer == header.layer &&
           next.sampleRate == header.sampleRate && (next.bitRate == 0) == (header.bitRate == 0);
  };
  bool confirmed = false;
  if (header.bitRate > 0) {
    // The next header stands where this frame's length says, or the file ends there.
    const std::int64_t next = std::int64_t(start) + header.frameLength;
    if (next == size) {
      confirmed = true;
    } else if (next + kMpegHeaderBytes <= size) {
      unsigned char bytes[kMpegHeaderBytes];
      m_file.Seek(int(next));
      confirmed = m_file.ReadRaw(bytes, kMpegHeaderBytes, kMpegHeaderBytes) == kMpegHeaderBytes &&
                  !m_file.IsError() && sameStream(bytes);
    }
  } else {
    // A free-format frame: another free-format header of the same stream follows within reach.
    const std::int64_t from = std::int64_t(start) + kMpegHeaderBytes;
    const int length = int(std::min<std::int64_t>(kFreeFormatSearchBytes, size - from));
    if (length >= kMpegHeaderBytes) {
      std::vector<unsigned char> bytes(std::size_t(length), 0);
      m_file.Seek(int(from));
      if (m_file.ReadRaw(bytes.data(), length, length) == length && !m_file.IsError())
        for (int i = 0; i + kMpegHeaderBytes <= length && !confirmed; ++i)
          confirmed = bytes[std::size_t(i)] == 0xFF && sameStream(&bytes[std::size_t(i)]);
    }
  }
  m_file.Error().Clear();
  return confirmed;
}

bool LWavFile::OpenMp3()
{
  const CError kept = m_file.Error();
  m_file.Error().Clear();
  // Tags in front of the frames (cover pictures among them) are passed over by their stated
  // size: their bytes may hold anything, false frame starts included.
  const int searchStart = SkipId3v2Tags();
  const int searchEnd = searchStart + kMp3SearchLimit;
  m_file.Seek(searchStart);
  LMpegAudioHeader header;
  bool found = false;
  // Bounded by the search window: every candidate that is not confirmed moves the search on by
  // one byte.
  while (!found && m_file.Tell() < searchEnd && header.Find(m_file, searchEnd - m_file.Tell())) {
    const int start = m_file.Tell() - kMpegHeaderBytes;
    found = FrameConfirmed(header, start);
    m_file.Seek(start + 1);
  }
  if (found) {
    m_recognised = true;
    m_file.Seek(0);
    m_riffSize = m_file.GetSize();
    m_dataStart = 0;
    m_readPosition = 0;
    m_dataSize = m_riffSize;
    WaveFormatSetMp3FromHeader(&m_format.format, header);
    m_samplesPerSecond = std::int32_t(m_format.format.nSamplesPerSec);
    m_channels = m_format.format.nChannels;
    m_bitsPerSample = 0;
    m_frameBytes = 0;
    return !m_file.IsError();
  }
  m_file.Error().Clear();
  m_file.Error() = kept;
  if (!m_file.IsError())
    m_file.Error().SetError(kUnknownFormat);
  return false;
}

int LWavFile::Read(void* buffer, int length)
{
  m_file.Seek(m_dataStart + m_readPosition);
  const int n = std::max(0, std::min(length, m_dataSize - m_readPosition));
  if (m_file.IsError())
    return -1;
  const int count = m_file.ReadRaw(buffer, n, n);
  if (count > 0)
    m_readPosition += count;
  return count;
}

bool LWavFile::Create(const char* name, int samplesPerSecond, int channels, int bits)
{
  Reset();
  if (!m_file.Open(name, LArchiveFileMode::Create, true))
    return false;
  m_writing = true;
  m_samplesPerSecond = samplesPerSecond;
  m_channels = channels;
  m_bitsPerSample = bits;
  m_frameBytes = channels * ((bits + 7) / 8);
  SetPcmFormat();
  m_riffSize = 0;
  return WriteHeader();
}

bool LWavFile::Write(const void* buffer, int length)
{
  if (!m_writing)
    return Fail(kNotWriting);
  if (length <= 0)
    return !m_file.IsError();
  m_file.Seek(m_dataStart + m_dataSize);
  m_file.WriteRaw(buffer, length);
  if (m_file.IsError())
    return false;
  m_dataSize += length;
  m_riffSize = std::max(m_riffSize, m_dataStart + m_dataSize);
  return true;
}

bool LWavFile::WriteHeader()
{
  if (!m_writing)
    return Fail(kNotWriting);
  const WAVEFORMATEX& f = m_format.format;
  const int extra = (f.wFormatTag != WAVE_FORMAT_PCM && f.cbSize > 0) ? f.cbSize + 2 : 0;
  if (m_riffSize < kPcmHeaderBytes + extra)
    m_riffSize = kPcmHeaderBytes + extra;
  m_file.Seek(0);
  m_file.WriteRaw("RIFF", 4);
  WriteLe32(std::uint32_t(m_riffSize - 8));
  m_file.WriteRaw("WAVEfmt ", 8);
  WriteLe32(std::uint32_t(kFmtFieldBytes + extra));
  if (f.wFormatTag == WAVE_FORMAT_PCM) {
    const std::uint32_t sampleBytes = std::uint32_t(m_bitsPerSample + 7) / 8;
    WriteLe16(WAVE_FORMAT_PCM);
    WriteLe16(std::uint32_t(m_channels));
    WriteLe32(std::uint32_t(m_samplesPerSecond));
    WriteLe32(std::uint32_t(m_samplesPerSecond) * std::uint32_t(m_channels) * sampleBytes);
    WriteLe16(sampleBytes * std::uint32_t(m_channels));
    WriteLe16(std::uint32_t(m_bitsPerSample));
  } else {
    m_file.WriteRaw(&m_format, int(kFmtFieldBytes) + extra);
  }
  m_file.WriteRaw("data", 4);
  WriteLe32(std::uint32_t(m_riffSize - kPcmHeaderBytes - extra));
  m_dataStart = kPcmHeaderBytes + extra;
  m_readPosition = 0;
  return !m_file.IsError();
}
