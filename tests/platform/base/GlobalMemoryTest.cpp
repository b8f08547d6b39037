/*
 * Checks the GlobalAlloc family by return values and last error. A fixed block's handle is the
 * address of its bytes and takes no lock count; a movable block's handle differs from that address
 * and counts locks. FALSE from GlobalUnlock can mean two things, so the tests preset the last
 * error where only that code tells the cases apart.
 */
#include "platform/base/GlobalMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GlobalMemory, FixedBlockIsItsOwnAddressAndCountsNoLocks)
{
  // Compared as a difference, so blocks held elsewhere in the process do not matter.
  const std::size_t before = global_memory_block_count();
  HGLOBAL h = GlobalAlloc(GPTR, 100);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 100u);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(h));
  EXPECT_EQ(static_cast<void*>(p), h);
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(p[i], 0) << i;
  SetLastError(0);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_EQ(global_memory_block_count(), before + 1);
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(global_memory_block_count(), before);
}

TEST(GlobalMemory, MovableBlockCountsLocks)
{
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_NE(h, nullptr);
  void* p = GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p, h);
  std::memset(p, 0xAB, 16);
  EXPECT_EQ(GlobalLock(h), p); // the bytes never move
  EXPECT_TRUE(GlobalUnlock(h));
  // Two locks and one unlock leave a count of 1. The unlock that brings it to 0 also returns
  // FALSE, and only ERROR_SUCCESS tells it from a failure; the preset error shows that the call
  // really writes that value.
  SetLastError(ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_EQ(static_cast<std::uint8_t*>(GlobalLock(h))[15], 0xAB);
  EXPECT_EQ(GlobalFree(h), nullptr); // a locked block may be freed

  // An empty block is a block.
  HGLOBAL empty = GlobalAlloc(GHND, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(global_memory_is_block(empty));
  EXPECT_EQ(GlobalSize(empty), 0u);
  EXPECT_NE(GlobalLock(empty), nullptr);
  EXPECT_EQ(GlobalFree(empty), nullptr);
}

// Handles that name no live block are refused without being touched.
TEST(GlobalMemory, StaleAndForeignHandlesAreRefused)
{
  HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_EQ(GlobalFree(freed), nullptr);
  int local = 0;
  const HGLOBAL handles[] = { freed, &local, reinterpret_cast<HGLOBAL>(std::uintptr_t(0x1236)) };
  for (HGLOBAL h : handles) {
    SetLastError(0);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_FALSE(GlobalUnlock(h));
    // On failure GlobalFree hands the handle back; null means success.
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_FALSE(global_memory_is_block(h));
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  SetLastError(0);
  EXPECT_EQ(GlobalAlloc(0x8000, 8), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
