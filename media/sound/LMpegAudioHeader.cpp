/*
 * Decodes the four bytes of an MPEG audio frame header into fields and finds such a header in an
 * archive. Find slides a four-byte window along the data and lets Decode judge each position that
 * starts with 0xFF.
 */
#include "media/sound/LMpegAudioHeader.h"

#include "system/archive/LArchiveBase.h"

namespace {

// Bit rates in kilobits per second by bit-rate index (ISO/IEC 11172-3 and 13818-3): MPEG 1
// has a row per layer; MPEG 2 and 2.5 one for layer I and one shared by layers II and III.
constexpr int kBitrateMpeg1Layer1[15] = { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 };
constexpr int kBitrateMpeg1Layer2[15] = { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 };
constexpr int kBitrateMpeg1Layer3[15] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
constexpr int kBitrateMpeg2Layer1[15] = { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 };
constexpr int kBitrateMpeg2Layer23[15] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };
// MPEG 2.5 rates; MPEG 2 doubles them, MPEG 1 quadruples them.
constexpr int kBaseSampleRates[3] = { 11025, 12000, 8000 };
constexpr int kInvalidBitrateIndex = 15;
constexpr int kInvalidRateIndex = 3;

} // namespace

// Fields are written as the checks proceed, so after false they hold a mixture and must not be
// used.
bool LMpegAudioHeader::Decode()
{
  if (bytes[0] != 0xFF || bytes[1] < 0xE0)
    return false;
  version = (bytes[1] >> 3) & 3;
  if (version == int(MpegVersion::Reserved))
    return false;
  layer = (bytes[1] >> 1) & 3;
  if (layer == int(MpegLayer::Reserved))
    return false;
  // Inverted: a cleared bit means that a checksum is present.
  crc = 1 - (bytes[1] & 1);

  const int bitrateIndex = bytes[2] >> 4;
  if (bitrateIndex == kInvalidBitrateIndex)
    return false;
  const bool mpeg1 = version == int(MpegVersion::Mpeg1);
  const int* row;
  if (mpeg1)
    row = layer == int(MpegLayer::Layer1)   ? kBitrateMpeg1Layer1
          : layer == int(MpegLayer::Layer2) ? kBitrateMpeg1Layer2
                                            : kBitrateMpeg1Layer3;
  else
    row = layer == int(MpegLayer::Layer1) ? kBitrateMpeg2Layer1 : kBitrateMpeg2Layer23;
  // Index 0 is accepted and gives a bit rate of 0; frameLength then consists of padding alone.
  bitRate = row[bitrateIndex] * 1000;

  const int rateIndex = (bytes[2] >> 2) & 3;
  if (rateIndex == kInvalidRateIndex)
    return false;
  sampleRate = kBaseSampleRates[rateIndex] * (mpeg1 ? 4 : version == int(MpegVersion::Mpeg2) ? 2 : 1);
  padding = (bytes[2] >> 1) & 1;
  privateBit = bytes[2] & 1;

  if (layer == int(MpegLayer::Layer1))
    samplesPerFrame = 384;
  else if (layer == int(MpegLayer::Layer2) || mpeg1)
    samplesPerFrame = 1152;
  else
    samplesPerFrame = 576;
  if (layer == int(MpegLayer::Layer1))
    frameLength = ((samplesPerFrame / 32) * bitRate / sampleRate + padding) * 4;
  else
    frameLength = (samplesPerFrame / 8) * bitRate / sampleRate + padding;

  mode = bytes[3] >> 6;
  channels = bytes[3] < 0xC0 ? 2 : 1;
  modeExtension = (bytes[3] >> 4) & 3;
  rights = (bytes[3] >> 3) & 1;
  copy = (bytes[3] & 4) ? 0 : 1;
  emphasis = bytes[3] & 3;
  return true;
}

// On success the archive stands just behind the header, four bytes past its start. The whole
// header must lie within limit bytes of the starting position, which is not restored on failure.
bool LMpegAudioHeader::Find(LArchiveBase& archive, int limit)
{
  const int start = archive.Tell();
  for (int i = 0; i < 3; ++i)
    bytes[i] = static_cast<unsigned char>(archive.ReadUInt8());
  // Bounded by the limit: every pass consumes one byte.
  for (;;) {
    bytes[3] = static_cast<unsigned char>(archive.ReadUInt8());
    if (archive.IsError() || archive.Tell() > start + limit)
      return false;
    if (bytes[0] == 0xFF && Decode())
      return true;
    // Moving by one byte keeps overlapping candidates: in FF FF FB 90 the first position fails on
    // bit-rate index 15, and the next starts at the second FF.
    bytes[0] = bytes[1];
    bytes[1] = bytes[2];
    bytes[2] = bytes[3];
  }
}
