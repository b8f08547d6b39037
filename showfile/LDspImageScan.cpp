// The scanner simulation: the samples a projector draws for an image, with colour and blanking
// lagging behind the mirrors, ramped blanking and galvanometer mirrors modelled as a damped
// spring. Runs on the caller's thread over the caller's buffers; no allocation, no lock.

#include <algorithm>
#include <cmath>

#include "showfile/LChannelParamsTable.h"
#include "showfile/LDspImage.h"
#include "showfile/LScanPoint.h"

using namespace dspword;

namespace {

// The scanner model's reference: 0.09 full-scale units per sample at 30000 samples per second.
constexpr double kReferenceRate = 30000.0;
constexpr double kReferenceStep = 0.09;
// Comes to 2700 full-scale units per second; SimulateScan divides by it, so a point's speed of 1
// means this speed.
constexpr double kReferenceSpeed = kReferenceStep / (1.0 / kReferenceRate);
// About 3e8 per second squared: a mirror three reference steps (0.27) off target gains the
// reference speed within one reference sample.
constexpr double kStiffness = (kReferenceSpeed / (1.0 / kReferenceRate)) / (3.0 * kReferenceStep);
// 27000 per second, so at the reference speed damping cancels nine tenths of that acceleration.
constexpr double kDamping = 0.9 * (kReferenceSpeed / (1.0 / kReferenceRate)) / kReferenceSpeed;
constexpr double kPositionLimit = 4.0;

// A full blanking switch lasts this many seconds divided by the ramp rate.
constexpr float kRampSeconds = 0.0027f;
constexpr float kStepLimit = 16.0f;
// At this step or above a switch fills an eighth of a sub-sample or less, and is drawn as a jump
// instead of a slope.
constexpr float kSnapThreshold = 8.0f;
constexpr int kRampRateAtOnce = 255;
constexpr int kRingSize = 256;

std::int16_t ClampCoordinate(long long v) { return std::int16_t(std::clamp<long long>(v, -32768, 32767)); }

// A mirror position in full-scale units as a coordinate; a model driven unstable by extreme
// factors gives the centre rather than an undefined conversion.
std::int16_t ModelCoordinate(double p)
{
  // The negated test also catches NaN, which fails both comparisons.
  if (!(p >= -kPositionLimit && p <= kPositionLimit))
    return 0;
  // Positions beyond full scale but within the limit saturate: 1.5 gives 32767.
  return ClampCoordinate((long long)std::trunc(p * 32767.0));
}

// trunc(v + 0.5) kept within 0..limit, whatever v is.
int RoundedWithin(double v, int limit)
{
  v = std::trunc(v + 0.5);
  // Negated so that NaN gives 0 as well.
  if (!(v >= 0.0))
    return 0;
  // Compared as double first, since converting a value too large for int is undefined.
  return v > double(limit) ? limit : int(v);
}

double FiniteOr(float v, double fallback) { return std::isfinite(v) ? double(v) : fallback; }

// Share of full intensity gained or lost per sub-sample. At rate 10 and 1/30000 s the switch lasts
// 0.00027 s, so the step is about 0.12 and the ramp takes nine sub-samples. Rate 0 counts as 1, as
// a zero step would never finish a ramp.
float RampStep(double dt, int rate)
{
  if (rate == kRampRateAtOnce)
    return kStepLimit;
  if (rate == 0)
    rate = 1;
  float step = float(dt) / (kRampSeconds / float(rate));
  return std::min(step, kStepLimit);
}

} // namespace

// Walks the words once, updating colour, target, rate and channel, and emits e points for each
// sample a word stands for. Returns the number of points written, at most capacity. Colour lag has
// two forms: with simulated positions the colours are delayed through the ring; otherwise
// positions are the plain targets and the speeds are moved to earlier points instead.
int LDspImage::SimulateScan(LScanPoint* output, int capacity, LDspImageInfo* info, bool simulate,
                            bool simulatedPositions, float rateFactor, float colourDelayFactor, float stiffnessFactor,
                            float dampingFactor, int oversampling, const LChannelParamsTable* table,
                            std::uint8_t* rateOut) const
{
  if (info)
    info->Clear();
  // Set before the early return, so the caller gets a value for an empty image too.
  if (rateOut)
    *rateOut = std::uint8_t(kDefaultRate / 1000.0);
  if (!output || capacity <= 0 || m_count <= 0)
    return 0;

  int e = oversampling;
  if (!simulate) {
    simulatedPositions = false;
    e = 1;
  }
  // Factors from parameter files: a sub-sample count below 1 or a rate factor that is not
  // positive would give no step time at all.
  if (e < 1)
    e = 1;
  const double a = rateFactor > 0.0f ? double(rateFactor) : 1.0;
  double b = FiniteOr(colourDelayFactor, 0.0);
  const double k1 = FiniteOr(stiffnessFactor, 1.0) * kStiffness;
  const double k2 = FiniteOr(dampingFactor, 1.0) * kDamping;

  int speedDelay = 0;
  if (!simulatedPositions) {
    // Counted in output points: a factor of 1.5 with 2 sub-samples gives 6. Clearing b then makes
    // the header's colour delay zero.
    speedDelay = RoundedWithin(b * 2.0 * e, capacity);
    b = 0.0;
  }

  // One slot per sub-sample. The delay is capped at kRingSize - 1, so the read position never laps
  // the write position.
  std::uint8_t ringBlanked[kRingSize] {};
  std::uint8_t ringRed[kRingSize] {};
  std::uint8_t ringGreen[kRingSize] {};
  std::uint8_t ringBlue[kRingSize] {};
  int writePos = 0;
  int readPos = 0;
  long long written = 0;

  double rate = kDefaultRate;
  // Reads rate by reference, so a header must update rate before calling it. A table frame rate of
  // 60 halves the result, 30 leaves it as it is.
  auto effectiveRate = [&](int ch, int subCh) {
    double u = a * rate;
    if (table) {
      const std::int32_t f = table->Get(ch, subCh).frameRate;
      if (f > 0)
        u = a * rate * (30.0 / double(f));
    }
    return u;
  };
  double dt = 1.0 / (double(e) * effectiveRate(0, 0));

  std::uint8_t blanked = 1;
  std::uint32_t colour = 0;
  LScanPoint staging;
  // Current beam intensity, 0..1, carried from point to point so that a ramp can span several of
  // them.
  float level = 0.0f;
  bool ramped = false;
  float upStep = kStepLimit;
  float downStep = kStepLimit;
  std::int32_t tx = 0, ty = 0, px0 = 0, py0 = 0;
  double targetX = 0.0, targetY = 0.0, posX = 0.0, posY = 0.0, velX = 0.0, velY = 0.0;
  // Samples since the last time or header that are not yet counted in endUs.
  std::int64_t pending = 0;
  double speedSum = 0.0;
  long long speedCount = 0;
  int out = 0;

  auto takeTime = [&](std::int64_t t) {
    if (info) {
      if (!info->timeSeen) {
        info->startUs = info->endUs = t;
        info->timeSeen = true;
      } else {
        info->endUs = t;
      }
    }
    // An explicit time replaces the estimate from the samples before it.
    pending = 0;
  };
  auto markChannel = [&](std::uint32_t ch, std::uint32_t subCh) {
    if (info) {
      // Channels 32 apart share a bit: 33 sets the same one as 1.
      info->chMask |= 1u << (ch % 32);
      info->subChMask |= 1u << (subCh % 32);
    }
  };

  for (int i = 0; i < m_count && out < capacity;) {
    const std::uint32_t* w = m_words + i;
    const int length = Length(w[0]);
    // A word cut off by the end of the image ends the scan, so its operands are not read past
    // m_count.
    if (i + length > m_count)
      break;
    const int n = Samples(w[0]);
    switch (DspOpcode(Opcode(w[0]))) {
    case DspOpcode::Colour:
      blanked = std::uint8_t(Bits(w[0], 22, 1));
      colour = w[1] & kWordMask;
      break;
    case DspOpcode::Move:
    case DspOpcode::MoveColour:
      tx = Coordinate(w[0]);
      ty = Coordinate(w[1]);
      if (simulate) {
        targetX = tx / 32768.0;
        targetY = ty / 32768.0;
      }
      if (Opcode(w[0]) == std::uint32_t(DspOpcode::MoveColour)) {
        blanked = std::uint8_t(Bits(w[1], 6, 1));
        colour = w[2] & kWordMask;
      }
      break;
    case DspOpcode::BlankingMode:
      ramped = Bits(w[0], 8, 1) != 0;
      // Leaving ramped mode settles the level at once, by the delayed blanking of the last point
      // and not by the newest colour word.
      if (!ramped)
        level = staging.blanked ? 0.0f : 1.0f;
      break;
    case DspOpcode::Header:
    case DspOpcode::TimedHeader: {
      const int upRate = int(Bits(w[0], 16, 8));
      const int downRate = int(Bits(w[0], 8, 8));
      if (info && pending > 0 && info->timeSeen) {
        // These samples ran at the old rate, so they are added before rate changes: 300 at 30000
        // per second add 10000 microseconds.
        info->endUs += std::int64_t(1000000.0 / rate * double(pending));
        pending = 0;
      }
      rate = RateFromCode(w[1]);
      staging.ch = std::uint8_t(Bits(w[2], 8, 8));
      staging.subCh = std::uint8_t(Bits(w[2], 0, 8));
      markChannel(staging.ch, staging.subCh);
      dt = 1.0 / (double(e) * effectiveRate(staging.ch, staging.subCh));
      upStep = RampStep(dt, upRate);
      downStep = RampStep(dt, downRate);
      // The header's delay is in samples and the ring in sub-samples: 3 with factor 1 and e = 4
      // gives 12 slots.
      const int delay = RoundedWithin(double(Bits(w[2], 16, 8)) * b * e, kRingSize - 1);
      readPos = writePos - delay;
      if (readPos < 0)
        readPos += kRingSize;
      // With a delay of 12 and 5 slots written, the first 7 reads would meet slots never filled.
      // Those start as zero, which means not blanked, so they are set to blanked black here.
      if (delay > written) {
        for (long long k = 0, p = readPos; k < delay - written; ++k, p = (p + 1) % kRingSize) {
          ringBlanked[p] = 1;
          ringRed[p] = ringGreen[p] = ringBlue[p] = 0;
        }
      }
      if (Opcode(w[0]) == std::uint32_t(DspOpcode::TimedHeader))
        takeTime(TimeUs(w[3], w[4]));
      break;
    }
    case DspOpcode::Channel:
      staging.ch = std::uint8_t(Bits(w[0], 16, 8));
      staging.subCh = std::uint8_t(Bits(w[0], 8, 8));
      markChannel(staging.ch, staging.subCh);
      if (table && table->Get(staging.ch, staging.subCh).frameRate > 0)
        dt = 1.0 / (double(e) * effectiveRate(staging.ch, staging.subCh));
      break;
    case DspOpcode::Time:
      takeTime(TimeUs(w[1], w[2]));
      break;
    case DspOpcode::Bitmap:
      if (info && info->timeSeen)
        info->endUs += std::int64_t(w[4] & kWordMask) * kTimeUnitUs;
      break;
    default:
      break;
    }
    // Counted in samples, not sub-samples, because the coded rate is per sample.
    pending += n;

    for (int s = 0; s < n && out < capacity; ++s) {
      for (int k = 0; k < e && out < capacity; ++k) {
        // Written before the read, so a delay of zero gives the current colour.
        ringBlanked[writePos] = blanked;
        ringRed[writePos] = std::uint8_t(colour >> 16);
        ringGreen[writePos] = std::uint8_t(colour >> 8);
        ringBlue[writePos] = std::uint8_t(colour);
        writePos = (writePos + 1) % kRingSize;
        ++written;
        staging.blanked = ringBlanked[readPos];
        staging.red = ringRed[readPos];
        staging.green = ringGreen[readPos];
        staging.blue = ringBlue[readPos];
        readPos = (readPos + 1) % kRingSize;

        if (ramped) {
          // Each point carries the intensity at its start and end; the next one starts where this
          // one ended, unless the step is large enough to snap.
          staging.intensityStart = level;
          if (staging.blanked) {
            level = std::max(0.0f, level - downStep);
            if (downStep >= kSnapThreshold)
              staging.intensityStart = level;
          } else {
            level = std::min(1.0f, level + upStep);
            if (upStep >= kSnapThreshold)
              staging.intensityStart = level;
          }
          staging.intensityEnd = level;
        } else {
          level = staging.blanked ? 0.0f : 1.0f;
          staging.intensityStart = staging.intensityEnd = level;
        }

        if (simulate) {
          // Both accelerations come from the state at the start of the step, and the positions
          // move with the old velocities before those change. Reordering these lines would alter
          // the curve.
          const double ax = k1 * (targetX - posX) - k2 * velX;
          const double ay = k1 * (targetY - posY) - k2 * velY;
          posX += velX * dt;
          posY += velY * dt;
          velX += ax * dt;
          velY += ay * dt;
          posX = std::clamp(posX, -kPositionLimit, kPositionLimit);
          posY = std::clamp(posY, -kPositionLimit, kPositionLimit);
          if (simulatedPositions) {
            staging.x = ModelCoordinate(posX);
            staging.y = ModelCoordinate(posY);
          }
          const float speed = float(std::sqrt(velX * velX + velY * velY) / kReferenceSpeed);
          if (speedDelay == 0)
            staging.speed = speed;
          else
            output[out >= speedDelay ? out - speedDelay : 0].speed = speed;
          speedSum += speed;
          ++speedCount;
        }

        if (!simulatedPositions) {
          // The final sub-sample takes the target itself; the others divide the way evenly. From 0
          // to 100 with e = 4 the points are 25, 50, 75 and 100.
          if (k + 1 == e) {
            staging.x = std::int16_t(tx);
            staging.y = std::int16_t(ty);
          } else {
            staging.x = ClampCoordinate(px0 + (long long)(tx - px0) * (k + 1) / e);
            staging.y = ClampCoordinate(py0 + (long long)(ty - py0) * (k + 1) / e);
          }
        }
        output[out++] = staging;
      }
    }
    // Moved on only after the word's points are out, so they start from the previous target. A
    // hold that follows then interpolates between equal positions and stays put.
    px0 = tx;
    py0 = ty;
    i += length;
  }

  // Without the simulation no speeds are gathered and the average is 1, the reference speed.
  const float average = speedCount > 0 ? float(speedSum / double(speedCount)) : 1.0f;
  if (info) {
    // Adds the samples after the last time or header, at the rate still in force.
    info->endUs += std::int64_t(1000000.0 / rate * double(pending));
    info->averageSpeed = average;
  }
  // The last coded rate in thousands, without rateFactor or the table: 30000 gives 30. The clamp
  // keeps it within a byte and above zero.
  if (rateOut)
    *rateOut = std::uint8_t(std::clamp(int(std::trunc(rate / 1000.0 + 0.5)), 1, 255));
  return out;
}
