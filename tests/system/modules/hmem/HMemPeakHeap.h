#pragma once
// While it lives, the memory manager takes its blocks from a heap that notes the most bytes they
// held at once, so that a test can tell whether a block of some size was ever taken. Blocks that
// outlive it are freed by the general heap, as the counting heap allocates through malloc too.
// One at a time.

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "system/modules/hmem/HMem.h"

class HMemPeakHeap {
public:
  HMemPeakHeap()
  {
    std::lock_guard guard(s_lock);
    s_blocks.clear();
    s_live = 0;
    s_peak = 0;
    hmem_set_heap(&Alloc, &Free);
  }
  ~HMemPeakHeap() { hmem_set_heap(nullptr, nullptr); }
  HMemPeakHeap(const HMemPeakHeap&) = delete;
  HMemPeakHeap& operator=(const HMemPeakHeap&) = delete;

  // The most bytes the blocks taken meanwhile held at once.
  std::size_t Peak() const
  {
    std::lock_guard guard(s_lock);
    return s_peak;
  }

private:
  static void* Alloc(std::size_t bytes)
  {
    void* block = std::malloc(bytes);
    if (block) {
      std::lock_guard guard(s_lock);
      s_blocks[block] = bytes;
      s_live += bytes;
      s_peak = std::max(s_peak, s_live);
    }
    return block;
  }
  static void Free(void* block)
  {
    {
      std::lock_guard guard(s_lock);
      if (auto it = s_blocks.find(block); it != s_blocks.end()) {
        s_live -= it->second;
        s_blocks.erase(it);
      }
    }
    std::free(block);
  }

  static inline std::mutex s_lock;
  static inline std::map<void*, std::size_t> s_blocks;
  static inline std::size_t s_live { 0 };
  static inline std::size_t s_peak { 0 };
};
