/*
 * Translates each 16-bit sample to one byte, or back, by splitting its magnitude into a segment
 * (the power of two) and a 4-bit step within it. Convert picks the law and direction fixed at
 * construction and appends to out; no state passes from one sample or call to the next.
 */
#include "platform/codec/LG711Converter.h"

namespace {

// u-law: the magnitude plus this bias is coded as a 3-bit segment and a 4-bit step.
constexpr int kMuLawBias = 0x84;
constexpr int kMuLawClip = 32635;
// A-law codes have every other bit inverted.
constexpr BYTE kALawToggle = 0x55;

int HighestBit(unsigned value)
{
  // Zero gives -1, which EncodeALaw turns into segment 0 by adding one.
  int bit = -1;
  while (value) {
    value >>= 1;
    ++bit;
  }
  return bit;
}

} // namespace

BYTE LG711Converter::EncodeMuLaw(std::int16_t sample)
{
  int s = sample;
  const int sign = s < 0 ? 0x80 : 0;
  if (s < 0)
    s = -s;
  // The clip plus the bias is 32767, which keeps the segment at 7 or less; a larger sum would
  // spill into the sign bit.
  if (s > kMuLawClip)
    s = kMuLawClip;
  s += kMuLawBias;
  // The segment is the position of the highest set bit above bit 7.
  const int segment = HighestBit(unsigned(s) >> 7);
  // A sample of 1000 becomes 1132 with the bias: segment 3, step 1, code 0xCE. DecodeMuLaw returns
  // 988 for it.
  const int step = (s >> (segment + 3)) & 0x0F;
  return BYTE(~(sign | (segment << 4) | step));
}

std::int16_t LG711Converter::DecodeMuLaw(BYTE code)
{
  const int u = BYTE(~code);
  const int segment = (u >> 4) & 0x07;
  const int magnitude = (((u & 0x0F) << 3) + kMuLawBias) << segment;
  return std::int16_t((u & 0x80) ? kMuLawBias - magnitude : magnitude - kMuLawBias);
}

BYTE LG711Converter::EncodeALaw(std::int16_t sample)
{
  // A-law codes 13-bit magnitudes.
  int s = sample >> 3;
  BYTE sign = 0x80;
  if (s < 0) {
    sign = 0;
    // The extra -1 maps -1 to 0 and -4096 to 4095, so both signs cover the same range.
    s = -s - 1;
  }
  const int segment = HighestBit(unsigned(s) >> 5) + 1;
  BYTE code;
  if (segment >= 8)
    code = 0x7F;
  else if (segment < 2)
    code = BYTE((segment << 4) | ((s >> 1) & 0x0F));
  else
    code = BYTE((segment << 4) | ((s >> segment) & 0x0F));
  return BYTE((code | sign) ^ kALawToggle);
}

std::int16_t LG711Converter::DecodeALaw(BYTE code)
{
  const int a = code ^ kALawToggle;
  int magnitude = (a & 0x0F) << 4;
  const int segment = (a & 0x70) >> 4;
  // The added 8 is half a step and puts the result mid-interval, so silence (0xD5) decodes to 8.
  // From segment 1 on, 0x100 restores the leading bit that the code leaves out.
  if (segment == 0)
    magnitude += 8;
  else if (segment == 1)
    magnitude += 0x108;
  else
    magnitude = (magnitude + 0x108) << (segment - 1);
  return std::int16_t((a & 0x80) ? magnitude : -magnitude);
}

bool LG711Converter::Convert(const BYTE* source, DWORD length, bool end, DWORD& used, std::vector<BYTE>& out)
{
  if (m_encode) {
    const DWORD samples = length / 2;
    // An odd last byte is left for the next call, or dropped at the end.
    used = end ? length : samples * 2;
    const std::size_t start = out.size();
    out.resize(start + samples);
    for (DWORD i = 0; i < samples; ++i) {
      const auto s = std::int16_t(std::uint16_t(source[2 * i] | (source[2 * i + 1] << 8)));
      out[start + i] = m_law == WAVE_FORMAT_ALAW ? EncodeALaw(s) : EncodeMuLaw(s);
    }
    return true;
  }
  used = length;
  const std::size_t start = out.size();
  out.resize(start + std::size_t(length) * 2);
  for (DWORD i = 0; i < length; ++i) {
    const std::int16_t s = m_law == WAVE_FORMAT_ALAW ? DecodeALaw(source[i]) : DecodeMuLaw(source[i]);
    out[start + 2 * i] = BYTE(std::uint16_t(s));
    out[start + 2 * i + 1] = BYTE(std::uint16_t(s) >> 8);
  }
  return true;
}

DWORD LG711Converter::MaxOutputFor(DWORD sourceBytes) const
{
  if (m_encode)
    return sourceBytes / 2;
  return sourceBytes > 0x3FFFFFFF ? 0x7FFFFFFF : sourceBytes * 2;
}

DWORD LG711Converter::MaxInputFor(DWORD destinationBytes) const
{
  // The cap is even, so it still stands for whole samples.
  if (m_encode)
    return destinationBytes > 0x3FFFFFFF ? 0x7FFFFFFE : destinationBytes * 2;
  return destinationBytes / 2;
}
