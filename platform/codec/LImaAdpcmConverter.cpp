/*
 * Packs 16-bit PCM into fixed-size blocks of 4-bit codes and unpacks them again. Each code moves a
 * channel's predicted sample by a fraction of the current step and also picks the next step.
 * Encoder and decoder stay in line because EncodeNibble updates its state through DecodeNibble.
 * Blocks can be decoded on their own, since their headers restore the state; the encoder keeps its
 * step index in m_state across blocks until Convert is called with end set.
 */
#include "platform/codec/LImaAdpcmConverter.h"

#include <algorithm>

namespace {

constexpr int kStepTable[LImaAdpcmConverter::kMaxStepIndex + 1] = {
  7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
  31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
  130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
  544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
  2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
  9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767,
};
// Indexed by the code without its sign bit: small changes shrink the step slowly, large ones widen
// it fast.
constexpr int kIndexTable[8] = { -1, -1, -1, -1, 2, 4, 6, 8 };

// Bytes of the block header per channel, and of one group of codes per channel.
constexpr int kHeaderBytes = 4;
constexpr int kGroupBytes = 4;
constexpr int kSamplesPerGroup = 8;
// The standard formats use 256 bytes per channel at 11025 Hz and below, and double that for
// every doubling of the rate.
constexpr int kBaseBlockBytes = 256;
constexpr DWORD kBaseBlockRate = 11025;

std::int16_t ReadInt16(const BYTE* p) { return std::int16_t(std::uint16_t(p[0] | (p[1] << 8))); }
void AppendInt16(std::vector<BYTE>& out, int value)
{
  out.push_back(BYTE(std::uint16_t(value)));
  out.push_back(BYTE(std::uint16_t(value) >> 8));
}

} // namespace

LImaAdpcmConverter::LImaAdpcmConverter(int channels, int blockAlign, int samplesPerBlock, bool encode)
  : m_channels(channels), m_blockAlign(blockAlign), m_samplesPerBlock(samplesPerBlock), m_encode(encode)
{
}

int LImaAdpcmConverter::SamplesPerBlock(int channels, int blockAlign)
{
  // The upper limit matches the eight channel states that the encoder and DecodeBlock hold.
  if (channels < 1 || channels > 8)
    return 0;
  const int header = kHeaderBytes * channels;
  const int group = kGroupBytes * channels;
  if (blockAlign < header + group || (blockAlign - header) % group != 0)
    return 0;
  // The header itself carries one sample, hence the 1. A mono block of 256 bytes has 63 groups and
  // so 505 samples; a stereo block of 512 bytes has 505 per channel.
  return 1 + (blockAlign - header) / group * kSamplesPerGroup;
}

int LImaAdpcmConverter::StandardBlockAlign(int channels, DWORD rate)
{
  // Rates below 11025 Hz divide to 0 and are raised to 1. Stereo at 44100 Hz gets factor 4 and
  // 2048 bytes.
  const int factor = std::max<int>(1, int(rate / kBaseBlockRate));
  return kBaseBlockBytes * channels * factor;
}

int LImaAdpcmConverter::DecodeNibble(ChannelState& state, int code)
{
  const int step = kStepTable[state.index];
  // The three magnitude bits add a whole, a half and a quarter step to a base of an eighth. With
  // step 7, code 5 gives 0 + 7 + 1 = 8 and raises the index by 4.
  int difference = step >> 3;
  if (code & 4)
    difference += step;
  if (code & 2)
    difference += step >> 1;
  if (code & 1)
    difference += step >> 2;
  state.predictor += (code & 8) ? -difference : difference;
  // Both clamps are part of the format's arithmetic: the encoder runs the same code, so changing
  // one side alone would make the two drift apart.
  state.predictor = std::clamp(state.predictor, -32768, 32767);
  state.index = std::clamp(state.index + kIndexTable[code & 7], 0, kMaxStepIndex);
  return state.predictor;
}

int LImaAdpcmConverter::EncodeNibble(ChannelState& state, int sample)
{
  int difference = sample - state.predictor;
  int code = 0;
  if (difference < 0) {
    code = 8;
    difference = -difference;
  }
  int step = kStepTable[state.index];
  // Takes the bits greedily from the largest part down. A difference of 10 at step 7 sets 4 (3
  // left), then 2 (0 left), so the code is 6, which decodes to exactly 10.
  if (difference >= step) {
    code |= 4;
    difference -= step;
  }
  step >>= 1;
  if (difference >= step) {
    code |= 2;
    difference -= step;
  }
  step >>= 1;
  if (difference >= step)
    code |= 1;
  // The state follows the decoder's rounded result, not the true sample, so rounding errors are
  // corrected by later codes instead of adding up.
  DecodeNibble(state, code);
  return code;
}

void LImaAdpcmConverter::DecodeBlock(const BYTE* block, DWORD length, std::vector<BYTE>& out)
{
  const int header = kHeaderBytes * m_channels;
  const int group = kGroupBytes * m_channels;
  // Also covers the empty remainder that Convert passes when the input ended on a block boundary.
  if (int(length) < header)
    return;
  // An incomplete group at the end of a short block is dropped.
  const int groups = (int(length) - header) / group;
  const int samples = std::min(m_samplesPerBlock, 1 + groups * kSamplesPerGroup);
  ChannelState state[8];
  for (int c = 0; c < m_channels; ++c) {
    state[c].predictor = ReadInt16(block + kHeaderBytes * c);
    // A damaged header must not index past the step table.
    state[c].index = std::min<int>(block[kHeaderBytes * c + 2], kMaxStepIndex);
  }
  // Decoded samples of the block, channel by channel, then interleaved.
  std::vector<std::int16_t> decoded(std::size_t(samples) * m_channels);
  for (int c = 0; c < m_channels; ++c)
    decoded[std::size_t(c)] = std::int16_t(state[c].predictor);
  for (int g = 0; g < groups; ++g) {
    for (int c = 0; c < m_channels; ++c) {
      const BYTE* codes = block + header + g * group + c * kGroupBytes;
      for (int k = 0; k < kSamplesPerGroup; ++k) {
        // Sample 0 came from the header. In stereo, group 1 and k 3 give frame 12, which for
        // channel 1 is element 25 of decoded.
        const int i = 1 + g * kSamplesPerGroup + k;
        if (i >= samples)
          break;
        const int code = (k & 1) ? codes[k / 2] >> 4 : codes[k / 2] & 0x0F;
        decoded[std::size_t(i) * m_channels + c] = std::int16_t(DecodeNibble(state[c], code));
      }
    }
  }
  out.reserve(out.size() + decoded.size() * 2);
  for (std::int16_t s : decoded)
    AppendInt16(out, s);
}

void LImaAdpcmConverter::EncodeBlock(const BYTE* pcm, int frames, std::vector<BYTE>& out)
{
  const int header = kHeaderBytes * m_channels;
  const int group = kGroupBytes * m_channels;
  const std::size_t start = out.size();
  // The zero fill matters: codes are merged in with OR, and the reserved header byte is never
  // written.
  out.resize(start + std::size_t(m_blockAlign), 0);
  BYTE* block = out.data() + start;
  auto sampleAt = [&](int i, int c) {
    // Needs at least one frame; reads past the input repeat the last one, which fills up a short
    // final block.
    const int frame = std::min(i, frames - 1);
    return int(ReadInt16(pcm + (std::size_t(frame) * m_channels + c) * 2));
  };
  for (int c = 0; c < m_channels; ++c) {
    // The predictor restarts from the exact first sample in each block, while the index is the one
    // the previous block ended with.
    m_state[c].predictor = sampleAt(0, c);
    block[kHeaderBytes * c] = BYTE(std::uint16_t(m_state[c].predictor));
    block[kHeaderBytes * c + 1] = BYTE(std::uint16_t(m_state[c].predictor) >> 8);
    block[kHeaderBytes * c + 2] = BYTE(m_state[c].index);
  }
  const int groups = (m_samplesPerBlock - 1) / kSamplesPerGroup;
  for (int g = 0; g < groups; ++g) {
    for (int c = 0; c < m_channels; ++c) {
      BYTE* codes = block + header + g * group + c * kGroupBytes;
      for (int k = 0; k < kSamplesPerGroup; ++k) {
        const int code = EncodeNibble(m_state[c], sampleAt(1 + g * kSamplesPerGroup + k, c));
        codes[k / 2] |= BYTE((k & 1) ? code << 4 : code);
      }
    }
  }
}

bool LImaAdpcmConverter::Convert(const BYTE* source, DWORD length, bool end, DWORD& used, std::vector<BYTE>& out)
{
  used = 0;
  if (m_encode) {
    const DWORD frameBytes = DWORD(m_channels) * 2;
    const DWORD blockInput = DWORD(m_samplesPerBlock) * frameBytes;
    // Mono blocks of 505 samples take 1010 bytes. Of 2500 bytes, 2020 are used here and 480 wait
    // for the next call, or become a padded block at the end.
    while (length - used >= blockInput) {
      EncodeBlock(source + used, m_samplesPerBlock, out);
      used += blockInput;
    }
    if (end) {
      const int frames = int((length - used) / frameBytes);
      if (frames > 0)
        EncodeBlock(source + used, frames, out);
      used = length;
      // Puts the step index back to 0 so that the next conversion does not depend on this one.
      for (auto& state : m_state)
        state = ChannelState {};
    }
    return true;
  }
  while (length - used >= DWORD(m_blockAlign)) {
    DecodeBlock(source + used, DWORD(m_blockAlign), out);
    used += DWORD(m_blockAlign);
  }
  if (end) {
    DecodeBlock(source + used, length - used, out);
    used = length;
  }
  return true;
}

DWORD LImaAdpcmConverter::MaxOutputFor(DWORD sourceBytes) const
{
  std::uint64_t bytes;
  if (m_encode) {
    const std::uint64_t frames = sourceBytes / (DWORD(m_channels) * 2);
    // One block is added for a padded last one: 1250 mono frames at 505 per block give 3 blocks.
    bytes = (frames / DWORD(m_samplesPerBlock) + 1) * DWORD(m_blockAlign);
  } else {
    // Rounds up, because a short last block may still yield samples.
    const std::uint64_t blocks = (std::uint64_t(sourceBytes) + DWORD(m_blockAlign) - 1) / DWORD(m_blockAlign);
    bytes = blocks * DWORD(m_samplesPerBlock) * DWORD(m_channels) * 2;
  }
  return DWORD(std::min<std::uint64_t>(bytes, 0x7FFFFFFF));
}

DWORD LImaAdpcmConverter::MaxInputFor(DWORD destinationBytes) const
{
  std::uint64_t bytes;
  // Counts whole blocks, so a destination smaller than one block gives 0.
  if (m_encode)
    bytes = std::uint64_t(destinationBytes / DWORD(m_blockAlign)) * DWORD(m_samplesPerBlock) * DWORD(m_channels) * 2;
  else
    bytes = std::uint64_t(destinationBytes / (DWORD(m_samplesPerBlock) * DWORD(m_channels) * 2)) * DWORD(m_blockAlign);
  return DWORD(std::min<std::uint64_t>(bytes, 0x7FFFFFFF));
}
