/*
 * Checks an index of position/time entries through its lookups, its edits and its two serialized
 * forms, then the counted int32 array helpers. Each test fills its own index with Add in ascending
 * time order. Serialized bytes go through in-memory archives, so both the exact layout and the
 * behaviour on truncated data can be compared.
 */
#include "showfile/LQuillonIndex.h"

#include <gtest/gtest.h>

#include "ShowfileTestUtil.h"

using namespace showtest;

TEST(LQuillonIndex, FindByTimeAndPosition)
{
  LQuillonIndex index;
  EXPECT_EQ(index.FindByTime(0), nullptr);
  ASSERT_TRUE(index.Add(10, 0));
  ASSERT_TRUE(index.Add(20, 40000));
  ASSERT_TRUE(index.Add(30, 80000));
  // A lookup yields the last entry whose time is not after t: 39999 still gives entry 0, 40000
  // gives entry 1, and a time before the first entry gives none.
  struct Case {
    std::int64_t t;
    int expected; // entry index, -1 none
  } cases[] = { { 39999, 0 }, { 40000, 1 }, { -1, -1 }, { 1000000000000LL, 2 }, { 0, 0 }, { 80000, 2 }, { 79999, 1 } };
  for (const Case& c : cases) {
    const LQuillonIndexEntry* e = index.FindByTime(c.t);
    EXPECT_EQ(e ? int(e - index.Entries()) : -1, c.expected) << c.t;
  }
  EXPECT_EQ(index.FindByPosition(25)->position, 20);
  EXPECT_EQ(index.FindByPosition(9), nullptr);
}

TEST(LQuillonIndex, CursorWalksAndJumps)
{
  LQuillonIndex index;
  for (int i = 0; i < 100000; ++i)
    ASSERT_TRUE(index.Add(i * 8, std::int64_t(i) * 40000));
  EXPECT_EQ(index.FindByTime(std::int64_t(99999) * 40000 + 5)->position, 99999 * 8);
  // The cursor stands near the end after the previous lookup, so this is a jump back across the
  // whole index; the cursor must follow to the entry found.
  EXPECT_EQ(index.FindByTime(0), index.Entries());
  EXPECT_EQ(index.Cursor(), 0);
  EXPECT_EQ(index.FindByTime(40000), index.Entries() + 1);
  EXPECT_EQ(index.Cursor(), 1);
  // Every frame forward and then backward finds its own entry.
  for (int i = 0; i < 3000; ++i)
    ASSERT_EQ(index.FindByTime(std::int64_t(i) * 40000 + 1), index.Entries() + i);
  // Steps of 7 entries backward, so the target is not the cursor's direct neighbour.
  for (int i = 2999; i >= 0; i -= 7)
    ASSERT_EQ(index.FindByTime(std::int64_t(i) * 40000), index.Entries() + i);
}

TEST(LQuillonIndex, RemoveAndRelocate)
{
  LQuillonIndex index;
  index.Add(10, 1);
  index.Add(450, 2);
  index.Add(480, 3);
  LQuillonIndexEntry stranger;
  // An entry outside the index's own storage is refused, and nothing is removed.
  EXPECT_FALSE(index.Remove(&stranger));
  // 10 moves to 110, but 450 becomes 550, past the limit of 500, so the call fails. Entries
  // shifted by then stay shifted, and 480 keeps its old position.
  EXPECT_FALSE(index.RelocatePositions(100, 0, 500));
  EXPECT_EQ(index[0].position, 110);
  EXPECT_EQ(index[1].position, 550);
  EXPECT_EQ(index[2].position, 480);
  EXPECT_TRUE(index.Remove(&index[1]));
  ASSERT_EQ(index.GetSize(), 2);
  EXPECT_EQ(index[1].time, 3);
  EXPECT_EQ(index.Cursor(), 1);
  EXPECT_TRUE(LQuillonIndex().RelocatePositions(5, 0, 0));
}

TEST(LQuillonIndex, SerialForms)
{
  LQuillonIndex index;
  index.Add(7, 1999);
  index.Add(8, -1500);
  Bytes shortForm = Written([&](MemArchive& a) { index.Write(a, LQuillonIndex::kImageUnit); });
  // A one-byte count, then a big-endian 32-bit position and time per entry. Times are divided by
  // the unit and cut toward zero: 1999 becomes 1 and -1500 becomes -1, so they read back as 1000
  // and -1000.
  EXPECT_EQ(shortForm, (Bytes { 2, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 8, 0xFF, 0xFF, 0xFF, 0xFF }));
  MemArchive in(ToString(shortForm), -1);
  LQuillonIndex read;
  read.Read(in, LQuillonIndex::kImageUnit);
  ASSERT_EQ(read.GetSize(), 2);
  EXPECT_EQ(read[0].time, 1000);
  EXPECT_EQ(read[1].time, -1000);
  EXPECT_EQ(read.Cursor(), 0);

  Bytes longForm = Written([&](MemArchive& a) { index.WriteLong(a); });
  // Each long entry takes 12 bytes, 4 more than a short one, and keeps the time exact.
  EXPECT_EQ(longForm.size(), 1u + 2 * 12);
  MemArchive inLong(ToString(longForm), -1);
  // Reading into an index that already holds entries replaces them.
  read.ReadLong(inLong);
  ASSERT_EQ(read.GetSize(), 2);
  EXPECT_EQ(read[1].time, -1500);
  EXPECT_FALSE(inLong.IsError());
}

TEST(LQuillonIndex, DamagedCountsDoNotAllocateForMissingData)
{
  // Count 2^31 - 1 followed by one entry: reading stops at the end of the data.
  for (bool longForm : { false, true }) {
    // The byte 0xFF announces a 32-bit count.
    Bytes bytes { 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, 2 };
    if (longForm)
      bytes.insert(bytes.end(), { 0, 0, 0, 0 });
    MemArchive in(ToString(bytes), -1);
    LQuillonIndex index;
    if (longForm)
      index.ReadLong(in);
    else
      index.Read(in, 1);
    EXPECT_TRUE(in.IsError());
    EXPECT_LE(index.GetSize(), 1);
  }
  // A negative count reads as empty.
  MemArchive negative(ToString(Bytes { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }), -1);
  LQuillonIndex index;
  index.Read(negative, 1000);
  EXPECT_EQ(index.GetSize(), 0);
  EXPECT_FALSE(negative.IsError());
}

TEST(Int32Arrays, CountsAndStrictness)
{
  const std::int32_t five[] = { 1, -2, 3, 4, 5 };
  Bytes bytes = Written([&](MemArchive& a) { write_int32_array(a, five, 5); });
  EXPECT_EQ(bytes.size(), 1u + 20);
  for (bool strict : { false, true }) {
    MemArchive in(ToString(bytes), -1);
    std::int32_t values[3] = {};
    // The stored count of 5 is returned although only 3 values fit; the surplus is still consumed,
    // leaving the archive at byte 21. Strict mode additionally reports the mismatch as an error.
    EXPECT_EQ(read_int32_array(in, values, 3, strict), 5);
    EXPECT_EQ(values[1], -2);
    EXPECT_EQ(in.Tell(), 21);
    EXPECT_EQ(in.IsError(), strict);
    if (strict) {
      EXPECT_STREQ(in.GetErrorText().CStr(), "Unexpected number of elements!");
    }
  }
  EXPECT_EQ(Written([&](MemArchive& a) { write_int32_array(a, five, -3); }), (Bytes { 0 }));
  // A count far beyond the data stops at the end of it.
  MemArchive huge(ToString(Bytes { 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 9 }), -1);
  std::int32_t one = 0;
  // The result is the count the data claims, not the number of values read, so callers need
  // IsError to notice the shortfall.
  EXPECT_EQ(read_int32_array(huge, &one, 1, false), 0x7FFFFFFF);
  EXPECT_EQ(one, 9);
  EXPECT_TRUE(huge.IsError());
}
