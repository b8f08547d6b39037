#pragma once
// LColorCacheSlot: one process-wide cache table of a DSP colour lookup, empty until the first
// lookup builds it. Any thread may build a table (without a lock) and publish it; publishing
// takes SysLock for the test-and-set, and the first table published wins, a later one is
// dropped. Readers take the published table through an atomic pointer without a lock: once
// published it never changes until the slot is destroyed at exit.
//
// Constant-initialised, so a slot is usable before the dynamic start-up of the globals and
// whatever order the libraries' globals are built in.

#include <atomic>
#include <cstdint>

#include "system/defines/amem/AMem.h"

class LColorCacheSlot {
public:
  constexpr LColorCacheSlot() = default;
  // Releases the table; nothing may look up colours afterwards.
  ~LColorCacheSlot();
  LColorCacheSlot(const LColorCacheSlot&) = delete;
  LColorCacheSlot& operator=(const LColorCacheSlot&) = delete;

  // The published table, or null while there is none.
  const std::uint8_t* Get() const { return m_table.load(std::memory_order_acquire); }

  // Publishes the block's table unless one was published meanwhile; the block is taken either
  // way (a losing table is released). Returns the table now published.
  const std::uint8_t* Publish(AMem<std::uint8_t>& block);

private:
  std::atomic<const std::uint8_t*> m_table { nullptr };
  // Holds the published table's reference; written only under SysLock, once.
  AMem<std::uint8_t> m_block;
};
