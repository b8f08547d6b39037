/*
 * Keeps counts in a flat array indexed by symbol - min, plus a list of the symbols seen; Add
 * accepts positive counts only after a successful Init.
 */
#include "showfile/LHuffHistogram.h"

#include <climits>
#include <cstring>

namespace {
std::int32_t SaturatingAdd(std::int32_t a, std::int32_t b)
{
  // Both operands are non-negative here, so only the upper bound needs a test.
  return std::int64_t(a) + b > INT32_MAX ? INT32_MAX : a + b;
}
} // namespace

bool LHuffHistogram::Init(std::int32_t min, std::int32_t max)
{
  Clear();
  // Widened before subtracting: INT32_MIN to INT32_MAX gives 4294967296, which is refused below.
  const std::int64_t size = std::int64_t(max) - min + 1;
  if (size <= 0 || size > INT32_MAX)
    return false;
  // Zeroed by the allocator: large blocks come as pages that are zero until first written.
  m_counts.reset(static_cast<std::int32_t*>(std::calloc(std::size_t(size), sizeof(std::int32_t))));
  if (!m_counts)
    return false;
  m_min = min;
  m_max = max;
  m_size = std::int32_t(size);
  return true;
}

bool LHuffHistogram::Add(std::int32_t symbol, std::int32_t n)
{
  if (n <= 0)
    return true;
  if (!m_counts || symbol < m_min || symbol > m_max)
    return false;
  std::int32_t& count = m_counts.get()[std::int64_t(symbol) - m_min];
  // Counts never fall back to zero before Clear, so each symbol is listed once.
  if (count == 0) {
    ++m_distinct;
    m_counted.push_back(symbol);
  }
  count = SaturatingAdd(count, n);
  // Saturates separately, so it can be less than the counts' sum.
  m_total = SaturatingAdd(m_total, n);
  return true;
}

std::int32_t LHuffHistogram::Get(std::int32_t symbol) const
{
  if (!m_counts || symbol < m_min || symbol > m_max)
    return 0;
  return m_counts.get()[std::int64_t(symbol) - m_min];
}

void LHuffHistogram::Clear()
{
  m_counts.reset();
  m_counted.clear();
  m_counted.shrink_to_fit();
  m_min = m_max = m_size = 0;
  m_distinct = 0;
  m_total = 0;
}
