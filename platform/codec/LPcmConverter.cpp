/*
 * Turns whole source frames into 32-bit floats already in the destination's channel layout,
 * changes their rate if needed, and appends them as integers to the caller's byte vector. Convert
 * drives this in chunks: DecodeFrames fills m_decoded, then EncodeFrames writes it out directly or
 * Resample sends it through libsamplerate first. The mix matrix is built once by the constructor
 * and only read afterwards, while the resampler carries filter state from one Convert to the next
 * until the end of a stream resets it. When the rates differ, Init must succeed before the first
 * Convert, since it creates the resampler.
 */
#include "platform/codec/LPcmConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using acm_formats::PcmLayout;
using acm_formats::SampleKind;

namespace {

// Integers are divided by their negative full scale: 16-bit -32768 gives -1.0 and 16384 gives 0.5.
// Finite float input is not clamped here; Quantise limits it on the way out.
float ReadSample(const BYTE* p, const PcmLayout& layout)
{
  if (layout.kind == SampleKind::Float) {
    if (layout.bytesPerSample == 4) {
      float f;
      std::memcpy(&f, p, 4);
      // A NaN or infinity becomes silence, as it would otherwise spread through the mix and the
      // resampler's filter into other samples.
      return std::isfinite(f) ? f : 0.0f;
    }
    double d;
    std::memcpy(&d, p, 8);
    return std::isfinite(d) ? float(d) : 0.0f;
  }
  switch (layout.bytesPerSample) {
  case 1:
    return float(int(p[0]) - 128) / 128.0f;
  case 2:
    return float(std::int16_t(std::uint16_t(p[0] | (p[1] << 8)))) / 32768.0f;
  case 3: {
    // The three bytes go to the top of the word so that the shift back extends the sign: FF FF FF
    // becomes 0xFFFFFF00, then -1.
    const std::int32_t v = std::int32_t(std::uint32_t(p[0] << 8) | std::uint32_t(p[1] << 16) | std::uint32_t(p[2]) << 24) >> 8;
    return float(v) / 8388608.0f;
  }
  default: {
    const std::int32_t v = std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                        std::uint32_t(p[3]) << 24);
    return float(double(v) / 2147483648.0);
  }
  }
}

// Clamps before converting to long, because an out-of-range double has no defined integer value.
// For 16 bits, 1.0 scales to 32768 and comes back as 32767.
long Quantise(float value, double scale, long low, long high)
{
  const double v = std::nearbyint(double(value) * scale);
  if (v <= double(low))
    return low;
  if (v >= double(high))
    return high;
  return long(v);
}

void WriteSample(float value, const PcmLayout& layout, BYTE* p)
{
  switch (layout.bytesPerSample) {
  case 1:
    p[0] = BYTE(Quantise(value, 128.0, -128, 127) + 128);
    break;
  case 2: {
    const auto v = std::uint16_t(Quantise(value, 32768.0, -32768, 32767));
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    break;
  }
  case 3: {
    const auto v = std::uint32_t(Quantise(value, 8388608.0, -8388608, 8388607));
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    break;
  }
  default: {
    const auto v = std::uint32_t(Quantise(value, 2147483648.0, std::numeric_limits<std::int32_t>::min(),
                                          std::numeric_limits<std::int32_t>::max()));
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
    p[2] = BYTE(v >> 16);
    p[3] = BYTE(v >> 24);
    break;
  }
  }
}

// -3 dB, the weight of centre and surround channels in a side.
constexpr float kMinus3dB = 0.70710678f;
constexpr float kHalf = 0.5f;

// The share of one source channel in each side; BuildMix adds the two for a mono destination.
struct SideWeights {
  float left;
  float right;
};

// Where a speaker goes in a stereo mix.
SideWeights StereoWeights(DWORD speaker)
{
  switch (speaker) {
  case SPEAKER_FRONT_LEFT:
  case SPEAKER_FRONT_LEFT_OF_CENTER:
    return { 1.0f, 0.0f };
  case SPEAKER_FRONT_RIGHT:
  case SPEAKER_FRONT_RIGHT_OF_CENTER:
    return { 0.0f, 1.0f };
  case SPEAKER_FRONT_CENTER:
    return { kMinus3dB, kMinus3dB };
  case SPEAKER_LOW_FREQUENCY:
    return { 0.0f, 0.0f };
  case SPEAKER_BACK_LEFT:
  case SPEAKER_SIDE_LEFT:
  case SPEAKER_TOP_FRONT_LEFT:
  case SPEAKER_TOP_BACK_LEFT:
    return { kMinus3dB, 0.0f };
  case SPEAKER_BACK_RIGHT:
  case SPEAKER_SIDE_RIGHT:
  case SPEAKER_TOP_FRONT_RIGHT:
  case SPEAKER_TOP_BACK_RIGHT:
    return { 0.0f, kMinus3dB };
  case SPEAKER_BACK_CENTER:
  case SPEAKER_TOP_CENTER:
  case SPEAKER_TOP_FRONT_CENTER:
  case SPEAKER_TOP_BACK_CENTER:
    return { kHalf, kHalf };
  default:
    // A channel the mask does not place is heard in the middle, as a centre.
    return { kMinus3dB, kMinus3dB };
  }
}

// A negative estimate, which MaxInputFor can produce, becomes 0 instead of an undefined conversion
// to unsigned.
DWORD ClampBytes(double bytes)
{
  const double kMax = double(0x7FFFFFFF);
  return bytes >= kMax ? DWORD(kMax) : bytes <= 0 ? 0 : DWORD(bytes);
}

} // namespace

LPcmConverter::LPcmConverter(const PcmLayout& source, const PcmLayout& destination, bool nonRealtime)
  : m_source(source), m_destination(destination), m_nonRealtime(nonRealtime),
    m_ratio(double(destination.rate) / double(source.rate))
{
  BuildMix();
}

void LPcmConverter::BuildMix()
{
  const int in = m_source.channels;
  const int out = m_destination.channels;
  // An empty matrix tells DecodeFrames to copy samples instead of mixing them.
  m_mix.clear();
  if (in == out || in == 1 || out > 2)
    return;
  // The speakers in channel order: the mask's bits from the lowest; channels beyond its bits
  // have no place.
  std::vector<SideWeights> sides;
  DWORD mask = m_source.channelMask;
  for (int c = 0; c < in; ++c) {
    DWORD speaker = 0;
    if (mask != 0) {
      // Isolates the lowest set bit: 0x3F yields 0x1, and the remaining 0x3E yields 0x2 for the
      // next channel. Once the mask runs out, speaker stays 0 and takes the default weights.
      speaker = mask & (~mask + 1);
      mask &= ~speaker;
    }
    sides.push_back(StereoWeights(speaker));
  }
  m_mix.assign(std::size_t(out) * std::size_t(in), 0.0f);
  for (int c = 0; c < in; ++c) {
    if (out == 1) {
      m_mix[std::size_t(c)] = sides[std::size_t(c)].left + sides[std::size_t(c)].right;
    } else {
      m_mix[std::size_t(c)] = sides[std::size_t(c)].left;
      m_mix[std::size_t(in + c)] = sides[std::size_t(c)].right;
    }
  }
  // Scaled so that the loudest output, all its sources at full scale in phase, stays in range.
  float loudest = 0.0f;
  for (int o = 0; o < out; ++o) {
    float sum = 0.0f;
    for (int c = 0; c < in; ++c)
      sum += m_mix[std::size_t(o * in + c)];
    loudest = std::max(loudest, sum);
  }
  // One divisor for all weights keeps the balance between the sides. With mask 0x3F to stereo, the
  // left row sums to 1 + 0.707 + 0.707 = 2.414, so front left ends at about 0.414.
  if (loudest > 1.0f)
    for (float& weight : m_mix)
      weight /= loudest;
}

LPcmConverter::~LPcmConverter()
{
  if (m_resampler)
    src_delete(m_resampler);
}

bool LPcmConverter::Supports(const PcmLayout& source, const PcmLayout& destination)
{
  if (source.kind == SampleKind::None || destination.kind != SampleKind::Integer)
    return false;
  // Two channels to six, for example, is refused: neither the copying paths of DecodeFrames nor
  // the matrix covers it.
  return source.channels == destination.channels || source.channels == 1 || destination.channels == 1 ||
         destination.channels == 2;
}

bool LPcmConverter::Init()
{
  if (!Resampling())
    return true;
  int error = 0;
  // The resampler is created for the destination's channel count because mixing comes before the
  // rate change.
  m_resampler = src_new(m_nonRealtime ? SRC_SINC_MEDIUM_QUALITY : SRC_SINC_FASTEST, m_destination.channels, &error);
  return m_resampler != nullptr && error == 0;
}

void LPcmConverter::DecodeFrames(const BYTE* source, int frames, float* out) const
{
  const int inChannels = m_source.channels;
  const int outChannels = m_destination.channels;
  const int step = m_source.bytesPerSample;
  for (int i = 0; i < frames; ++i) {
    const BYTE* frame = source + std::size_t(i) * m_source.frameBytes();
    float* o = out + std::size_t(i) * outChannels;
    if (inChannels == outChannels) {
      for (int c = 0; c < inChannels; ++c)
        o[c] = ReadSample(frame + c * step, m_source);
    } else if (!m_mix.empty()) {
      // The source's channel count must not exceed kMaxChannels, or this buffer overruns.
      float in[acm_formats::kMaxChannels];
      for (int c = 0; c < inChannels; ++c)
        in[c] = ReadSample(frame + c * step, m_source);
      for (int k = 0; k < outChannels; ++k) {
        const float* weights = m_mix.data() + std::size_t(k) * std::size_t(inChannels);
        float sum = 0.0f;
        for (int c = 0; c < inChannels; ++c)
          sum += weights[c] * in[c];
        o[k] = sum;
      }
    } else {
      // For the layouts Supports accepts, only a mono source gets here.
      const float v = ReadSample(frame, m_source);
      for (int c = 0; c < outChannels; ++c)
        o[c] = v;
    }
  }
}

// Appends and keeps what out already holds: Resample calls this several times per conversion, and
// acmStreamConvert leaves undelivered bytes there.
void LPcmConverter::EncodeFrames(const float* samples, long frames, std::vector<BYTE>& out) const
{
  const std::size_t start = out.size();
  const std::size_t count = std::size_t(frames) * m_destination.channels;
  out.resize(start + count * m_destination.bytesPerSample);
  BYTE* p = out.data() + start;
  for (std::size_t i = 0; i < count; ++i, p += m_destination.bytesPerSample)
    WriteSample(samples[i], m_destination, p);
}

bool LPcmConverter::Resample(const float* samples, long frames, bool end, std::vector<BYTE>& out)
{
  const int channels = m_destination.channels;
  // Room for a full chunk plus some slack: at ratio 2 that is 8192 + 64 frames. If a pass fills
  // it, the loop goes round again for the remaining input.
  const long outCapacity = long(double(kChunkFrames) * m_ratio) + 64;
  m_resampled.resize(std::size_t(outCapacity) * channels);
  SRC_DATA data {};
  data.data_in = samples;
  data.input_frames = frames;
  data.src_ratio = m_ratio;
  data.end_of_input = end ? 1 : 0;
  // Bounded: every pass either takes input or releases output; the end drains the filter until
  // it gives nothing more.
  for (int pass = 0; pass < 1 << 20; ++pass) {
    data.data_out = m_resampled.data();
    data.output_frames = outCapacity;
    if (src_process(m_resampler, &data) != 0)
      return false;
    EncodeFrames(m_resampled.data(), data.output_frames_gen, out);
    // The library may take fewer frames than offered, so the next pass starts at the first one not
    // taken.
    data.data_in += std::size_t(data.input_frames_used) * channels;
    data.input_frames -= data.input_frames_used;
    if (data.input_frames <= 0 && (!end || data.output_frames_gen == 0))
      break;
    if (data.input_frames_used == 0 && data.output_frames_gen == 0 && !end)
      break;
  }
  return true;
}

bool LPcmConverter::Convert(const BYTE* source, DWORD length, bool end, DWORD& used, std::vector<BYTE>& out)
{
  const int frameBytes = m_source.frameBytes();
  const DWORD frames = length / DWORD(frameBytes);
  // With 4-byte frames, 10 bytes give 2 frames and used is 8, so the caller can offer the last 2
  // bytes again. At the end used is 10 and the partial frame is dropped.
  used = end ? length : frames * DWORD(frameBytes);
  m_decoded.resize(std::size_t(kChunkFrames) * m_destination.channels);
  DWORD done = 0;
  while (done < frames) {
    const int n = int(std::min<DWORD>(kChunkFrames, frames - done));
    DecodeFrames(source + std::size_t(done) * frameBytes, n, m_decoded.data());
    if (Resampling()) {
      if (!Resample(m_decoded.data(), n, false, out))
        return false;
    } else {
      EncodeFrames(m_decoded.data(), n, out);
    }
    done += DWORD(n);
  }
  // The end is signalled once, after all chunks, with no new input; the reset then lets the next
  // stream start with an empty filter.
  if (end && Resampling()) {
    if (!Resample(m_decoded.data(), 0, true, out))
      return false;
    src_reset(m_resampler);
  }
  return true;
}

DWORD LPcmConverter::MaxOutputFor(DWORD sourceBytes) const
{
  // At ratio 0.5 with 4-byte frames on both sides, 4000 bytes are 1000 frames, then 500, plus the
  // tail of 4096: 18384 bytes.
  double frames = std::ceil(double(sourceBytes / DWORD(m_source.frameBytes())) * m_ratio);
  if (Resampling())
    frames += kResampleTailFrames * std::max(1.0, m_ratio);
  return ClampBytes(frames * m_destination.frameBytes());
}

DWORD LPcmConverter::MaxInputFor(DWORD destinationBytes) const
{
  // The tail is reserved first, so a small destination yields 0: 4096 frames at ratio 2 leave 2048
  // - 4096.
  double frames = std::floor(double(destinationBytes / DWORD(m_destination.frameBytes())) / m_ratio);
  if (Resampling())
    frames -= kResampleTailFrames;
  return ClampBytes(frames * m_source.frameBytes());
}
