#pragma once
// LMpegAudioHeader: the four bytes of an MPEG audio frame header (MPEG 1, 2 and 2.5, layers
// I to III) and what they say. A plain record.

#include <cstdint>

class LArchiveBase;

// The 2-bit version and layer codes of the header.
enum class MpegVersion : std::int32_t { Mpeg25 = 0, Reserved = 1, Mpeg2 = 2, Mpeg1 = 3 };
enum class MpegLayer : std::int32_t { Reserved = 0, Layer3 = 1, Layer2 = 2, Layer1 = 3 };

struct LMpegAudioHeader {
  unsigned char bytes[4] {};
  std::int32_t version { 0 };
  std::int32_t layer { 0 };
  // 1 when the protection bit is 0, so that a CRC follows the header.
  std::int32_t crc { 0 };
  // Bits per second; 0 for the free format.
  std::int32_t bitRate { 0 };
  std::int32_t sampleRate { 0 };
  std::int32_t padding { 0 };
  std::int32_t samplesPerFrame { 0 };
  // Bytes of the frame, header included.
  std::int32_t frameLength { 0 };
  std::int32_t privateBit { 0 };
  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel.
  std::int32_t mode { 0 };
  std::int32_t channels { 0 };
  std::int32_t modeExtension { 0 };
  unsigned char rights { 0 };
  // 1 when the home bit is 0.
  unsigned char copy { 0 };
  std::int32_t emphasis { 0 };

  // Decodes the four bytes held; false for anything that is not a valid header.
  bool Decode();
  // Slides through the archive from its position, one byte at a time, until the four bytes
  // held decode as a header (true; the archive is then just past them). False on an archive
  // error or once the position has passed the start + limit, so only a header whose four bytes
  // end within the first limit bytes is found.
  bool Find(LArchiveBase& archive, int limit);
};
