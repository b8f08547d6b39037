/*
 * Turns point lists into image words and walks such words to measure, list or compare their
 * commands. EncodePoints rebuilds the whole image, first a time word and a header, then each point
 * as a move, a colour change or a hold. The walkers take a command's length from its first word
 * and step by it. Analyze and GetBitmapRefs also carry state from one command to the next, such as
 * the rate or the current channel, so commands must be visited in order.
 */
#include "showfile/LDspImage.h"

#include <algorithm>
#include <cmath>

using namespace dspword;

namespace {

// Ramp values at or below this give no ramp (255 / 16384).
constexpr float kRampThreshold = 0.01556396484375f;
// Divided by the threshold above this gives 256, so the smallest ramp values land at the top rate
// of 255.
constexpr float kRampNumerator = 3.984375f;
constexpr int kMinRampRate = 3;
constexpr int kMaxRampRate = 255;
constexpr float kMinEncodeRate = 1000.0f;
constexpr float kMaxEncodeRate = 255900.0f;
// Room an encoded point may take: move-with-colour plus a blanking-mode word, with margin.
constexpr int kPointReserve = 16;
constexpr std::uint32_t kHoldStep = 0x100;
constexpr std::uint32_t kRunFull = 255;

// Larger ramp values give smaller rates: 0.1 gives 39, while 2.0 gives 1 and is raised to 3. Zero
// means no ramp, also for NaN.
int RampRate(float value)
{
  if (!(value > kRampThreshold))
    return 0;
  float rate = std::trunc(kRampNumerator / value);
  if (!(rate >= float(kMinRampRate)))
    return kMinRampRate;
  if (rate > float(kMaxRampRate))
    return kMaxRampRate;
  return int(rate);
}

std::int32_t EncodeCoordinate(double v)
{
  if (!(v >= -1.0))
    v = -1.0; // also NaN
  if (v > 1.0)
    v = 1.0;
  // Truncation goes towards zero, so 0.5 becomes 16383 and -0.5 becomes -16383.
  double scaled = std::trunc(v * 32767.0);
  return std::int32_t(std::clamp(scaled, -32768.0, 32767.0));
}

// Microseconds that pending samples play at rate.
std::int64_t PlayTimeUs(double rate, std::int64_t pending) { return std::int64_t(1000000.0 / rate * double(pending)); }

} // namespace

void LDspImage::Clear()
{
  m_reserved1 = 0;
  m_count = 0;
}

void LDspImage::SetCount(int count) { m_count = std::clamp(count, 0, kMaxWords); }

void LDspImage::EncodePoints(const LDspEncodePoint* points, int pointCount, std::int64_t timeUs, float scanRate,
                             int colourDelay, float rampUp, float rampDown, int ch, int subCh)
{
  // Clearing the count first leaves an empty image when there are no points.
  m_count = 0;
  if (!points || pointCount <= 0)
    return;

  // The negated test also sends NaN to the minimum rate.
  if (!(scanRate >= kMinEncodeRate))
    scanRate = kMinEncodeRate;
  if (scanRate > kMaxEncodeRate)
    scanRate = kMaxEncodeRate;
  colourDelay = std::clamp(colourDelay, 0, 255);

  int upRate = RampRate(rampUp);
  int downRate = RampRate(rampDown);
  const bool ramps = upRate > 0 || downRate > 0;
  // With one ramp set, the other gets the fastest rate instead of 0, so the header holds either
  // two nonzero rates or two zeros.
  if (ramps) {
    if (upRate == 0)
      upRate = kMaxRampRate;
    if (downRate == 0)
      downRate = kMaxRampRate;
  }

  std::int64_t units = timeUs > 0 ? timeUs / kTimeUnitUs : timeUs;
  int n = 0;
  m_words[n++] = std::uint32_t(DspOpcode::Time);
  // The time is split at bit 24, the upper part first.
  m_words[n++] = std::uint32_t(std::uint64_t(units) >> 24) & kWordMask;
  m_words[n++] = std::uint32_t(units) & kWordMask;
  m_words[n++] = std::uint32_t(upRate) << 16 | std::uint32_t(downRate) << 8 | std::uint32_t(DspOpcode::Header);
  m_words[n++] = std::uint32_t(std::int64_t(double(scanRate) / kRateScale * kRateCodeUnit)) & kWordMask;
  m_words[n++] = std::uint32_t(colourDelay) << 16 | (std::uint32_t(ch) & 0xFF) << 8 | (std::uint32_t(subCh) & 0xFF);

  std::int32_t lastX = 0;
  std::int32_t lastY = 0;
  std::uint32_t lastColour = 0;
  // The comparison state starts at the centre, black and blanked, so a first point that matches it
  // needs only a hold word.
  std::uint32_t lastFlags = kBlankedFlag;
  int run = -1; // index of the open run's first word, -1 when none
  bool rampedCurrent = false;
  LDspEncodePoint previous = points[0];
  // Nothing leads to the first point, so the way there is blanked, whatever the point itself says.
  previous.blanked = true;

  for (int i = 0; i < pointCount && n + kPointReserve <= kMaxWords; ++i) {
    const LDspEncodePoint& point = points[i];
    std::int32_t x = EncodeCoordinate(point.x);
    std::int32_t y = EncodeCoordinate(point.y);
    // Flags and colour come from the point being left: going from a red point to a green one, the
    // words for the green point carry red.
    std::uint32_t flags = (previous.colourIndex & kColourIndexMask) | (previous.blanked ? kBlankedFlag : 0);
    std::uint32_t colour = std::uint32_t(previous.red) << 16 | std::uint32_t(previous.green) << 8 | previous.blue;
    bool changed = flags != lastFlags || colour != lastColour;
    bool moved = x != lastX || y != lastY;

    if (changed && moved) {
      m_words[n++] = PlaceCoordinate(x) | std::uint32_t(DspOpcode::MoveColour);
      m_words[n++] = PlaceCoordinate(y) | flags;
      m_words[n++] = colour;
      run = -1;
    } else if (changed) {
      // A colour word has its own repeat count, starting at 1 in bits 8 to 15, so later unchanged
      // points can extend it without a hold word.
      run = n;
      m_words[n++] = flags << 16 | kHoldStep | std::uint32_t(DspOpcode::Colour);
      m_words[n++] = colour;
    } else if (moved) {
      m_words[n++] = PlaceCoordinate(x) | std::uint32_t(DspOpcode::Move);
      m_words[n++] = PlaceCoordinate(y);
      run = -1;
    } else if (run >= 0) {
      m_words[run] += kHoldStep;
      // The count has 8 bits. At 255 the run is closed, because one more step would carry into bit
      // 16, where a colour word keeps its flags; the next unchanged point opens a hold word.
      if (Bits(m_words[run], 8, 8) == kRunFull)
        run = -1;
    } else {
      run = n;
      m_words[n++] = kHoldStep | std::uint32_t(DspOpcode::Hold);
    }
    lastX = x;
    lastY = y;
    lastFlags = flags;
    lastColour = colour;

    // Mode words are written only on a change and only when the header has ramps. Immediate
    // blanking wins if a point asks for both, and a point that asks for neither keeps the current
    // mode.
    if (ramps) {
      if (point.immediateBlanking) {
        if (rampedCurrent) {
          m_words[n++] = std::uint32_t(DspOpcode::BlankingMode);
          rampedCurrent = false;
        }
      } else if (point.rampedBlanking && !rampedCurrent) {
        m_words[n++] = 0x100 | std::uint32_t(DspOpcode::BlankingMode);
        rampedCurrent = true;
      }
    }
    previous = point;
  }
  m_count = n;
}

void LDspImage::Analyze(LDspImageInfo& info) const
{
  info.Clear();
  if (m_count <= 0)
    return;
  double rate = kDefaultRate;
  std::int64_t pending = 0;
  // The first time sets both start and end. Later ones replace the end estimated so far, and
  // samples counted before them are dropped because the new time already covers them.
  auto takeTime = [&](std::int64_t t) {
    if (!info.timeSeen) {
      info.startUs = info.endUs = t;
      info.timeSeen = true;
    } else {
      info.endUs = t;
    }
    pending = 0;
  };
  for (int i = 0; i < m_count;) {
    const std::uint32_t* w = m_words + i;
    const int length = Length(w[0]);
    if (i + length > m_count)
      break;
    switch (DspOpcode(Opcode(w[0]))) {
    case DspOpcode::Header:
    case DspOpcode::TimedHeader:
      // Waiting samples are converted at the old rate before the new one takes over: 500 samples
      // at 50000 per second add 10000 microseconds.
      if (pending > 0 && info.timeSeen) {
        info.endUs += PlayTimeUs(rate, pending);
        pending = 0;
      }
      rate = RateFromCode(w[1]);
      info.chMask |= 1u << (Bits(w[2], 8, 8) % 32);
      info.subChMask |= 1u << (Bits(w[2], 0, 8) % 32);
      if (Opcode(w[0]) == std::uint32_t(DspOpcode::TimedHeader))
        takeTime(TimeUs(w[3], w[4]));
      break;
    case DspOpcode::Channel:
      info.chMask |= 1u << (Bits(w[0], 16, 8) % 32);
      info.subChMask |= 1u << (Bits(w[0], 8, 8) % 32);
      break;
    case DspOpcode::Time:
      takeTime(TimeUs(w[1], w[2]));
      break;
    case DspOpcode::Bitmap:
      if (info.timeSeen)
        info.endUs += std::int64_t(w[4] & kWordMask) * kTimeUnitUs;
      break;
    default:
      break;
    }
    // Added after the switch, so that a time taken from this command does not wipe its own
    // samples.
    pending += Samples(w[0]);
    i += length;
  }
  // Samples after the last time or header still count. Without any time in the image, the end is
  // measured from 0.
  info.endUs += PlayTimeUs(rate, pending);
}

int LDspImage::GetBitmapRefs(LDspBitmapRef* out, int capacity) const
{
  if (!out || capacity <= 0 || m_count <= 0)
    return 0;
  // Bitmaps belong to the latest header or channel word; those before any such word get 0 and 0.
  std::uint8_t ch = 0;
  std::uint8_t subCh = 0;
  int found = 0;
  for (int i = 0; i < m_count && found < capacity;) {
    const std::uint32_t* w = m_words + i;
    const int length = Length(w[0]);
    if (i + length > m_count)
      break;
    switch (DspOpcode(Opcode(w[0]))) {
    case DspOpcode::Header:
    case DspOpcode::TimedHeader:
      ch = std::uint8_t(Bits(w[2], 8, 8));
      subCh = std::uint8_t(Bits(w[2], 0, 8));
      break;
    case DspOpcode::Channel:
      ch = std::uint8_t(Bits(w[0], 16, 8));
      subCh = std::uint8_t(Bits(w[0], 8, 8));
      break;
    case DspOpcode::Bitmap: {
      LDspBitmapRef& ref = out[found++];
      ref.ch = ch;
      ref.subCh = subCh;
      ref.red = std::uint8_t(Bits(w[3], 16, 8));
      ref.green = std::uint8_t(Bits(w[3], 8, 8));
      ref.blue = std::uint8_t(Bits(w[3], 0, 8));
      // The 16 bits are read as signed, so 0xFFFF becomes -1.
      ref.number = std::int16_t(std::uint16_t(Bits(w[0], 8, 16)));
      ref.x = std::int16_t(Coordinate(w[1]));
      ref.y = std::int16_t(Coordinate(w[2]));
      ref.durationUs = std::int32_t(std::int64_t(w[4] & kWordMask) * kTimeUnitUs);
      break;
    }
    default:
      break;
    }
    i += length;
  }
  // A result equal to capacity can mean that more bitmaps follow.
  return found;
}

bool LDspImage::Equals(const LDspImage& other) const
{
  if (m_count != other.m_count)
    return false;
  for (int i = 0; i < m_count;) {
    // Bits outside the word mask do not count as a difference. Equal first words also mean equal
    // lengths, so one step serves both images.
    const std::uint32_t first = m_words[i] & kWordMask;
    if (first != (other.m_words[i] & kWordMask))
      return false;
    // A last command cut off by the word count is still compared, as far as its words go.
    const int length = std::min(Length(first), m_count - i);
    int compared = length;
    if (Opcode(first) == std::uint32_t(DspOpcode::TimedHeader))
      compared = std::min(length, 3);
    else if (Opcode(first) == std::uint32_t(DspOpcode::Time))
      compared = 1;
    for (int k = 1; k < compared; ++k)
      if ((m_words[i + k] & kWordMask) != (other.m_words[i + k] & kWordMask))
        return false;
    i += length;
  }
  return true;
}
