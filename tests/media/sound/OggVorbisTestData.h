#pragma once
// Ogg Vorbis streams made in the test with the reference encoder, so that no binary sample is
// kept in the repository, and a byte source over memory that counts the calls the decoder makes.

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "media/sound/LOggVorbisDataInterface.h"

namespace oggtest {

// The test tone: a sine of 440 Hz in channel 0, 660 Hz in the others, at half amplitude.
inline float ToneSample(int channel, long frame, int rate)
{
  const double frequency = channel == 0 ? 440.0 : 660.0;
  return static_cast<float>(0.5 * std::sin(2.0 * M_PI * frequency * static_cast<double>(frame) / rate));
}

// One logical stream of frames of the test tone, with the given serial number.
inline std::vector<unsigned char> EncodeTone(int channels, int rate, long frames, int serial, float quality = 0.4f)
{
  std::vector<unsigned char> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);

  auto append = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };

  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0)
    append(page);

  const long kBlock = 1024;
  long done = 0;
  bool ended = false;
  while (!ended) {
    const long n = frames - done < kBlock ? frames - done : kBlock;
    if (n > 0) {
      float** buffers = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (int c = 0; c < channels; ++c)
        for (long i = 0; i < n; ++i)
          buffers[c][i] = ToneSample(c, done + i, rate);
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&dsp, 0);
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          append(page);
          if (ogg_page_eos(&page))
            ended = true;
        }
      }
    }
  }

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// A seekable byte source over a block of memory, counting seeks and closes.
class MemorySource : public LOggVorbisDataInterface {
public:
  explicit MemorySource(std::vector<unsigned char> data) : m_data(std::move(data)) { }

  std::size_t Read(void* buffer, std::size_t size, std::size_t count) override
  {
    if (size == 0)
      return 0;
    const std::size_t left = m_data.size() - static_cast<std::size_t>(m_position);
    const std::size_t items = std::min(count, left / size);
    if (items == 0)
      return 0;
    std::memcpy(buffer, m_data.data() + m_position, items * size);
    m_position += static_cast<std::int64_t>(items * size);
    return items;
  }
  int Seek(std::int64_t offset, int origin) override
  {
    ++seeks;
    const std::int64_t base = origin == 0 ? 0 : origin == 1 ? m_position : static_cast<std::int64_t>(m_data.size());
    const std::int64_t target = base + offset;
    if (target < 0 || target > static_cast<std::int64_t>(m_data.size()))
      return -1;
    m_position = target;
    return 0;
  }
  int Close() override
  {
    ++closes;
    return 0;
  }
  std::int64_t Tell() override { return m_position; }

  int seeks { 0 };
  int closes { 0 };

private:
  std::vector<unsigned char> m_data;
  std::int64_t m_position { 0 };
};

} // namespace oggtest
