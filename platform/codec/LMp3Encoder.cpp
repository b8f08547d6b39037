/*
 * Feeds interleaved 16-bit PCM to LAME in chunks and appends the MP3 bytes it returns. Init must
 * succeed before Convert is used. LAME holds samples back between calls, so a call may add little
 * or no output; the end of a conversion flushes the rest and sets up a fresh encoder.
 */
#include "platform/codec/LMp3Encoder.h"

#include <algorithm>
#include <cstdint>

namespace {

// LAME's quality settings: 2 near best, 5 its good default speed.
constexpr int kQualityNonRealtime = 2;
constexpr int kQualityRealtime = 5;

} // namespace

LMp3Encoder::~LMp3Encoder() { Release(); }

void LMp3Encoder::Release()
{
  if (m_lame)
    lame_close(m_lame);
  m_lame = nullptr;
}

bool LMp3Encoder::Init()
{
  // Convert calls Init again after a flush, so an earlier encoder has to be closed first.
  Release();
  m_lame = lame_init();
  if (!m_lame)
    return false;
  lame_set_in_samplerate(m_lame, int(m_rate));
  // Equal input and output rates keep LAME from choosing a lower output rate to suit the bit rate.
  lame_set_out_samplerate(m_lame, int(m_rate));
  lame_set_num_channels(m_lame, m_channels);
  lame_set_mode(m_lame, m_channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(m_lame, m_kbps);
  lame_set_VBR(m_lame, vbr_off);
  // The stream goes into containers that carry their own length; no info frame.
  lame_set_bWriteVbrTag(m_lame, 0);
  lame_set_quality(m_lame, m_nonRealtime ? kQualityNonRealtime : kQualityRealtime);
  // Applies the settings above, so they have to be made before it.
  return lame_init_params(m_lame) >= 0;
}

bool LMp3Encoder::Convert(const BYTE* source, DWORD length, bool end, DWORD& used, std::vector<BYTE>& out)
{
  if (!m_lame)
    return false;
  const DWORD frameBytes = DWORD(m_channels) * 2;
  const DWORD frames = length / frameBytes;
  used = end ? length : frames * frameBytes;
  m_left.resize(kChunkFrames);
  m_right.resize(kChunkFrames);
  for (DWORD done = 0; done < frames;) {
    const int n = int(std::min<DWORD>(kChunkFrames, frames - done));
    const BYTE* p = source + std::size_t(done) * frameBytes;
    for (int i = 0; i < n; ++i) {
      m_left[i] = short(std::uint16_t(p[0] | (p[1] << 8)));
      m_right[i] = m_channels == 2 ? short(std::uint16_t(p[2] | (p[3] << 8))) : m_left[i];
      p += frameBytes;
    }
    // A full chunk gets 4096 + 1024 + 7200 = 12320 bytes; out is cut back afterwards to what was
    // written.
    const int room = n + n / 4 + kOutputSlack;
    const std::size_t start = out.size();
    out.resize(start + std::size_t(room));
    const int written = lame_encode_buffer(m_lame, m_left.data(), m_right.data(), n, out.data() + start, room);
    if (written < 0) {
      out.resize(start);
      return false;
    }
    out.resize(start + std::size_t(written));
    done += DWORD(n);
    // Set even if nothing was written, since LAME may be holding the samples.
    m_hasInput = true;
  }
  // A flush without input since the last one would start an empty stream of its own.
  if (end && m_hasInput) {
    m_hasInput = false;
    const std::size_t start = out.size();
    out.resize(start + kOutputSlack);
    const int written = lame_encode_flush(m_lame, out.data() + start, kOutputSlack);
    out.resize(start + std::size_t(std::max(written, 0)));
    return written >= 0 && Init();
  }
  return true;
}

DWORD LMp3Encoder::MaxOutputFor(DWORD sourceBytes) const
{
  const std::uint64_t frames = sourceBytes / (DWORD(m_channels) * 2);
  // Room for the chunks and the flush: LAME's bound per call.
  const std::uint64_t chunks = frames / kChunkFrames + 1;
  // For 5000 frames there are 2 chunks and a flush: 5000 + 1250 + 3 * 7200 = 27850 bytes.
  const std::uint64_t bytes = frames + frames / 4 + (chunks + 1) * kOutputSlack;
  return DWORD(std::min<std::uint64_t>(bytes, 0x7FFFFFFF));
}

DWORD LMp3Encoder::MaxInputFor(DWORD destinationBytes) const
{
  // Leaves room for one chunk's slack and a flush, and keeps the unsigned subtraction below from
  // wrapping.
  if (destinationBytes <= 2 * kOutputSlack)
    return 0;
  const std::uint64_t frames = std::uint64_t(destinationBytes - 2 * kOutputSlack) * 4 / 5;
  return DWORD(std::min<std::uint64_t>(frames * m_channels * 2, 0x7FFFFFFF));
}
