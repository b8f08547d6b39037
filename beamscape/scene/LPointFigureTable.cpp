#include "beamscape/scene/LPointFigureTable.h"

#include <iterator>

namespace {

// The twenty figures of table B: each runs from vertex 1 up to the upper row, down to the lower
// row and up again; 0 ends a figure.
constexpr std::uint8_t kFigures[][5] = {
  { 1, 18, 2, 21, 0 }, { 1, 28, 2, 12, 0 }, { 1, 14, 3, 16, 0 }, { 1, 22, 3, 10, 0 }, { 1, 12, 4, 22, 0 },
  { 1, 17, 4, 19, 0 }, { 1, 24, 4, 12, 0 }, { 1, 13, 5, 27, 0 }, { 1, 20, 5, 22, 0 }, { 1, 27, 5, 13, 0 },
  { 1, 16, 6, 30, 0 }, { 1, 23, 6, 21, 0 }, { 1, 30, 6, 16, 0 }, { 1, 19, 7, 31, 0 }, { 1, 26, 7, 24, 0 },
  { 1, 31, 7, 21, 0 }, { 1, 21, 8, 11, 0 }, { 1, 29, 8, 27, 0 }, { 1, 15, 9, 31, 0 }, { 1, 25, 9, 22, 0 },
};

// Table A: (destination, source) pairs applied in this order over the figures of table B.
constexpr std::int32_t kTableAPairs[][2] = { { 0, 4 }, { 1, 7 }, { 2, 10 }, { 3, 13 }, { 4, 6 }, { 5, 9 }, { 6, 12 }, { 7, 15 } };

constexpr std::int32_t kModeEmpty = 0;
constexpr std::int32_t kModeTableB = 2;

// Lower row: eight points from -0.9 to 0.9 at y = -1.
constexpr std::int32_t kLowerRowPoints = 8;
constexpr float kLowerRowHalfSpan = 0.9f;
constexpr float kLowerRowY = -1.0f;
// Upper row at y = 1.5 over -1.5 ... 1.5: three close points (fortieths 6j - 2 ... 6j) around
// each of six positions, plus both ends.
constexpr std::int32_t kUpperRowPoints = 20;
constexpr float kUpperRowHalfSpan = 1.5f;
constexpr float kUpperRowY = 1.5f;
constexpr float kUpperRowDivisions = 40.0f;

} // namespace

LPointFigureTable::LPointFigureTable(std::int32_t mode)
{
  if (mode == kModeEmpty)
    return;

  auto add = [this](float x, float y) { m_vertices[m_vertexCount++] = { x, y }; };
  add(0.0f, 0.0f);
  add(0.0f, 0.5f);
  for (std::int32_t k = 0; k < kLowerRowPoints; ++k) {
    const float t = float(k) / 7.0f;
    add(kLowerRowHalfSpan * t + (-kLowerRowHalfSpan) * (1.0f - t), kLowerRowY);
  }
  add(-3.0f, 1.5f);
  add(3.0f, 1.5f);
  for (std::int32_t i = 0; i < kUpperRowPoints; ++i) {
    const std::int32_t m = (i + 2) / 3 * 6 + (i + 2) % 3 - 2;
    const float c = float(m) / kUpperRowDivisions;
    add(kUpperRowHalfSpan * c + (-kUpperRowHalfSpan) * (1.0f - c), kUpperRowY);
  }

  for (const auto& figure : kFigures) {
    std::uint16_t* words = m_figures[m_figureCount++];
    for (std::int32_t w = 0; w < std::int32_t(std::size(figure)); ++w) {
      words[w] = std::uint16_t(kWordMark | figure[w]);
      if (figure[w] == 0)
        break;
    }
  }
  if (mode == kModeTableB)
    return;

  // Each source figure is copied up to and including its end word.
  for (const auto& pair : kTableAPairs) {
    const std::uint16_t* src = m_figures[pair[1]];
    std::uint16_t* dst = m_figures[pair[0]];
    for (std::int32_t w = 0; w < kFigureWords; ++w) {
      dst[w] = src[w];
      if (src[w] == kEndWord)
        break;
    }
  }
  m_figureCount = std::int32_t(std::size(kTableAPairs));
}
