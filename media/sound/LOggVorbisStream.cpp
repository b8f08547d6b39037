#include "media/sound/LOggVorbisStream.h"

#include <cstring>
#include <limits>

#include "media/sound/VorbisQuality.h"

namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;
// Arguments of ov_read: little-endian, 16-bit, signed output.
constexpr int kLittleEndian = 0;
constexpr int kWordSize = 2;
constexpr int kSigned = 1;
// The whole file for the totals, the current logical stream for ov_info.
constexpr int kAllLinks = -1;

// value × multiplier / divisor (divisor > 0) with the quotient truncated as in 64-bit integer
// division, held at the 64-bit limits. Sample counts and positions come from the stream's
// granule positions, which a damaged or hostile file may set anywhere up to 2^63.
std::int64_t ScaleSaturated(std::int64_t value, std::int64_t multiplier, std::int64_t divisor)
{
  const __int128 scaled = static_cast<__int128>(value) * multiplier / divisor;
  if (scaled > std::numeric_limits<std::int64_t>::max())
    return std::numeric_limits<std::int64_t>::max();
  if (scaled < std::numeric_limits<std::int64_t>::min())
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

// Vorbis orders the channels of 3 to 8-channel streams centre-first (front left, centre, front
// right, ...), with the low-frequency channel last; WAV files and sound output have front left,
// front right, centre, low frequency, then the surrounds. Entry i names the Vorbis channel that
// becomes WAV channel i.
constexpr int kMaxReorderedChannels = 8;
constexpr int kVorbisToWav[kMaxReorderedChannels + 1][kMaxReorderedChannels] = {
  {},
  { 0 },
  { 0, 1 },
  { 0, 2, 1 },
  { 0, 1, 2, 3 },
  { 0, 2, 1, 3, 4 },
  { 0, 2, 1, 5, 3, 4 },
  { 0, 2, 1, 6, 5, 3, 4 },
  { 0, 2, 1, 7, 5, 6, 3, 4 },
};

// Puts the 16-bit samples of every whole frame in bytes from Vorbis into WAV channel order.
// Streams of more than 8 channels have no defined order and are left as they are.
void ReorderToWav(char* bytes, long length, int channels)
{
  if (channels < 3 || channels > kMaxReorderedChannels || channels == 4)
    return;
  const int* order = kVorbisToWav[channels];
  const long frameBytes = long(channels) * kWordSize;
  char frame[kMaxReorderedChannels * kWordSize];
  for (long at = 0; at + frameBytes <= length; at += frameBytes) {
    std::memcpy(frame, bytes + at, std::size_t(frameBytes));
    for (int c = 0; c < channels; ++c)
      std::memcpy(bytes + at + c * kWordSize, frame + order[c] * kWordSize, kWordSize);
  }
}

} // namespace

LOggVorbisStream::LOggVorbisStream() { Reset(); }

LOggVorbisStream::~LOggVorbisStream()
{
  // Not virtual dispatch here: a derived decoder has already closed its own part.
  LOggVorbisStream::Close();
}

void LOggVorbisStream::Reset()
{
  m_state = OggVorbis_File {};
  m_open = false;
  m_currentLogicalStream = 0;
  m_seekable = true;
  m_channels = kDefaultChannels;
  m_rate = kDefaultRate;
  m_bytesPerFrame = kDefaultChannels * kBytesPerSample;
  m_averageBitrate = 0;
  m_nominalBitrate = 0;
  m_rawLength = 0;
  m_pcmLength = 0;
  m_lengthUs = 0;
  m_lengthBytes = 0;
}

void LOggVorbisStream::Close()
{
  if (m_open) {
    ov_clear(&m_state);
    m_open = false;
  }
  Reset();
}

bool LOggVorbisStream::Open(LOggVorbisDataInterface* source)
{
  if (m_open)
    Close();
  if (!source || source->OpenVorbisFile(&m_state) < 0) {
    // A failed open leaves the library state cleared and the source not closed.
    Close();
    return false;
  }
  m_open = true;
  RefreshInfo();
  return true;
}

bool LOggVorbisStream::Reopen(LOggVorbisDataInterface* source)
{
  Close();
  return Open(source);
}

void LOggVorbisStream::RefreshInfo()
{
  if (!m_open)
    return;
  if (const vorbis_info* info = ov_info(&m_state, kAllLinks)) {
    m_channels = info->channels;
    m_rate = static_cast<std::int32_t>(info->rate);
    m_nominalBitrate = static_cast<std::int32_t>(info->bitrate_nominal);
  }
  m_seekable = ov_seekable(&m_state) != 0;
  m_averageBitrate = static_cast<std::int32_t>(ov_bitrate(&m_state, kAllLinks));
  m_rawLength = ov_raw_total(&m_state, kAllLinks);
  m_pcmLength = ov_pcm_total(&m_state, kAllLinks);
  m_bytesPerFrame = m_channels * kBytesPerSample;
  // An unseekable stream has no known length (the library reports an error code): the
  // derived lengths stay 0 rather than becoming nonsense.
  if (m_pcmLength >= 0 && m_rate > 0) {
    m_lengthUs = ScaleSaturated(m_pcmLength, kMicrosecondsPerSecond, m_rate);
    m_lengthBytes = ScaleSaturated(m_pcmLength, m_bytesPerFrame, 1);
  } else {
    m_lengthUs = 0;
    m_lengthBytes = 0;
  }
}

int LOggVorbisStream::ReadChunk(void* buffer, int length, bool& changed)
{
  changed = false;
  if (!m_open)
    return -1;
  int logicalStream = m_currentLogicalStream;
  const long n = ov_read(&m_state, static_cast<char*>(buffer), length, kLittleEndian, kWordSize, kSigned, &logicalStream);
  if (n <= 0)
    return static_cast<int>(n);
  if (logicalStream != m_currentLogicalStream) {
    m_currentLogicalStream = logicalStream;
    RefreshInfo();
    changed = true;
  }
  // The chunk belongs to the current logical stream, whose channel count is now cached.
  ReorderToWav(static_cast<char*>(buffer), n, m_channels);
  return static_cast<int>(n);
}

int LOggVorbisStream::ReadUntilChange(void* buffer, int length, bool& changed)
{
  changed = false;
  if (length <= 0)
    return 0;
  auto* bytes = static_cast<char*>(buffer);
  int sum = 0;
  for (;;) {
    const int n = ReadChunk(bytes + sum, length - sum, changed);
    if (n < 0)
      return sum > 0 ? sum : -1;
    sum += n;
    if (sum >= length || n == 0 || changed)
      return sum;
  }
}

int LOggVorbisStream::Read(void* buffer, int length)
{
  bool changed = false;
  return ReadUntilChange(buffer, length, changed);
}

int LOggVorbisStream::GetLinkCount()
{
  if (!m_open)
    return 0;
  return static_cast<int>(ov_streams(&m_state));
}

bool LOggVorbisStream::GetLinkFormat(int link, std::int32_t& rate, std::int32_t& channels, std::int64_t& samples)
{
  if (!m_open || link < 0 || link >= GetLinkCount())
    return false;
  const vorbis_info* info = ov_info(&m_state, link);
  if (!info)
    return false;
  rate = static_cast<std::int32_t>(info->rate);
  channels = info->channels;
  samples = ov_pcm_total(&m_state, link);
  return true;
}

bool LOggVorbisStream::SeekPcm(std::int64_t sample)
{
  if (!m_open)
    return false;
  if (ov_pcm_tell(&m_state) == sample)
    return true;
  return ov_pcm_seek(&m_state, sample) == 0;
}

std::int64_t LOggVorbisStream::TellRaw()
{
  if (!m_open)
    return -1;
  return ov_raw_tell(&m_state);
}

std::int64_t LOggVorbisStream::TellUs()
{
  if (!m_open)
    return -1;
  const std::int64_t sample = ov_pcm_tell(&m_state);
  if (sample < 0 || m_rate <= 0)
    return sample;
  return ScaleSaturated(sample, kMicrosecondsPerSecond, m_rate);
}

float LOggVorbisStream::GetQuality() const
{
  if (!m_open)
    return 0.0f;
  return VorbisQualityFromBitrate(m_nominalBitrate, m_rate, m_channels, true);
}
