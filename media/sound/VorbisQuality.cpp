#include "media/sound/VorbisQuality.h"

namespace {

// One measured point: a quality and the bit rate per channel it gives, for coupled stereo and
// for uncoupled channels.
struct QualityEntry {
  float quality;
  std::int32_t coupled;
  std::int32_t uncoupled;
};

constexpr int kMaxEntries = 13;

// A band of sample rates; its entries rise in quality and end at the first entry whose bit
// rates are 0 (every row keeps at least one such terminator).
struct QualityBand {
  std::int32_t from;
  std::int32_t to;
  QualityEntry entries[kMaxEntries];
};

constexpr QualityBand kBands[] = {
  { 8000, 9000, { { -0.1f, 6000, 8000 }, { 0.0f, 9000, 14000 }, { 1.0f, 32000, 42000 } } },
  { 9000, 15000, { { -0.1f, 8000, 12000 }, { 0.0f, 13000, 20000 }, { 1.0f, 44000, 50000 } } },
  { 15000, 19000,
    { { -0.1f, 12000, 16000 }, { 0.05f, 20000, 28000 }, { 0.5f, 44000, 64000 }, { 1.0f, 86000, 100000 } } },
  { 19000, 26000,
    { { -0.1f, 15000, 16000 }, { 0.05f, 20000, 28000 }, { 0.5f, 44000, 50000 }, { 1.0f, 86000, 90000 } } },
  { 26000, 40000,
    { { -0.1f, 20000, 24000 }, { 0.0f, 28000, 42000 }, { 0.1f, 35000, 52000 }, { 0.2f, 45000, 64000 },
      { 0.3f, 56000, 72000 }, { 0.4f, 60000, 78000 }, { 0.5f, 75000, 86000 }, { 0.6f, 90000, 92000 },
      { 0.7f, 100000, 110000 }, { 0.8f, 115000, 120000 }, { 0.9f, 150000, 140000 },
      { 1.0f, 190000, 190000 } } },
  { 40000, 50000,
    { { -0.1f, 22500, 32000 }, { 0.0f, 32000, 48000 }, { 0.1f, 40000, 60000 }, { 0.2f, 48000, 70000 },
      { 0.3f, 56000, 80000 }, { 0.4f, 64000, 86000 }, { 0.5f, 80000, 96000 }, { 0.6f, 96000, 110000 },
      { 0.7f, 112000, 120000 }, { 0.8f, 128000, 140000 }, { 0.9f, 160000, 160000 },
      { 1.0f, 250000, 240000 } } },
};

constexpr int kBandCount = static_cast<int>(sizeof(kBands) / sizeof(kBands[0]));

// The first band, moved on while the next band exists and the current one ends below the
// rate: rates below the table use the first band, above it the last, and a rate on a border
// the lower band.
const QualityBand& BandFor(std::int32_t rate)
{
  int index = 0;
  while (index + 1 < kBandCount && kBands[index + 1].from > 0 && kBands[index].to < rate)
    ++index;
  return kBands[index];
}

std::int32_t ValueOf(const QualityEntry& entry, bool useCoupled)
{
  return useCoupled ? entry.coupled : entry.uncoupled;
}

} // namespace

float VorbisQualityFromBitrate(std::int32_t bitsPerSecond, std::int32_t rate, std::int32_t channels, bool coupled)
{
  const QualityBand& band = BandFor(rate);
  const bool useCoupled = coupled && channels == 2;
  // A channel count below 1 would divide by zero; such a stream is rated as one channel.
  const std::int32_t perChannel = bitsPerSecond / (channels < 1 ? 1 : channels);

  int i = 0;
  for (;;) {
    const std::int32_t next = ValueOf(band.entries[i + 1], useCoupled);
    if (next == 0)
      return band.entries[i].quality;
    if (perChannel < next)
      break;
    ++i;
  }
  const QualityEntry& current = band.entries[i];
  const QualityEntry& next = band.entries[i + 1];
  const std::int32_t currentValue = ValueOf(current, useCoupled);
  if (perChannel <= currentValue)
    return current.quality;
  const float t = static_cast<float>(static_cast<double>(perChannel - currentValue) /
    static_cast<double>(ValueOf(next, useCoupled) - currentValue));
  return current.quality + t * (next.quality - current.quality);
}

std::int32_t VorbisBitrateFromQuality(float quality, std::int32_t rate, std::int32_t channels, bool coupled)
{
  const QualityBand& band = BandFor(rate);
  const bool useCoupled = coupled && channels == 2;

  int i = 0;
  for (;;) {
    const QualityEntry& current = band.entries[i];
    const QualityEntry& next = band.entries[i + 1];
    if (ValueOf(next, useCoupled) == 0 || quality <= current.quality)
      return channels * ValueOf(current, useCoupled);
    if (quality < next.quality)
      break;
    ++i;
  }
  const QualityEntry& current = band.entries[i];
  const QualityEntry& next = band.entries[i + 1];
  const std::int32_t currentValue = ValueOf(current, useCoupled);
  const float t = static_cast<float>((static_cast<double>(quality) - current.quality) /
    (static_cast<double>(next.quality) - current.quality));
  const auto step = static_cast<std::int32_t>(t * static_cast<float>(ValueOf(next, useCoupled) - currentValue));
  return channels * (currentValue + step);
}
