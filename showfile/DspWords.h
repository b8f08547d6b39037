#pragma once
// The DSP image word format: opcodes, field positions and the small helpers every reader of
// image words uses. A word is a 32-bit integer whose bits 0..23 carry one 24-bit DSP word; the
// first word of a command holds the opcode in bits 0..7, and the opcode's low four bits plus one
// give the command's length, so readers step over opcodes they do not know.

#include <cstdint>

enum class DspOpcode : std::uint32_t {
  Hold = 0,           // n samples at the current point
  Colour = 1,         // n samples with a new colour, index and blanked flag
  Move = 17,          // one sample at (x, y)
  MoveColour = 18,    // one sample at (x, y) with a new colour
  BlankingMode = 32,  // one sample; bit 8 selects ramped blanking
  Header = 34,        // ramp rates, scan rate, Ch, SubCh, colour delay
  TimedHeader = 36,   // a header followed by a time
  Channel = 48,       // Ch and SubCh only
  Time = 50,          // a time stamp
  Bitmap = 68,        // places a background bitmap for a duration
};

namespace dspword {

constexpr std::uint32_t kWordMask = 0xFFFFFF;
constexpr int kMaxWords = 24576;
// Images before their first header run at this scan-rate code (30000 points per second).
constexpr std::uint32_t kDefaultRateCode = 0xF0000;
constexpr double kDefaultRate = 30000.0;
constexpr double kMinRate = 1000.0;
constexpr double kMaxRate = 256000.0;
// Points per second = code x kRateScale / kRateCodeUnit.
constexpr double kRateScale = 256000.0;
constexpr double kRateCodeUnit = 8388608.0;
// Times inside images count units of 48 microseconds.
constexpr std::int64_t kTimeUnitUs = 48;
// Colour word and move-with-colour flag bits.
constexpr std::uint32_t kBlankedFlag = 0x40;
constexpr std::uint32_t kColourIndexMask = 0x3F;

constexpr std::uint32_t Opcode(std::uint32_t word) { return word & 0xFF; }
constexpr int Length(std::uint32_t word) { return int(word & 0x0F) + 1; }
constexpr std::uint32_t Bits(std::uint32_t word, int low, int count)
{
  return (word >> low) & ((std::uint32_t(1) << count) - 1);
}
// The signed 16-bit coordinate of bits 8..23.
constexpr std::int32_t Coordinate(std::uint32_t word) { return std::int16_t(std::uint16_t(word >> 8)); }
// The low 16 bits of a coordinate placed in bits 8..23.
constexpr std::uint32_t PlaceCoordinate(std::int32_t value) { return (std::uint32_t(value) & 0xFFFF) << 8; }

// Samples a command emits at the current scan rate.
constexpr int Samples(std::uint32_t word)
{
  switch (Opcode(word)) {
  case std::uint32_t(DspOpcode::Hold):
  case std::uint32_t(DspOpcode::Colour):
    return int(Bits(word, 8, 8));
  case std::uint32_t(DspOpcode::Move):
  case std::uint32_t(DspOpcode::MoveColour):
  case std::uint32_t(DspOpcode::BlankingMode):
    return 1;
  default:
    return 0;
  }
}

// Points per second of a scan-rate code, clamped to what the DSPs can run.
inline double RateFromCode(std::uint32_t code)
{
  double rate = double(code & kWordMask) * kRateScale / kRateCodeUnit;
  if (rate < kMinRate)
    rate = kMinRate;
  if (rate > kMaxRate)
    rate = kMaxRate;
  return rate;
}

// Microseconds of a time held in two words (bits 24..47, then bits 0..23 of the unit count).
constexpr std::int64_t TimeUs(std::uint32_t high, std::uint32_t low)
{
  return std::int64_t((std::uint64_t(high & kWordMask) << 24) | std::uint64_t(low & kWordMask)) * kTimeUnitUs;
}

} // namespace dspword
