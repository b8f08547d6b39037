#pragma once
// The memory manager: reference-counted, lockable blocks passed around by 32-bit handle.
//
// A block is a header followed by its data; blocks never move, so a data address stays valid as
// long as any reference exists. A handle is a 32-bit number that names a block through the
// manager's handle table (never an address cut to 32 bits); -1 names no block, and a null handle
// is treated like -1. A handle whose block is gone names nothing: the table slot carries a
// generation that changes when the slot is used again.
//
// Every count change, allocation and free happens under HMemLock (LMutex.h), which is recursive;
// a block's destroy callback runs with HMemLock fully released, so it may release other blocks.
// HMemLock is never held while waiting for another lock.

#include <cstddef>
#include <cstdint>

using HMemHandleValue = std::uint32_t;
// Runs once when the last reference of a block goes: the data address and the block's user data.
using HMemDestroyFn = void (*)(void* data, std::int32_t userData);

constexpr HMemHandleValue kHMemNoBlock = 0xFFFFFFFF;

// The block header: eight 32-bit words as the stored layout has them, except that the destroy
// callback takes a pointer's width; the data follows at a 16-byte boundary.
struct HMemBlockHeader {
  std::uint32_t reserved0 { 0 };
  std::uint32_t reserved1 { 0 };
  std::uint32_t capacity { 0 }; // data bytes obtained
  HMemHandleValue handle { kHMemNoBlock };
  std::int32_t lockCount { 0 };
  std::int32_t refCount { 0 };
  HMemDestroyFn destroy { nullptr };
  std::int32_t userData { 0 };
};
constexpr std::size_t kHMemHeaderBytes = 48;
static_assert(sizeof(HMemBlockHeader) <= kHMemHeaderBytes);

// Once per process, under SysLock: initialises HMemLock and selects direct blocks.
void init_hmem();
// A new block of at least min and at most max data bytes (rounded up to a multiple of 4), with
// reference count 1 and lock count 1 when locked. When the heap cannot give max, it tries sizes
// halfway towards min. Returns the data address and stores the handle; null and kHMemNoBlock
// when even min cannot be had. flags are passed through and change nothing.
void* alloc_hmem(HMemHandleValue* handle, std::uint32_t minSize, std::uint32_t maxSize, std::uint32_t flags,
  bool locked, HMemDestroyFn destroy, std::int32_t userData);
// Runs the destroy callback and frees the block; the caller holds HMemLock.
void free_hmem(HMemHandleValue handle);
// Reference count + 1; a null handle becomes kHMemNoBlock.
void addref_hmem(HMemHandleValue* handle);
// Reference count - 1; frees the block when it reaches 0 or less.
void release_hmem(HMemHandleValue handle);
// Reference and lock count + 1; returns the data address (null for no block; a null handle
// becomes kHMemNoBlock).
void* lock_hmem(HMemHandleValue* handle);
// The same through the data address of a block.
void lock_hmem_ptr(void* data);
// Lock count - 1 (not below 0), reference count - 1; frees the block when it reaches 0 or less.
void unlock_hmem(void* data);
// The handle of a block's data address.
HMemHandleValue hmem_handle_of(const void* data);

// A destroy callback that does nothing (blocks of plain bytes).
void hmem_destroy_nothing(void* data, std::int32_t userData);

// Inspection, for diagnostics and tests: a copy of the block's header (false for no block),
// and the number of blocks alive.
bool hmem_header(HMemHandleValue handle, HMemBlockHeader* out);
int hmem_live_blocks();

// The heap behind the blocks: malloc and free unless replaced (tests replace it to make
// allocations fail). Null restores the general heap.
using HMemHeapAlloc = void* (*)(std::size_t bytes);
using HMemHeapFree = void (*)(void* block);
void hmem_set_heap(HMemHeapAlloc alloc, HMemHeapFree release);
// Gives the memory the general heap holds free back to the system, where whole pages of it are
// free: after a large working set is let go (a closed show), its memory is not kept for the rest
// of the run. What is in use stays where it is. Takes milliseconds; not for every frame.
void hmem_give_back_free();
