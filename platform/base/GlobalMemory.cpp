#include "platform/base/GlobalMemory.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct Block {
  std::unique_ptr<std::uint8_t[]> bytes;
  SIZE_T size { 0 };
  bool movable { false };
  UINT locks { 0 };
};

// Movable handles are made from a counter with the low bits 0x6, so they can never equal the
// address of a fixed block (new[] returns addresses aligned to at least 8).
constexpr std::uintptr_t kMovableTag = 0x6;
constexpr int kMovableShift = 4;

struct Table {
  std::mutex mutex; // guards everything below
  std::unordered_map<HGLOBAL, Block> blocks;
  std::uintptr_t nextMovable { 1 };
};

Table& TheTable()
{
  static Table* table = new Table(); // lives until the process ends: blocks may be freed at exit
  return *table;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
  if (flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Block b;
  // One byte at least, so that even an empty block has an address of its own.
  b.bytes.reset(new (std::nothrow) std::uint8_t[bytes ? bytes : 1]);
  if (!b.bytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (flags & GMEM_ZEROINIT)
    std::memset(b.bytes.get(), 0, bytes ? bytes : 1);
  b.size = bytes;
  b.movable = (flags & GMEM_MOVEABLE) != 0;
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  HGLOBAL h;
  if (b.movable)
    h = reinterpret_cast<HGLOBAL>((t.nextMovable++ << kMovableShift) | kMovableTag);
  else
    h = b.bytes.get();
  t.blocks.emplace(h, std::move(b));
  return h;
}

LPVOID GlobalLock(HGLOBAL block)
{
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.blocks.find(block);
  if (!block || it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (it->second.movable)
    ++it->second.locks;
  return it->second.bytes.get();
}

BOOL GlobalUnlock(HGLOBAL block)
{
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.blocks.find(block);
  if (!block || it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  Block& b = it->second;
  if (b.locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  if (--b.locks > 0)
    return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

HGLOBAL GlobalFree(HGLOBAL block)
{
  if (!block)
    return nullptr;
  Block doomed;
  {
    Table& t = TheTable();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.blocks.find(block);
    if (it == t.blocks.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return block;
    }
    doomed = std::move(it->second);
    t.blocks.erase(it);
  }
  return nullptr; // doomed's bytes go outside the lock
}

SIZE_T GlobalSize(HGLOBAL block)
{
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.blocks.find(block);
  if (!block || it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second.size;
}

bool global_memory_is_block(HGLOBAL block)
{
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  return block && t.blocks.count(block) != 0;
}

std::size_t global_memory_block_count()
{
  Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.blocks.size();
}
