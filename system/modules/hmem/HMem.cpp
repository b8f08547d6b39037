#include "system/modules/hmem/HMem.h"

#include <atomic>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <new>
#include <vector>

#include "system/modules/LMutex.h"

namespace {

// A handle is the table slot + 1 in its low 24 bits and the slot's generation in the 7 bits
// above; bit 31 stays clear, so no handle is ever kHMemNoBlock, and none is 0.
constexpr std::uint32_t kSlotBits = 24;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr std::uint32_t kGenerationMask = 0x7F;
constexpr std::uint32_t kMaxSlots = kSlotMask - 1;

struct Slot {
  HMemBlockHeader* block { nullptr };
  std::uint32_t generation { 0 };
};

// The handle table and its free slots; guarded by HMemLock.
struct Table {
  std::vector<Slot> slots;
  std::vector<std::uint32_t> freeSlots;
  int live { 0 };
};

Table& TheTable()
{
  static Table* table = new Table; // never destroyed: blocks may outlive static destructors
  return *table;
}

std::atomic<bool> g_initialised { false };
// Set by init_hmem; the system always runs with direct blocks.
std::atomic<bool> g_directBlocks { false };
std::atomic<HMemHeapAlloc> g_heapAlloc { &std::malloc };
std::atomic<HMemHeapFree> g_heapFree { &std::free };

// Holds HMemLock for a scope.
class HMemScope {
public:
  HMemScope() { HMemLock.Lock(); }
  ~HMemScope() { HMemLock.Unlock(); }
  HMemScope(const HMemScope&) = delete;
  HMemScope& operator=(const HMemScope&) = delete;
};

void* DataOf(HMemBlockHeader* block) { return reinterpret_cast<char*>(block) + kHMemHeaderBytes; }

HMemBlockHeader* HeaderOf(const void* data)
{
  return reinterpret_cast<HMemBlockHeader*>(const_cast<char*>(static_cast<const char*>(data)) - kHMemHeaderBytes);
}

// With HMemLock held: the block of a handle, or null.
HMemBlockHeader* Lookup(HMemHandleValue handle)
{
  if (handle == kHMemNoBlock || handle == 0)
    return nullptr;
  std::uint32_t index = (handle & kSlotMask) - 1;
  Table& table = TheTable();
  if (index >= table.slots.size())
    return nullptr;
  const Slot& slot = table.slots[index];
  if (!slot.block || slot.generation != (handle >> kSlotBits))
    return nullptr;
  return slot.block;
}

// With HMemLock held: the block of a data address, when it is one of ours.
HMemBlockHeader* LookupData(const void* data)
{
  if (!data)
    return nullptr;
  HMemBlockHeader* block = HeaderOf(data);
  return Lookup(block->handle) == block ? block : nullptr;
}

// With HMemLock held: a table slot for the block; kHMemNoBlock when the table is full or cannot
// grow.
HMemHandleValue Register(HMemBlockHeader* block)
{
  Table& table = TheTable();
  std::uint32_t index = 0;
  if (!table.freeSlots.empty()) {
    index = table.freeSlots.back();
    table.freeSlots.pop_back();
  } else {
    if (table.slots.size() >= kMaxSlots)
      return kHMemNoBlock;
    try {
      // The free list can then always take every slot back without growing.
      table.freeSlots.reserve(table.slots.size() + 1);
      table.slots.emplace_back();
    } catch (const std::bad_alloc&) {
      return kHMemNoBlock;
    }
    index = std::uint32_t(table.slots.size() - 1);
  }
  Slot& slot = table.slots[index];
  slot.block = block;
  ++table.live;
  return (slot.generation << kSlotBits) | (index + 1);
}

std::uint64_t RoundUp4(std::uint64_t n) { return (n + 3) & ~std::uint64_t(3); }

} // namespace

void hmem_destroy_nothing(void*, std::int32_t) {}

void init_hmem()
{
  if (g_initialised.load(std::memory_order_acquire))
    return;
  SysLock.Lock();
  if (!g_initialised.load(std::memory_order_relaxed)) {
    // Initialises the record as a first lock operation does, serialised with any hmem call
    // that reaches HMemLock first on another thread; takes the lock no times.
    HMemLock.Relock(0);
    g_directBlocks.store(true, std::memory_order_relaxed);
    g_initialised.store(true, std::memory_order_release);
  }
  SysUnlock();
}

void* alloc_hmem(HMemHandleValue* handle, std::uint32_t minSize, std::uint32_t maxSize, std::uint32_t, bool locked,
  HMemDestroyFn destroy, std::int32_t userData)
{
  init_hmem();
  if (handle)
    *handle = kHMemNoBlock;
  std::uint64_t hi = RoundUp4(minSize > maxSize ? minSize : maxSize);
  std::uint64_t lo = RoundUp4(minSize);
  HMemHeapAlloc heapAlloc = g_heapAlloc.load();
  void* raw = nullptr;
  while (true) {
    raw = heapAlloc(std::size_t(RoundUp4(hi + kHMemHeaderBytes)));
    if (raw)
      break;
    std::uint64_t mid = (lo + hi) / 2;
    if (mid < lo || mid >= hi)
      return nullptr;
    hi = mid;
  }

  auto* block = new (raw) HMemBlockHeader;
  block->capacity = std::uint32_t(hi);
  block->lockCount = locked ? 1 : 0;
  block->refCount = 1;
  block->destroy = destroy;
  block->userData = userData;
  {
    HMemScope scope;
    block->handle = Register(block);
  }
  if (block->handle == kHMemNoBlock) {
    g_heapFree.load()(raw);
    return nullptr;
  }
  if (handle)
    *handle = block->handle;
  return DataOf(block);
}

void free_hmem(HMemHandleValue handle)
{
  HMemScope scope;
  HMemBlockHeader* block = Lookup(handle);
  if (!block)
    return;
  if (HMemDestroyFn destroy = block->destroy) {
    // The callback may release other blocks (and take HMemLock for that): it runs with the lock
    // fully released, and with counts of 1 so that nothing it starts frees this block again.
    std::int32_t userData = block->userData;
    block->destroy = nullptr;
    block->lockCount = 1;
    block->refCount = 1;
    std::int32_t depth = 0;
    HMemLock.UnlockAll(&depth);
    destroy(DataOf(block), userData);
    HMemLock.Relock(depth);
  }
  Table& table = TheTable();
  std::uint32_t index = (handle & kSlotMask) - 1;
  Slot& slot = table.slots[index];
  slot.block = nullptr;
  slot.generation = (slot.generation + 1) & kGenerationMask;
  table.freeSlots.push_back(index); // reserved when the slot was made: cannot fail
  --table.live;
  block->~HMemBlockHeader();
  g_heapFree.load()(block);
}

void addref_hmem(HMemHandleValue* handle)
{
  if (!handle)
    return;
  if (*handle == 0)
    *handle = kHMemNoBlock;
  HMemScope scope;
  if (HMemBlockHeader* block = Lookup(*handle))
    ++block->refCount;
}

void release_hmem(HMemHandleValue handle)
{
  HMemScope scope;
  HMemBlockHeader* block = Lookup(handle);
  if (block && --block->refCount <= 0)
    free_hmem(handle);
}

void* lock_hmem(HMemHandleValue* handle)
{
  if (!handle)
    return nullptr;
  if (*handle == 0)
    *handle = kHMemNoBlock;
  HMemScope scope;
  HMemBlockHeader* block = Lookup(*handle);
  if (!block)
    return nullptr;
  ++block->refCount;
  ++block->lockCount;
  return DataOf(block);
}

void lock_hmem_ptr(void* data)
{
  HMemScope scope;
  if (HMemBlockHeader* block = LookupData(data)) {
    ++block->refCount;
    ++block->lockCount;
  }
}

void unlock_hmem(void* data)
{
  HMemScope scope;
  HMemBlockHeader* block = LookupData(data);
  if (!block)
    return;
  if (block->lockCount > 0)
    --block->lockCount;
  if (--block->refCount <= 0)
    free_hmem(block->handle);
}

HMemHandleValue hmem_handle_of(const void* data)
{
  HMemScope scope;
  HMemBlockHeader* block = LookupData(data);
  return block ? block->handle : kHMemNoBlock;
}

bool hmem_header(HMemHandleValue handle, HMemBlockHeader* out)
{
  init_hmem();
  HMemScope scope;
  HMemBlockHeader* block = Lookup(handle);
  if (!block)
    return false;
  if (out)
    *out = *block;
  return true;
}

int hmem_live_blocks()
{
  init_hmem();
  HMemScope scope;
  return TheTable().live;
}

void hmem_set_heap(HMemHeapAlloc alloc, HMemHeapFree release)
{
  g_heapAlloc.store(alloc ? alloc : &std::malloc);
  g_heapFree.store(release ? release : &std::free);
}

void hmem_give_back_free()
{
#if defined(__GLIBC__)
  // The heap keeps what is freed for later allocations and returns only the top of its main
  // arena by itself; this returns every free page of every arena.
  malloc_trim(0);
#endif
}
