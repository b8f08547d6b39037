#pragma once
// LHMemPtr: a locked reference to a memory-manager block with its data address. While it lives
// it holds one lock and one reference of its block. A pointer object belongs to one thread at a
// time.

#include <cstdint>

#include "system/modules/hmem/HMem.h"

class LHMemHandle;

class LHMemPtr {
public:
  LHMemPtr() { init_hmem(); }
  explicit LHMemPtr(const LHMemHandle& handle);
  LHMemPtr(const LHMemPtr& other);
  ~LHMemPtr() { Reset(); }
  // Locks the new block, then unlocks the old one.
  LHMemPtr& operator=(const LHMemHandle& handle);
  LHMemPtr& operator=(const LHMemPtr& other);

  // Unlocks the current block and allocates one of exactly size bytes that starts locked; the
  // data address, or null (and no block) when the heap cannot give it.
  void* Alloc(std::uint32_t size, std::uint32_t flags, HMemDestroyFn destroy, std::int32_t userData);
  // Alloc of count bytes with a callback that does nothing; the user data is the count.
  void* AllocBytes(std::int32_t count, std::uint32_t flags);
  // Alloc of 2 x count bytes, likewise.
  void* AllocWords(std::int32_t count, std::uint32_t flags);
  // Unlocks; no block afterwards.
  void Reset();

  HMemHandleValue Handle() const { return m_handle; }
  void* Data() const { return m_data; }
  template <typename T> T* As() const { return static_cast<T*>(m_data); }
  bool IsNull() const { return m_data == nullptr; }

private:
  HMemHandleValue m_handle { kHMemNoBlock };
  void* m_data { nullptr };
};
