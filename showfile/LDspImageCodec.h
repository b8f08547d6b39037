#pragma once
// LDspImageCodec: the statistics and the eleven Huffman tables with which a show file stores its
// images compressed (LDspImage::Compress / Decompress), and the quantisation that the quality
// sets. The compression pass gathers statistics over every image, builds the tables, then codes
// each image; the tables record travels in the show file's index.
//
// Owned by its show stream and used under the stream's lock.

#include <cstdint>

#include "showfile/LHuffHistogram.h"
#include "showfile/LHuffTable.h"

class LArchiveBase;

class LDspImageCodec {
public:
  // The coded quantities, one histogram and one table each.
  enum Quantity : int {
    kFlags = 0,
    kCount = 1,
    kColourIndex = 2,
    kColour = 3,
    kCoordinate = 4, // x and y residuals share it
    kRampRates = 5,
    kChannel = 6,
    kRate = 7,
    kColourDelay = 8,
    kBitmapNumber = 9,
    kBitmapDuration = 10,
    kQuantities = 11,
  };

  // Bits of a change record's flags value.
  enum Flag : std::uint32_t {
    kHasCount = 0x0001,
    kBlankedChanged = 0x0002,
    kBlankedValue = 0x0004,
    kIndexChanged = 0x0008,
    kColourChanged = 0x0010,
    kXChanged = 0x0020,
    kYChanged = 0x0040,
    kBlankingMode = 0x0080,
    kBlankingRamped = 0x0100,
    kRampChanged = 0x0200,
    kChannelChanged = 0x0400,
    kRateChanged = 0x0800,
    kDelayChanged = 0x1000,
    kBitmapWord = 0x2000,
    kDurationChanged = 0x4000,
  };

  static constexpr int kDefaultQuality = 100;
  static constexpr int kVersion = 0;
  static constexpr std::int32_t kMaxDuration = 65535;

  LDspImageCodec() { SetQuality(kDefaultQuality); }
  LDspImageCodec(const LDspImageCodec&) = delete;
  LDspImageCodec& operator=(const LDspImageCodec&) = delete;
  ~LDspImageCodec() = default;

  void SetQuality(int quality);
  void CopyQuality(const LDspImageCodec& other);
  void UpdateQuanta();

  // Every histogram to its range with zero counts; false when an allocation fails.
  bool InitStatistics();
  void ClearStatistics();
  // Histograms and tables emptied, quality 100.
  void Reset();
  // Build and PrepareEncoder for each quantity; the histograms are emptied on success, the codec
  // is reset on failure.
  bool BuildTables();

  // The tables record; Read starts with Reset and leaves the codec reset on any failure.
  void Write(LArchiveBase& archive) const;
  bool Read(LArchiveBase& archive);

  // Records are compressed once table 0 exists.
  bool IsActive() const { return m_tables[kFlags].Root() >= 0; }

  int CoordinateBits() const { return m_coordinateBits; }
  int ColourBits() const { return m_colourBits; }
  int RateBits() const { return m_rateBits; }
  std::int32_t CoordinateQuantum() const { return m_coordinateQuantum; }
  std::int32_t RateQuantum() const { return m_rateQuantum; }
  std::int32_t MinCoordinate() const { return m_minCoordinate; }
  std::int32_t MaxCoordinate() const { return m_maxCoordinate; }

  // Quantisation of the coded values, the same on both sides.
  std::int32_t QuantiseCoordinate(std::int32_t v) const { return v / m_coordinateQuantum; }
  std::uint32_t QuantiseColour(std::uint32_t colour) const;
  std::uint32_t ExpandColour(std::uint32_t quantised) const;
  std::uint32_t QuantiseRate(std::uint32_t code) const { return (code & 0xFFFFFF) / std::uint32_t(m_rateQuantum); }
  std::uint32_t MaxColourCode() const { return 0xFFFFFFu >> (3 * (8 - m_colourBits)); }

  LHuffHistogram& Statistics(int quantity) { return m_statistics[quantity]; }
  const LHuffTable& Table(int quantity) const { return m_tables[quantity]; }

private:
  bool ValidWidths() const;

  LHuffHistogram m_statistics[kQuantities];
  LHuffTable m_tables[kQuantities];
  int m_coordinateBits { 16 };
  int m_colourBits { 8 };
  int m_rateBits { 16 };
  std::int32_t m_coordinateQuantum { 1 };
  std::int32_t m_rateQuantum { 256 };
  std::int32_t m_minCoordinate { -32768 };
  std::int32_t m_maxCoordinate { 32767 };
};
