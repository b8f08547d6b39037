/*
 * Turns PCM into Ogg Vorbis by pulling blocks from a source, converting them to floats for the
 * analysis and writing each finished page to the archive. Init must succeed before Encode, which
 * sends the three header packets and then loops until the library marks a page as the last of the
 * stream. The library states live in the encoder between the two calls and are released by Reset.
 * The two free functions at the end join an audio file, an encoder and an archive, and return the
 * first error met.
 */
#include "media/sound/LOggVorbisEncoder.h"

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <memory>

#include "media/sound/LAudioFile.h"
#include "media/sound/LOggVorbisEncoderDataSrcAud.h"
#include "system/archive/LArchiveFile.h"
#include "system/modules/SysRandom.h"
#include "system/modules/SysTime.h"

namespace {

// Tag of the comment header that names the encoder.
constexpr const char* kEncoderTag = "ENCODER";
constexpr const char* kEncoderName = "QV";

} // namespace

LOggVorbisEncoder::LOggVorbisEncoder() { Reset(); }

LOggVorbisEncoder::~LOggVorbisEncoder() { Reset(); }

void LOggVorbisEncoder::Reset()
{
  m_error.Clear();
  m_downmix = false;
  m_inputChannels = 2;
  m_outputChannels = 2;
  m_bits = 16;
  m_bytesPerSample = 2;
  m_inputFrameBytes = 4;
  // The library states hold something only after a complete Init, so the flag guards their
  // release. They are cleared in reverse order of their creation, because the block refers to the
  // analysis state and that to the info.
  if (m_initialised) {
    ogg_stream_clear(&m_stream);
    vorbis_block_clear(&m_block);
    vorbis_dsp_clear(&m_analysis);
    vorbis_comment_clear(&m_comment);
    vorbis_info_clear(&m_info);
  }
  m_initialised = false;
}

bool LOggVorbisEncoder::Init(int samplesPerSecond, int channels, int bits, float quality, bool downmix)
{
  Reset();
  if (channels < 1 || channels > 2 || (bits != 8 && bits != 16)) {
    m_error.SetError("Encoder: Only 8/16 bits mono/stereo supported!");
    return false;
  }
  m_downmix = downmix;
  m_inputChannels = channels;
  m_outputChannels = downmix ? 1 : channels;
  m_bits = bits;
  m_bytesPerSample = bits / 8;
  m_inputFrameBytes = m_bytesPerSample * channels;
  vorbis_info_init(&m_info);
  if (vorbis_encode_init_vbr(&m_info, m_outputChannels, samplesPerSecond, quality) != 0) {
    // Reset would skip the info here, since the flag is still false, so it is released on the
    // spot.
    vorbis_info_clear(&m_info);
    m_error.SetError("Encoder init failed!");
    return false;
  }
  vorbis_comment_init(&m_comment);
  vorbis_comment_add_tag(&m_comment, kEncoderTag, kEncoderName);
  vorbis_analysis_init(&m_analysis, &m_info);
  vorbis_block_init(&m_analysis, &m_block);
  // The random value is the stream's serial number, by which a reader tells logical streams apart
  // when several are joined in one file.
  ogg_stream_init(&m_stream, int(random_make_seed()));
  m_initialised = true;
  return true;
}

// The page points into memory of the stream state that later calls on it may reuse, so it is
// written out before the next page is requested.
bool LOggVorbisEncoder::WritePage(const ogg_page& page, LArchiveBase& archive)
{
  archive.WriteRaw(page.header, int(page.header_len));
  archive.WriteRaw(page.body, int(page.body_len));
  if (archive.IsError()) {
    m_error.Merge(archive.Error());
    return false;
  }
  return true;
}

void LOggVorbisEncoder::Submit(const unsigned char* data, int frames)
{
  float** buffers = vorbis_analysis_buffer(&m_analysis, frames);
  const bool mix = m_downmix && m_inputChannels > 1;
  // Brings samples into the range -1 to just below 1: 16-bit -32768 gives -1.0, and an 8-bit byte
  // of 255 becomes 127 and then about 0.992.
  const float scale = m_bits == 16 ? 1.0f / 32768.0f : 1.0f / 128.0f;
  auto sample = [&](int frame, int channel) {
    const unsigned char* p = data + std::size_t(frame) * m_inputFrameBytes + std::size_t(channel) * m_bytesPerSample;
    // Assembled byte by byte, so the result does not depend on the host's byte order: 0x00 0x80
    // gives -32768.
    if (m_bits == 16)
      return float(std::int16_t(std::uint16_t(p[0] | (p[1] << 8))));
    return float(int(p[0]) - 128);
  };
  for (int i = 0; i < frames; ++i) {
    if (mix) {
      float sum = 0.0f;
      for (int c = 0; c < m_inputChannels; ++c)
        sum += sample(i, c);
      // The mean of the channels cannot exceed full scale: 16384 and 0 give 0.25.
      buffers[0][i] = sum * scale / float(m_inputChannels);
    } else {
      // Without mixing, the input and output channel counts are equal, also for mono input with
      // downmix set.
      for (int c = 0; c < m_outputChannels; ++c)
        buffers[c][i] = sample(i, c) * scale;
    }
  }
  vorbis_analysis_wrote(&m_analysis, frames);
}

// One Init serves one Encode, as the end of the sound is final for the analysis state.
bool LOggVorbisEncoder::Encode(LOggVorbisEncoderDataSrcInterface& source, LArchiveBase& archive,
                               LOggVorbisEncoderProgressInterface* progress)
{
  if (!m_initialised) {
    m_error.SetError("Encoder not initialized!");
    return false;
  }
  ogg_packet identification, comment, codebooks;
  vorbis_analysis_headerout(&m_analysis, &m_comment, &identification, &comment, &codebooks);
  ogg_stream_packetin(&m_stream, &identification);
  ogg_stream_packetin(&m_stream, &comment);
  ogg_stream_packetin(&m_stream, &codebooks);
  // The header pages are complete before any audio page.
  while (ogg_stream_flush(&m_stream, &m_page) != 0)
    if (!WritePage(m_page, archive))
      return false;

  const int bufferBytes = kBlockFrames * m_inputFrameBytes;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[std::size_t(bufferBytes)]);
  if (!buffer) {
    m_error.SetError("Out of memory!");
    return false;
  }
  std::uint32_t reference = GetSysTicks();
  bool endOfStream = false;
  // Bounded by the source: each pass reads a block, and a source at its end (or failing) ends
  // the stream, after which the library releases the last pages.
  while (!endOfStream) {
    int n = 0;
    if (!m_error.IsError()) {
      n = source.Read(buffer.get(), bufferBytes);
      if (n < 0) {
        m_error.SetError("Read error on audio file!");
        n = 0;
      }
    }
    if (progress) {
      // Reports come about every 100 ms, and once more when the source is exhausted, so that a
      // progress display reaches its end.
      const std::uint32_t now = GetSysTicks();
      if (n == 0 || std::abs(std::int32_t(now - reference)) >= kProgressTicks) {
        reference = now + kProgressTicks;
        const CError result = progress->Progress(source.GetProgress());
        if (result.IsError()) {
          m_error.Merge(result);
          return false;
        }
      }
    }
    // A remainder smaller than a frame is dropped; with 4-byte frames, 4094 bytes give 1023
    // frames. Zero frames tell the analysis that the sound has ended, which makes it release its
    // last blocks.
    const int frames = n / m_inputFrameBytes;
    if (frames > 0)
      Submit(buffer.get(), frames);
    else
      vorbis_analysis_wrote(&m_analysis, 0);

    // A block of input may yield no analysis block or several, so each stage is drained before the
    // next read. Pages come out when enough packets have gathered, or at the end of the stream.
    while (vorbis_analysis_blockout(&m_analysis, &m_block) == 1) {
      vorbis_analysis(&m_block, nullptr);
      vorbis_bitrate_addblock(&m_block);
      while (vorbis_bitrate_flushpacket(&m_analysis, &m_packet)) {
        ogg_stream_packetin(&m_stream, &m_packet);
        while (!endOfStream && ogg_stream_pageout(&m_stream, &m_page) != 0) {
          if (!WritePage(m_page, archive))
            return false;
          if (ogg_page_eos(&m_page))
            endOfStream = true;
        }
      }
    }
    // Reached with an error only after a failed read, when the audio read so far has already been
    // flushed; a write error or an abort returns at once.
    if (m_error.IsError())
      break;
  }
  return !m_error.IsError();
}

CError EncodeAudioToOgg(const char* name, LArchiveBase& archive, float quality, int rate, int channelMode,
                        LOggVorbisEncoderProgressInterface* progress)
{
  LAudioFile file;
  if (!file.Open(name))
    return file.m_error;
  // The mode number doubles as the channel count requested from the file, with 0 for no change.
  // Mono from a stereo file is the exception: it requests 2, so that the encoder does the mixing.
  const int channels =
    (channelMode == int(OggChannelMode::Mono) && file.m_channels == 2) ? 2 : channelMode;
  if (!file.SetOutputFormat(rate, channels, 0))
    return file.m_error;
  LOggVorbisEncoder encoder;
  // The encoder takes its format from the file after SetOutputFormat, so this order matters.
  if (!encoder.Init(file.m_rate, file.m_channels, file.m_bits, quality, channelMode == int(OggChannelMode::Mono)))
    return encoder.Error();
  LOggVorbisEncoderDataSrcAud source(&file);
  if (!encoder.Encode(source, archive, progress))
    return encoder.Error();
  return archive.Error();
}

CError EncodeAudioFileToOgg(const char* name, const char* outputName, float quality, int rate, int channelMode,
                            LOggVorbisEncoderProgressInterface* progress)
{
  LArchiveFile archive;
  if (!archive.Open(outputName, LArchiveFileMode::Create, true))
    return archive.Error();
  CError result = EncodeAudioToOgg(name, archive, quality, rate, channelMode, progress);
  // The archive is closed after a failed encoding too, but a close error is reported only if
  // nothing failed earlier.
  if (!archive.Close(false) && !result.IsError())
    result = archive.Error();
  return result;
}
