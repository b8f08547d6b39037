/*
 * Turns a quality into bit widths, quanta and the Huffman tables that depend on them, and stores
 * the result in an archive. The widths decide the quanta, and InitStatistics takes its histogram
 * ranges from the quanta of that moment, so the quality has to be set first. Counts gathered after
 * that become tables in BuildTables. Write stores the widths and tables but not the quanta, which
 * Read derives again. A failure in BuildTables or Read ends in Reset, so no partly filled set of
 * tables stays behind.
 */
#include "showfile/LDspImageCodec.h"

#include "showfile/LBitLArchive.h"
#include "system/archive/LArchiveBase.h"

namespace {

struct QualityWidths {
  int upTo; // highest quality of the row
  int coordinateBits;
  int colourBits;
  int rateBits;
};

// Rows must stay in ascending upTo order because SetQuality takes the first that fits: 75 passes
// the rows for 60 and 70 and gets 10, 5 and 16 bits.
constexpr QualityWidths kQualityTable[] = {
  { 60, 8, 4, 12 },
  { 70, 9, 4, 12 },
  { 80, 10, 5, 16 },
  { 90, 12, 6, 16 },
};
// Applies to every quality above the last row; its upTo is not read.
constexpr QualityWidths kBestQuality { 0, 16, 8, 16 };

// Widths a stored tables record may name; outside them the quanta would be meaningless.
constexpr int kMaxCoordinateBits = 16;
constexpr int kMaxColourBits = 8;
constexpr int kMaxRateBits = 24;
// Stored after the widths; not interpreted.
constexpr int kReservedCount = 1;

} // namespace

void LDspImageCodec::SetQuality(int quality)
{
  QualityWidths widths = kBestQuality;
  for (const QualityWidths& row : kQualityTable) {
    if (quality <= row.upTo) {
      widths = row;
      break;
    }
  }
  m_coordinateBits = widths.coordinateBits;
  m_colourBits = widths.colourBits;
  m_rateBits = widths.rateBits;
  UpdateQuanta();
}

void LDspImageCodec::CopyQuality(const LDspImageCodec& other)
{
  m_coordinateBits = other.m_coordinateBits;
  m_colourBits = other.m_colourBits;
  m_rateBits = other.m_rateBits;
  UpdateQuanta();
}

bool LDspImageCodec::ValidWidths() const
{
  // These bounds keep the shift counts in UpdateQuanta and in the colour methods from going
  // negative.
  return m_coordinateBits >= 1 && m_coordinateBits <= kMaxCoordinateBits && m_colourBits >= 1 &&
         m_colourBits <= kMaxColourBits && m_rateBits >= 1 && m_rateBits <= kMaxRateBits;
}

void LDspImageCodec::UpdateQuanta()
{
  // With 12 coordinate bits the quantum is 16 and the range -2048..2047; 16 rate bits give a rate
  // quantum of 256.
  m_coordinateQuantum = std::int32_t(1) << (16 - m_coordinateBits);
  m_rateQuantum = std::int32_t(1) << (24 - m_rateBits);
  m_minCoordinate = -32768 / m_coordinateQuantum;
  m_maxCoordinate = 32767 / m_coordinateQuantum;
}

std::uint32_t LDspImageCodec::QuantiseColour(std::uint32_t colour) const
{
  colour &= 0xFFFFFF;
  if (m_colourBits >= 8)
    return colour;
  // Keeps the top bits of each component and packs them together: at 4 bits 0xFF8040 becomes
  // 0xF84.
  const int s = 8 - m_colourBits;
  const std::uint32_t m = (1u << m_colourBits) - 1;
  const std::uint32_t r = (colour >> (s + 16)) & m;
  const std::uint32_t g = (colour >> (s + 8)) & m;
  const std::uint32_t b = (colour >> s) & m;
  return r << (2 * m_colourBits) | g << m_colourBits | b;
}

std::uint32_t LDspImageCodec::ExpandColour(std::uint32_t quantised) const
{
  if (m_colourBits >= 8)
    return quantised & 0xFFFFFF;
  // Puts the kept bits back at the top and leaves the lost ones zero, so 0xF84 expands to
  // 0xF08040.
  const int s = 8 - m_colourBits;
  const std::uint32_t m = (1u << m_colourBits) - 1;
  const std::uint32_t r = (quantised >> (2 * m_colourBits)) & m;
  const std::uint32_t g = (quantised >> m_colourBits) & m;
  const std::uint32_t b = quantised & m;
  return r << (s + 16) | g << (s + 8) | b << s;
}

bool LDspImageCodec::InitStatistics()
{
  // A residual is the difference of two values within the coordinate range, so it can reach the
  // whole spread in either direction.
  const std::int32_t spread = m_maxCoordinate - m_minCoordinate;
  // Rows follow the order of Quantity, which indexes them below.
  const std::int32_t ranges[kQuantities][2] = {
    { 0, 65535 },
    { 0, 255 },
    { 0, 63 },
    { 0, std::int32_t(MaxColourCode()) },
    { -spread, spread },
    { 0, 65535 },
    { 0, 65535 },
    { 0, 0xFFFFFF / m_rateQuantum },
    { 0, 255 },
    { 0, 65535 },
    { 0, 65535 },
  };
  for (int i = 0; i < kQuantities; ++i) {
    if (!m_statistics[i].Init(ranges[i][0], ranges[i][1])) {
      ClearStatistics();
      return false;
    }
  }
  return true;
}

void LDspImageCodec::ClearStatistics()
{
  for (LHuffHistogram& histogram : m_statistics)
    histogram.Clear();
}

void LDspImageCodec::Reset()
{
  ClearStatistics();
  for (LHuffTable& table : m_tables)
    table.Clear();
  SetQuality(kDefaultQuality);
}

bool LDspImageCodec::BuildTables()
{
  for (int i = 0; i < kQuantities; ++i) {
    if (!m_tables[i].Build(m_statistics[i]) || !m_tables[i].PrepareEncoder()) {
      Reset();
      return false;
    }
  }
  // The tables now hold what coding needs, so the counts can go.
  ClearStatistics();
  return true;
}

void LDspImageCodec::Write(LArchiveBase& archive) const
{
  // An inactive codec stores a single false, which Read accepts as a valid record.
  const bool active = IsActive();
  archive.WriteBool(active);
  if (!active)
    return;
  archive.WriteVersion(kVersion, kVersion);
  archive.WriteCount(m_coordinateBits);
  archive.WriteCount(m_colourBits);
  archive.WriteCount(m_rateBits);
  archive.WriteCount(kReservedCount);
  LBitLArchive bits(&archive);
  for (const LHuffTable& table : m_tables)
    table.Write(bits);
}

bool LDspImageCodec::Read(LArchiveBase& archive)
{
  Reset();
  if (!archive.ReadBool())
    return !archive.IsError();
  if (!archive.ReadVersion(kVersion, kVersion))
    return false;
  m_coordinateBits = archive.ReadCount();
  m_colourBits = archive.ReadCount();
  m_rateBits = archive.ReadCount();
  // The reserved value is read and dropped to keep the position right for the tables.
  archive.ReadCount();
  // Must come before UpdateQuanta, where a width out of range would make a shift undefined.
  if (archive.IsError() || !ValidWidths()) {
    archive.Error().SetError("Invalid image codec settings!");
    Reset();
    return false;
  }
  UpdateQuanta();
  {
    LBitLArchive bits(&archive);
    for (LHuffTable& table : m_tables) {
      if (!table.Read(bits))
        break;
    }
  }
  if (archive.IsError()) {
    Reset();
    return false;
  }
  return true;
}
