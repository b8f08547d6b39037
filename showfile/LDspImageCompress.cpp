// The image codec: each command becomes a change record of the quantities it changes, coded
// with the codec's Huffman tables; coordinates are coded as residuals of a linear prediction.
// Both sides keep the same state of the previous command. Runs under the owning stream's lock.

#include <algorithm>

#include "showfile/LBitArchive.h"
#include "showfile/LBitWindow.h"
#include "showfile/LDspImage.h"
#include "showfile/LDspImageCodec.h"

using namespace dspword;
using Codec = LDspImageCodec;

namespace {

constexpr std::int32_t kNoBitmap = -1;
constexpr std::uint32_t kInitialRampRates = 65535;
// Room a change record's words may take, checked before each record is decoded.
constexpr int kRecordReserve = 16;

// One coordinate axis of the prediction, in quantised units. Only the prediction is clamped to
// the coordinate range; a decoded value (prediction + residual from the file) is kept whole, so
// the state is wide: a damaged stream may step far outside the range.
struct Predictor {
  std::int64_t previous { 0 };
  std::int64_t step { 0 };

  std::int32_t Prediction(const Codec& codec) const
  {
    return std::int32_t(std::clamp<std::int64_t>(previous + step, codec.MinCoordinate(), codec.MaxCoordinate()));
  }
  void Take(std::int64_t value)
  {
    step = value - previous;
    previous = value;
  }
};

// A hold or colour word for a decoded count. A well-formed stream counts 1..255; the count of a
// damaged one is placed unclamped, like any reader of the format places it, and the word is
// kept to its 24 bits.
std::uint32_t CountWord(std::int32_t count, std::uint32_t rest) { return ((std::uint32_t(count) << 8) | rest) & kWordMask; }

// The coder's sink: a bit archive, or the codec's statistics when there is none.
class ValueSink {
public:
  ValueSink(Codec& codec, LBitArchive* bits) : m_codec(codec), m_bits(bits) {}
  void Put(int quantity, std::int32_t value)
  {
    if (m_bits)
      m_codec.Table(quantity).Encode(value, *m_bits);
    else
      m_codec.Statistics(quantity).Add(value, 1);
  }

private:
  Codec& m_codec;
  LBitArchive* m_bits;
};

} // namespace

bool LDspImage::Compress(LDspImageCodec& codec, LBitArchive* bits) const
{
  ValueSink sink(codec, bits);
  std::uint32_t colourIndex = 0;
  std::uint32_t blanked = 1;
  std::uint32_t colour = 0;
  std::uint32_t rampRates = kInitialRampRates;
  std::uint32_t channel = 0;
  std::uint32_t rate = (0xFFFFFFu / std::uint32_t(codec.RateQuantum())) & kDefaultRateCode;
  std::uint32_t delay = 0;
  std::uint32_t duration = 0;
  Predictor px, py;

  for (int i = 0; i < m_count;) {
    const std::uint32_t* w = m_words + i;
    const int length = Length(w[0]);
    if (i + length > m_count)
      break;
    i += length;

    std::uint32_t count = 0;
    std::int32_t bitmap = kNoBitmap;
    bool blankingMode = false;
    bool blankingRamped = false;
    std::uint32_t newIndex = colourIndex, newBlanked = blanked, newColour = colour;
    std::uint32_t newRamp = rampRates, newChannel = channel, newRate = rate, newDelay = delay;
    std::uint32_t newDuration = duration;
    // The encoder's state holds quantised 16-bit coordinates only.
    std::int32_t x = std::int32_t(px.previous), y = std::int32_t(py.previous);

    switch (DspOpcode(Opcode(w[0]))) {
    case DspOpcode::Hold:
      count = Bits(w[0], 8, 8);
      break;
    case DspOpcode::Colour:
      count = Bits(w[0], 8, 8);
      newIndex = Bits(w[0], 16, 6);
      newBlanked = Bits(w[0], 22, 1);
      newColour = codec.QuantiseColour(w[1]);
      break;
    case DspOpcode::Move:
    case DspOpcode::MoveColour:
      count = 1;
      x = codec.QuantiseCoordinate(Coordinate(w[0]));
      y = codec.QuantiseCoordinate(Coordinate(w[1]));
      if (Opcode(w[0]) == std::uint32_t(DspOpcode::MoveColour)) {
        newIndex = Bits(w[1], 0, 6);
        newBlanked = Bits(w[1], 6, 1);
        newColour = codec.QuantiseColour(w[2]);
      }
      break;
    case DspOpcode::BlankingMode:
      count = 1;
      blankingMode = true;
      blankingRamped = Bits(w[0], 8, 1) != 0;
      break;
    case DspOpcode::Header:
    case DspOpcode::TimedHeader:
      newRamp = Bits(w[0], 8, 16);
      newRate = codec.QuantiseRate(w[1]);
      newDelay = Bits(w[2], 16, 8);
      newChannel = Bits(w[2], 0, 16);
      break;
    case DspOpcode::Channel:
      newChannel = Bits(w[0], 8, 16);
      break;
    case DspOpcode::Bitmap:
      bitmap = std::int32_t(Bits(w[0], 8, 16));
      x = codec.QuantiseCoordinate(Coordinate(w[1]));
      y = codec.QuantiseCoordinate(Coordinate(w[2]));
      newColour = codec.QuantiseColour(w[3]);
      newDuration = std::min<std::uint32_t>(w[4] & kWordMask, Codec::kMaxDuration);
      break;
    default:
      continue; // time words and unknown opcodes are not kept
    }

    std::uint32_t flags = 0;
    std::int32_t xResidual = 0, yResidual = 0;
    if (count > 0)
      flags |= Codec::kHasCount;
    if (newBlanked != blanked) {
      flags |= Codec::kBlankedChanged | (newBlanked ? std::uint32_t(Codec::kBlankedValue) : 0u);
      blanked = newBlanked;
    }
    if (newIndex != colourIndex) {
      flags |= Codec::kIndexChanged;
      colourIndex = newIndex;
    }
    if (newColour != colour) {
      flags |= Codec::kColourChanged;
      colour = newColour;
    }
    if (x != px.previous) {
      flags |= Codec::kXChanged;
      xResidual = x - px.Prediction(codec);
      px.Take(x);
    }
    if (y != py.previous) {
      flags |= Codec::kYChanged;
      yResidual = y - py.Prediction(codec);
      py.Take(y);
    }
    if (blankingMode)
      flags |= Codec::kBlankingMode | (blankingRamped ? std::uint32_t(Codec::kBlankingRamped) : 0u);
    if (newRamp != rampRates) {
      flags |= Codec::kRampChanged;
      rampRates = newRamp;
    }
    if (newChannel != channel) {
      flags |= Codec::kChannelChanged;
      channel = newChannel;
    }
    if (newRate != rate) {
      flags |= Codec::kRateChanged;
      rate = newRate;
    }
    if (newDelay != delay) {
      flags |= Codec::kDelayChanged;
      delay = newDelay;
    }
    if (bitmap != kNoBitmap)
      flags |= Codec::kBitmapWord;
    if (newDuration != duration) {
      flags |= Codec::kDurationChanged;
      duration = newDuration;
    }
    if (flags == 0)
      continue;

    sink.Put(Codec::kFlags, std::int32_t(flags));
    if (flags & Codec::kHasCount)
      sink.Put(Codec::kCount, std::int32_t(count));
    if (flags & Codec::kIndexChanged)
      sink.Put(Codec::kColourIndex, std::int32_t(colourIndex));
    if (flags & Codec::kColourChanged)
      sink.Put(Codec::kColour, std::int32_t(colour));
    if (flags & Codec::kXChanged)
      sink.Put(Codec::kCoordinate, xResidual);
    if (flags & Codec::kYChanged)
      sink.Put(Codec::kCoordinate, yResidual);
    if (flags & Codec::kRampChanged)
      sink.Put(Codec::kRampRates, std::int32_t(rampRates));
    if (flags & Codec::kChannelChanged)
      sink.Put(Codec::kChannel, std::int32_t(channel));
    if (flags & Codec::kRateChanged)
      sink.Put(Codec::kRate, std::int32_t(rate));
    if (flags & Codec::kDelayChanged)
      sink.Put(Codec::kColourDelay, std::int32_t(delay));
    if (flags & Codec::kBitmapWord)
      sink.Put(Codec::kBitmapNumber, bitmap);
    if (flags & Codec::kDurationChanged)
      sink.Put(Codec::kBitmapDuration, std::int32_t(duration));
  }
  sink.Put(Codec::kFlags, 0);
  return true;
}

bool LDspImage::Decompress(const LDspImageCodec& codec, LBitArchive& bits)
{
  std::uint32_t colourIndex = 0;
  std::uint32_t blanked = 1;
  std::uint32_t colour = 0;
  std::uint32_t rampRates = kInitialRampRates;
  std::uint32_t channel = 0;
  std::uint32_t rateWord = kDefaultRateCode;
  std::uint32_t delay = 0;
  std::uint32_t duration = 0;
  Predictor px, py;
  std::int32_t outX = 0, outY = 0;
  const std::uint32_t colourMask = codec.MaxColourCode();

  int n = 0;
  // Reads one value with a table; a decoding error ends the image. The codes are read through a
  // window on the bit stream, which takes exactly the bits a bit-by-bit reader would.
  LBitWindow window(bits);
  auto value = [&](int quantity, std::int32_t& out) { return codec.Table(quantity).Decode(out, window); };
  // A coordinate from its residual. Decoded values come from the file, so the sum is taken wide;
  // it is not clamped: the word gets the low 16 bits of value x quantum, as every reader of the
  // format writes it, also for a damaged or foreign stream.
  auto coordinate = [&](Predictor& p, std::int32_t residual) {
    const std::int64_t v = std::int64_t(p.Prediction(codec)) + residual;
    p.Take(v);
    const std::uint64_t scaled = std::uint64_t(v) * std::uint64_t(std::int64_t(codec.CoordinateQuantum()));
    return std::int32_t(std::uint32_t(scaled & 0xFFFF)); // PlaceCoordinate keeps these 16 bits
  };

  // Every record of a well-formed image stands for at least one source word, so a stream that
  // keeps delivering records that write nothing is damaged; the bound keeps it from running on.
  for (int records = 0;; ++records) {
    if (records > kMaxWords) {
      bits.GetError().SetError("Invalid compressed image!");
      break;
    }
    if (n + kRecordReserve > kMaxWords)
      break;
    std::int32_t flagsValue = 0;
    if (!value(Codec::kFlags, flagsValue) || flagsValue == 0)
      break;
    const std::uint32_t flags = std::uint32_t(flagsValue);
    if (n == 0) {
      m_words[n++] = std::uint32_t(DspOpcode::Time);
      m_words[n++] = 0;
      m_words[n++] = 0;
    }

    std::int32_t v = 0;
    std::int32_t count = 0; // as decoded: a count of 0 or less emits no samples
    bool ok = true;
    bool moved = false;
    std::uint32_t bitmap = 0;
    if (ok && (flags & Codec::kHasCount) && (ok = value(Codec::kCount, v)))
      count = v;
    if (flags & Codec::kBlankedChanged)
      blanked = (flags & Codec::kBlankedValue) ? 1 : 0;
    if (ok && (flags & Codec::kIndexChanged) && (ok = value(Codec::kColourIndex, v)))
      colourIndex = std::uint32_t(v) & kColourIndexMask;
    if (ok && (flags & Codec::kColourChanged) && (ok = value(Codec::kColour, v)))
      colour = codec.ExpandColour(std::uint32_t(v) & colourMask);
    if (ok && (flags & Codec::kXChanged) && (ok = value(Codec::kCoordinate, v))) {
      outX = coordinate(px, v);
      moved = true;
    }
    if (ok && (flags & Codec::kYChanged) && (ok = value(Codec::kCoordinate, v))) {
      outY = coordinate(py, v);
      moved = true;
    }
    if (ok && (flags & Codec::kRampChanged) && (ok = value(Codec::kRampRates, v)))
      rampRates = std::uint32_t(v) & 0xFFFF;
    if (ok && (flags & Codec::kChannelChanged) && (ok = value(Codec::kChannel, v)))
      channel = std::uint32_t(v) & 0xFFFF;
    if (ok && (flags & Codec::kRateChanged) && (ok = value(Codec::kRate, v)))
      rateWord = std::uint32_t(std::uint64_t(std::uint32_t(v)) * std::uint32_t(codec.RateQuantum())) & kWordMask;
    if (ok && (flags & Codec::kDelayChanged) && (ok = value(Codec::kColourDelay, v)))
      delay = std::uint32_t(v) & 0xFF;
    if (ok && (flags & Codec::kBitmapWord) && (ok = value(Codec::kBitmapNumber, v)))
      bitmap = std::uint32_t(v) & 0xFFFF;
    if (ok && (flags & Codec::kDurationChanged) && (ok = value(Codec::kBitmapDuration, v)))
      duration = std::uint32_t(v) & kWordMask;
    if (!ok)
      break;

    const bool colourFlags = flags & (Codec::kBlankedChanged | Codec::kIndexChanged | Codec::kColourChanged);
    const std::uint32_t colourFlagsByte = (blanked ? kBlankedFlag : 0) | colourIndex;
    if (count > 0 && (flags & Codec::kBlankingMode)) {
      m_words[n++] = ((flags & Codec::kBlankingRamped) ? 0x100u : 0u) | std::uint32_t(DspOpcode::BlankingMode);
      --count;
    }
    if (count > 0 && moved) {
      if (colourFlags) {
        m_words[n++] = PlaceCoordinate(outX) | std::uint32_t(DspOpcode::MoveColour);
        m_words[n++] = PlaceCoordinate(outY) | colourFlagsByte;
        m_words[n++] = colour;
      } else {
        m_words[n++] = PlaceCoordinate(outX) | std::uint32_t(DspOpcode::Move);
        m_words[n++] = PlaceCoordinate(outY);
      }
      if (--count > 0)
        m_words[n++] = CountWord(count, std::uint32_t(DspOpcode::Hold));
    } else if (count > 0) {
      if (colourFlags) {
        m_words[n++] = CountWord(count, colourFlagsByte << 16 | std::uint32_t(DspOpcode::Colour));
        m_words[n++] = colour;
      } else {
        m_words[n++] = CountWord(count, std::uint32_t(DspOpcode::Hold));
      }
    }
    if (flags & (Codec::kRampChanged | Codec::kRateChanged | Codec::kDelayChanged)) {
      m_words[n++] = rampRates << 8 | std::uint32_t(DspOpcode::Header);
      m_words[n++] = rateWord;
      m_words[n++] = delay << 16 | channel;
    } else if (flags & Codec::kChannelChanged) {
      m_words[n++] = channel << 8 | std::uint32_t(DspOpcode::Channel);
    }
    if (flags & Codec::kBitmapWord) {
      m_words[n++] = bitmap << 8 | std::uint32_t(DspOpcode::Bitmap);
      m_words[n++] = PlaceCoordinate(outX);
      m_words[n++] = PlaceCoordinate(outY);
      m_words[n++] = colour;
      m_words[n++] = duration;
    }
  }
  m_count = n;
  return true;
}
