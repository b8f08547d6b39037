#pragma once
// LHuffHistogram: how often each symbol of a closed integer range occurs; the statistics from
// which LHuffTable builds a code. Counts saturate at the int32 maximum, so a very long show
// cannot wrap them around. No lock: one pass of the compression run owns it.
//
// The counts are one zeroed block from the system's zeroed allocation: the widest ranges
// (24-bit colours) take tens of MiB, of which a show touches few pages, and the compression
// pass keeps a histogram per lane.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class LHuffHistogram {
public:
  LHuffHistogram() = default;

  // Clears, then allocates max - min + 1 zeroed counts; false when the range is empty or the
  // allocation fails.
  bool Init(std::int32_t min, std::int32_t max);
  // True without change for n <= 0; false for a symbol outside the range.
  bool Add(std::int32_t symbol, std::int32_t n = 1);
  // 0 outside the range.
  std::int32_t Get(std::int32_t symbol) const;
  void Clear();

  bool IsInitialised() const { return m_counts != nullptr; }
  std::int32_t Min() const { return m_min; }
  std::int32_t Max() const { return m_max; }
  std::int32_t Size() const { return m_size; }
  std::int32_t Distinct() const { return m_distinct; }
  std::int32_t Total() const { return m_total; }
  const std::int32_t* Counts() const { return m_counts.get(); }
  // The symbols counted, in the order of their first count: what adding one histogram to
  // another visits instead of the whole range.
  const std::vector<std::int32_t>& Counted() const { return m_counted; }

private:
  struct Free {
    void operator()(std::int32_t* p) const { std::free(p); }
  };

  std::int32_t m_min { 0 };
  std::int32_t m_max { 0 };
  std::int32_t m_size { 0 };
  std::unique_ptr<std::int32_t, Free> m_counts;
  std::vector<std::int32_t> m_counted;
  std::int32_t m_distinct { 0 };
  std::int32_t m_total { 0 };
};
