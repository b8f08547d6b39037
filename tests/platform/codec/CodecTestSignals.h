#pragma once
// Test signals and their measures for the sound codec tests: tones as 16-bit PCM, RMS and a
// tone's frequency from its rising zero crossings, and a conversion driven through a codec
// stream the way the sound readers drive it (input window, output window, end repeated until
// nothing more comes).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/codec/MsAcm.h"

namespace codectest {

// Interleaved 16-bit samples of a sine of frequency Hz in every channel, at amplitude (0..1).
inline std::vector<std::int16_t> Tone(double frequency, int rate, int channels, int frames, double amplitude = 0.5)
{
  std::vector<std::int16_t> samples(std::size_t(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    const double v = amplitude * std::sin(2.0 * M_PI * frequency * i / rate);
    for (int c = 0; c < channels; ++c)
      samples[std::size_t(i) * channels + c] = std::int16_t(std::lrint(v * 32767.0));
  }
  return samples;
}

inline std::vector<BYTE> AsBytes(const std::vector<std::int16_t>& samples)
{
  std::vector<BYTE> bytes(samples.size() * 2);
  if (!bytes.empty())
    std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

inline std::vector<std::int16_t> AsSamples(const std::vector<BYTE>& bytes)
{
  std::vector<std::int16_t> samples(bytes.size() / 2);
  if (!samples.empty())
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// RMS of one channel relative to full scale, over frames [first, last).
inline double Rms(const std::vector<std::int16_t>& samples, int channels, int channel, std::size_t first = 0,
                  std::size_t last = SIZE_MAX)
{
  const std::size_t frames = samples.size() / std::size_t(channels);
  if (last > frames)
    last = frames;
  double sum = 0;
  for (std::size_t i = first; i < last; ++i) {
    const double v = samples[i * channels + channel] / 32768.0;
    sum += v * v;
  }
  return last > first ? std::sqrt(sum / double(last - first)) : 0.0;
}

// The frequency of a tone in one channel, from the rising zero crossings between the first
// and the last one (a little hysteresis ignores codec noise around zero).
inline double ToneFrequency(const std::vector<std::int16_t>& samples, int channels, int channel, int rate)
{
  const std::size_t frames = samples.size() / std::size_t(channels);
  constexpr int kHysteresis = 300;
  bool below = false;
  long firstCrossing = -1, lastCrossing = -1, crossings = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    const int v = samples[i * channels + channel];
    if (v < -kHysteresis) {
      below = true;
    } else if (v > kHysteresis && below) {
      below = false;
      if (firstCrossing < 0)
        firstCrossing = long(i);
      else
        ++crossings;
      lastCrossing = long(i);
    }
  }
  if (crossings == 0)
    return 0.0;
  return double(crossings) * rate / double(lastCrossing - firstCrossing);
}

// Converts input from source to destination through one stream with windows of the given
// input size, as the readers do. Returns false on any failure of the manager.
inline bool ConvertAll(const WAVEFORMATEX* source, const WAVEFORMATEX* destination, const std::vector<BYTE>& input,
                       std::vector<BYTE>& output, DWORD window = 8192)
{
  HACMSTREAM stream = nullptr;
  if (acmStreamOpen(&stream, nullptr, source, destination, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != 0)
    return false;
  DWORD outSize = 0;
  if (acmStreamSize(stream, window, &outSize, ACM_STREAMSIZEF_SOURCE) != 0) {
    acmStreamClose(stream, 0);
    return false;
  }
  std::vector<BYTE> in(window), out(outSize);
  ACMSTREAMHEADER header;
  header.cbStruct = sizeof(header);
  header.pbSrc = in.data();
  header.cbSrcLength = window;
  header.pbDst = out.data();
  header.cbDstLength = outSize;
  bool ok = acmStreamPrepareHeader(stream, &header, 0) == 0;
  std::size_t offset = 0;
  DWORD fill = 0;
  DWORD flags = ACM_STREAMCONVERTF_START;
  // Bounded: every pass takes input or ends after the input with passes that give output.
  for (int pass = 0; ok && pass < 1000000; ++pass) {
    const DWORD n = DWORD(std::min<std::size_t>(window - fill, input.size() - offset));
    std::memcpy(in.data() + fill, input.data() + offset, n);
    offset += n;
    fill += n;
    const bool end = offset == input.size();
    header.cbSrcLength = fill;
    ok = acmStreamConvert(stream, &header, flags | (end ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN)) == 0;
    flags = 0;
    if (!ok)
      break;
    output.insert(output.end(), out.begin(), out.begin() + header.cbDstLengthUsed);
    std::memmove(in.data(), in.data() + header.cbSrcLengthUsed, fill - header.cbSrcLengthUsed);
    fill -= header.cbSrcLengthUsed;
    if (end && header.cbDstLengthUsed == 0)
      break;
  }
  header.cbSrcLength = window;
  if (acmStreamUnprepareHeader(stream, &header, 0) != 0)
    ok = false;
  if (acmStreamClose(stream, 0) != 0)
    ok = false;
  return ok;
}

} // namespace codectest
