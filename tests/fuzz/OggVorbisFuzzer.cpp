// The Ogg Vorbis decoder over a data source in memory: opened, the format of every logical
// stream asked for, decoded to the end, then (when the source can seek) sought to the middle
// and decoded on. Control bit 0: the source can seek.

#include <algorithm>
#include <cstring>
#include <memory>

#include "media/sound/LOggVorbisStream.h"
#include "tests/fuzz/FuzzTarget.h"

namespace {

constexpr int kMaxChunks = 2048;
constexpr int kMaxLinks = 64;

// Serves the decoder's read, seek and tell calls from the input bytes. It keeps only a pointer to
// them, so they must outlive it; m_at stays between 0 and m_size.
class MemorySource : public LOggVorbisDataInterface {
public:
  MemorySource(const std::uint8_t* data, std::size_t size, bool seekable) : m_data(data), m_size(size), m_seekable(seekable) {}

  std::size_t Read(void* buffer, std::size_t size, std::size_t count) override
  {
    if (size == 0)
      return 0;
    // Only whole items are handed out: with 10 bytes left, size 4 and count 5, it copies 2 items
    // and leaves 2 bytes unread. Dividing also avoids multiplying size by count, which could
    // overflow.
    const std::size_t items = std::min(count, (m_size - m_at) / size);
    if (items > 0)
      std::memcpy(buffer, m_data + m_at, items * size);
    m_at += items * size;
    return items;
  }
  int Seek(std::int64_t offset, int origin) override
  {
    if (!m_seekable)
      return -1;
    const std::int64_t base = origin == int(LOggVorbisSeekOrigin::Begin) ? 0
      : origin == int(LOggVorbisSeekOrigin::Current) ? std::int64_t(m_at) : std::int64_t(m_size);
    // A refused seek leaves the position alone: at 40 of 100 bytes, moving by -50 from the current
    // position fails, while moving by 60 lands on the end, which is allowed.
    if (offset < -base || base + offset > std::int64_t(m_size))
      return -1;
    m_at = std::size_t(base + offset);
    return 0;
  }
  int Close() override { return 0; }
  std::int64_t Tell() override { return m_seekable ? std::int64_t(m_at) : -1; }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at { 0 };
  bool m_seekable;
};

void DecodeOn(LOggVorbisStream& stream, char* buffer, int bytes)
{
  // The cap bounds the work for one input even if the stream keeps returning data.
  for (int i = 0; i < kMaxChunks; ++i) {
    bool changed = false;
    if (stream.ReadChunk(buffer, bytes, changed) == 0)
      break;
  }
}

} // namespace

NZQ_FUZZ_TARGET(oggvorbis)
{
  FuzzInput input(data, size);
  const std::uint8_t control = input.Byte();
  // Declared before the stream, which is given its address, so it is destroyed after it.
  MemorySource source(input.Rest(), input.RestSize(), (control & 1) != 0);
  const auto stream = std::make_unique<LOggVorbisStream>();
  if (!stream->Open(&source))
    return 0;
  const int links = std::min(stream->GetLinkCount(), kMaxLinks);
  for (int link = 0; link < links; ++link) {
    std::int32_t rate = 0;
    std::int32_t channels = 0;
    std::int64_t samples = 0;
    stream->GetLinkFormat(link, rate, channels, samples);
  }
  (void)stream->GetQuality();
  char buffer[8192];
  DecodeOn(*stream, buffer, int(sizeof buffer));
  // The second pass needs a successful seek; a length of 1 seeks to sample 0.
  if (stream->IsSeekable() && stream->GetPcmLength() > 0 && stream->SeekPcm(stream->GetPcmLength() / 2)) {
    (void)stream->TellUs();
    DecodeOn(*stream, buffer, int(sizeof buffer));
  }
  stream->Close();
  return 0;
}
