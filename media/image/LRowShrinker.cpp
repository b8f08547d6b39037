/*
 * Averages source rows into a smaller picture as they come, holding one row of sums instead of the
 * source. Start makes the blank result and maps source columns to result columns; AddRow adds
 * pixels to the sums of their result column, and when a row belongs to the next result row,
 * EmitRow first divides the gathered sums and writes them out. Finish hands over the image only
 * after the last source row, and resets the object in either case.
 */
#include "media/image/LRowShrinker.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/image/LRasterImage.h"

namespace {

constexpr int kPixelBytes = 4;

// a * b / c rounded to the nearest, for values whose product stays within 63 bits.
std::int64_t MulDivRound(std::int64_t a, std::int64_t b, std::int64_t c) { return (a * b + c / 2) / c; }

} // namespace

bool LRowShrinker::FitSize(std::int64_t sourceWidth, std::int64_t sourceHeight, std::int32_t maxWidth,
                           std::int32_t maxHeight, std::int32_t& width, std::int32_t& height)
{
  width = height = 0;
  // Holding both source sides to 32 bits keeps the products below under 2^62.
  if (sourceWidth < 1 || sourceHeight < 1 || maxWidth < 1 || maxHeight < 1 || sourceWidth > INT32_MAX ||
      sourceHeight > INT32_MAX)
    return false;
  if (sourceWidth <= maxWidth && sourceHeight <= maxHeight) {
    width = std::int32_t(sourceWidth);
    height = std::int32_t(sourceHeight);
  } else if (sourceWidth * maxHeight >= sourceHeight * maxWidth) {
    // The width is the tighter bound.
    width = maxWidth;
    height = std::int32_t(std::max<std::int64_t>(MulDivRound(sourceHeight, maxWidth, sourceWidth), 1));
  } else {
    // 4000 x 3000 into 1000 x 500: 2000000 < 3000000, so the height is 500 and the width (4000 *
    // 500 + 1500) / 3000 = 667.
    height = maxHeight;
    width = std::int32_t(std::max<std::int64_t>(MulDivRound(sourceWidth, maxHeight, sourceHeight), 1));
  }
  return true;
}

void LRowShrinker::Reset()
{
  m_pixels.Reset();
  m_image.Reset();
  m_columnOf.reset();
  m_columnCount.reset();
  m_sums.reset();
  m_sourceWidth = m_sourceHeight = m_width = m_height = m_rowBytes = 0;
  m_sourceRow = m_targetRow = m_rowsGathered = 0;
}

bool LRowShrinker::Start(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t width,
                         std::int32_t height, bool alpha)
{
  Reset();
  // Enlarging would leave result columns without a source column, and EmitRow would divide by a
  // count of 0.
  if (width < 1 || height < 1 || width > sourceWidth || height > sourceHeight)
    return false;
  m_image = LRasterImage::CreateBlank(nullptr, width, height, true, alpha);
  const LRasterImage* image = m_image.As<LRasterImage>();
  if (image)
    m_pixels = image->LockPixels();
  m_columnOf.reset(new (std::nothrow) std::int32_t[std::size_t(sourceWidth)]);
  m_columnCount.reset(new (std::nothrow) std::int32_t[std::size_t(width)]());
  m_sums.reset(new (std::nothrow) std::uint64_t[std::size_t(width) * kPixelBytes]());
  if (m_pixels.IsNull() || !m_columnOf || !m_columnCount || !m_sums) {
    Reset();
    return false;
  }
  for (std::int32_t x = 0; x < sourceWidth; ++x) {
    // From 5 columns to 2, x = 0..4 gives 0, 0, 0, 1, 1, so the counts are 3 and 2.
    const std::int32_t column = std::int32_t(std::int64_t(x) * width / sourceWidth);
    m_columnOf[x] = column;
    ++m_columnCount[column];
  }
  m_sourceWidth = sourceWidth;
  m_sourceHeight = sourceHeight;
  m_width = width;
  m_height = height;
  m_rowBytes = image->RowLength() * 2;
  return true;
}

void LRowShrinker::AddRow(const unsigned char* row)
{
  if (m_pixels.IsNull() || m_sourceRow >= m_sourceHeight)
    return;
  const std::int32_t target = std::int32_t(std::int64_t(m_sourceRow) * m_height / m_sourceHeight);
  // The target grows by at most 1 per row, so a change means the previous result row is complete;
  // it must be written before this row enters the sums.
  if (target != m_targetRow && m_rowsGathered > 0)
    EmitRow();
  m_targetRow = target;
  std::uint64_t* sums = m_sums.get();
  for (std::int32_t x = 0; x < m_sourceWidth; ++x) {
    std::uint64_t* sum = sums + std::size_t(m_columnOf[x]) * kPixelBytes;
    const unsigned char* pixel = row + std::size_t(x) * kPixelBytes;
    sum[0] += pixel[0];
    sum[1] += pixel[1];
    sum[2] += pixel[2];
    sum[3] += pixel[3];
  }
  ++m_rowsGathered;
  // No later row can trigger the last result row, so it is written here.
  if (++m_sourceRow == m_sourceHeight)
    EmitRow();
}

void LRowShrinker::EmitRow()
{
  unsigned char* out = m_pixels.As<unsigned char>() + std::size_t(m_targetRow) * std::size_t(m_rowBytes);
  std::uint64_t* sums = m_sums.get();
  for (std::int32_t x = 0; x < m_width; ++x) {
    // Half the count is added to round to nearest: a sum of 21 over 2 pixels gives (21 + 1) / 2 =
    // 11.
    const std::uint64_t count = std::uint64_t(m_columnCount[x]) * std::uint64_t(m_rowsGathered);
    std::uint64_t* sum = sums + std::size_t(x) * kPixelBytes;
    for (int c = 0; c < kPixelBytes; ++c)
      out[std::size_t(x) * kPixelBytes + std::size_t(c)] = static_cast<unsigned char>((sum[c] + count / 2) / count);
  }
  std::memset(sums, 0, std::size_t(m_width) * kPixelBytes * sizeof(std::uint64_t));
  m_rowsGathered = 0;
}

LHMemPtr LRowShrinker::Finish()
{
  LHMemPtr result;
  if (!m_image.IsNull() && m_sourceRow == m_sourceHeight)
    result = m_image;
  Reset();
  return result;
}
