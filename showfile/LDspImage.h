#pragma once
// LDspImage: one frame of DSP output, up to 24576 image words (showfile/DspWords.h).
//
// Images are shared as one reference-counted block (AMem<LDspImage>; Alloc(1) gives a cleared
// image) between the preview connections, the show stream and the player. An image has no lock:
// whoever fills it owns it until it is shared, and shared images are only read. Readers step
// from command to command and never look past the word count; a last command that would run past
// it is ignored.

#include <cstdint>

#include "showfile/DspWords.h"

class LBitArchive;
class LChannelParamsTable;
class LDspImageCodec;
struct LScanPoint;

// What Analyze and the scanner simulation learn about an image.
struct LDspImageInfo {
  std::uint32_t chMask { 0 };    // bit (Ch mod 32) for every Ch named by a header or channel word
  std::uint32_t subChMask { 0 }; // bit (SubCh mod 32) likewise
  std::int64_t startUs { 0 };
  std::int64_t endUs { 0 };
  bool timeSeen { false };
  float averageSpeed { 1.0f };

  void Clear() { *this = LDspImageInfo(); }
};

// One bitmap word with the section it belongs to.
struct LDspBitmapRef {
  std::uint8_t ch { 0 };
  std::uint8_t subCh { 0 };
  std::uint8_t red { 0 };
  std::uint8_t green { 0 };
  std::uint8_t blue { 0 };
  std::int16_t number { 0 };
  std::int16_t x { 0 };
  std::int16_t y { 0 };
  std::int32_t durationUs { 0 };
};

// One point of a picture as the encoder reads it. The picture layers convert their own point
// lists into these; the colour of a point applies to the segment that leaves it.
struct LDspEncodePoint {
  double x { 0.0 }; // -1..1 across the scan field
  double y { 0.0 };
  std::uint8_t red { 0 };
  std::uint8_t green { 0 };
  std::uint8_t blue { 0 };
  std::uint8_t colourIndex { 0 }; // DSP palette index, 0..63
  bool blanked { false };
  bool immediateBlanking { false }; // the point asks for immediate blanking
  bool rampedBlanking { false };    // the point asks for ramped blanking
};

class LDspImage {
public:
  static constexpr int kMaxWords = dspword::kMaxWords;

  // The words are left as allocated; only the word count says how many are valid.
  LDspImage() noexcept {}

  // Word count 0.
  void Clear();

  int Count() const { return m_count; }
  std::uint32_t* Words() { return m_words; }
  const std::uint32_t* Words() const { return m_words; }
  // Sets the word count after a caller filled the words; clamped to 0..kMaxWords.
  void SetCount(int count);

  // Replaces the image with the words for a point list: a time word, a header and the points,
  // as long as 16 words stay free; points beyond that are dropped. time in microseconds.
  void EncodePoints(const LDspEncodePoint* points, int pointCount, std::int64_t timeUs, float scanRate,
                    int colourDelay, float rampUp, float rampDown, int ch, int subCh);

  void Analyze(LDspImageInfo& info) const;
  // Up to capacity bitmap references in command order; their number.
  int GetBitmapRefs(LDspBitmapRef* out, int capacity) const;
  // Same commands, times ignored.
  bool Equals(const LDspImage& other) const;

  // The scanner simulation (LDspImageScan.cpp): the samples a projector draws for the image.
  // Writes at most capacity samples and returns their number.
  int SimulateScan(LScanPoint* output, int capacity, LDspImageInfo* info, bool simulate, bool simulatedPositions,
                   float rateFactor, float colourDelayFactor, float stiffnessFactor, float dampingFactor,
                   int oversampling, const LChannelParamsTable* table, std::uint8_t* rateOut) const;

  // The image codec (LDspImageCompress.cpp). Without a bit archive Compress counts the values it
  // would code into the codec's statistics. Both return true; coding errors stay in the bit
  // archive's error holder.
  bool Compress(LDspImageCodec& codec, LBitArchive* bits) const;
  bool Decompress(const LDspImageCodec& codec, LBitArchive& bits);

private:
  std::int32_t m_reserved0 { 0 };
  std::int32_t m_reserved1 { 0 };
  std::int32_t m_count { 0 };
  std::uint32_t m_words[kMaxWords];
};
