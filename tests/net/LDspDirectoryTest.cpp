/*
 * Checks how the directory of DSPs heard on the network merges, expires and drops entries. Each
 * test feeds AddOrUpdate and judges the result through GetSnapshot, whose list has to be fetched
 * again after a change. Name and address together form the key, and order of arrival is kept.
 */
#include "net/LDspDirectory.h"

#include <gtest/gtest.h>

#include "tests/platform/base/ThreadTestSupport.h"

namespace {

constexpr std::uint32_t kA = 0xC0A8000A; // 192.168.0.10
constexpr std::uint32_t kB = 0xC0A8000B;

TEST(LDspDirectory, EntriesAreFoundByNameIgnoringCaseAndAddress)
{
  LDspDirectory directory;
  directory.AddOrUpdate("DSP1", kA, 5);
  directory.AddOrUpdate("dsp1", kA, 6);
  HArray<LDspEntry> list = directory.GetSnapshot();
  ASSERT_EQ(list.GetSize(), 1);
  EXPECT_STREQ(list[0].name.CStr(), "DSP1");
  EXPECT_EQ(list[0].info, 6);

  directory.AddOrUpdate("DSP1", kB, 5); // another address: another entry
  directory.AddOrUpdate("DSP2", kA, 5); // another name: another entry
  list = directory.GetSnapshot();
  ASSERT_EQ(list.GetSize(), 3);
  EXPECT_EQ(list[1].address, kB);
  EXPECT_STREQ(list[2].name.CStr(), "DSP2");

  directory.Remove(0x01020304); // unknown: no change
  EXPECT_EQ(directory.GetSnapshot().GetSize(), 3);
  directory.Remove(kA); // the first entry with that address
  list = directory.GetSnapshot();
  ASSERT_EQ(list.GetSize(), 2);
  EXPECT_EQ(list[0].address, kB);
  EXPECT_EQ(list[1].address, kA);
}

TEST(LDspDirectory, EntriesExpireAfter30000Ticks)
{
  VirtualClockScope clock;
  LDspDirectory directory;
  directory.AddOrUpdate("old", kA, 1);
  clock.StepMs(10);
  directory.AddOrUpdate("young", kB, 1);
  // One tick is 10 ms: "old" is now 300000 ms, or 30000 ticks, old and gone, while "young" at
  // 29999 ticks is still listed.
  clock.StepMs(299990); // "old" was heard 30000 ticks ago
  HArray<LDspEntry> list = directory.GetSnapshot();
  ASSERT_EQ(list.GetSize(), 1);
  EXPECT_STREQ(list[0].name.CStr(), "young");
  // Hearing a DSP again keeps it.
  directory.AddOrUpdate("YOUNG", kB, 2);
  // 20000 ticks after the renewal but 49999 after the first hearing, so the entry survives only
  // because the update restarted its age.
  clock.StepMs(200000);
  EXPECT_EQ(directory.GetSnapshot().GetSize(), 1);
}

TEST(LDspDirectory, ClosedDirectoryIgnoresUpdates)
{
  std::atomic<bool> closed { false };
  {
    LDspDirectory directory(&closed);
    directory.AddOrUpdate("DSP1", kA, 1);
    directory.Close();
    EXPECT_TRUE(closed.load());
    directory.AddOrUpdate("DSP2", kB, 1);
    // Close also empties the list: DSP1, added before it, is gone too.
    EXPECT_EQ(directory.GetSnapshot().GetSize(), 0);
    directory.Close();
  }
  EXPECT_TRUE(closed.load()); // the flag outlives the directory
}

} // namespace
