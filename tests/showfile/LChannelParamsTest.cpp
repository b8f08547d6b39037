/*
 * Checks the byte layout of channel parameter records, what reading does with odd ones, and the
 * bounds of the table that holds them. Records are compared with byte lists built by Float and
 * Cat, or read back to check single fields. A record opens with the beam set count and a version
 * pair, and the sets come last, so a test can change the count or append a set by editing bytes.
 */
#include "showfile/LChannelParams.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ShowfileTestUtil.h"
#include "showfile/LChannelParamsTable.h"
#include "system/defines/amem/AMem.h"

using namespace showtest;

namespace {

// Gives the bytes of a float with the highest first, as the records store it: 1.0f becomes 3F 80
// 00 00.
Bytes Float(float f)
{
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return { std::uint8_t(u >> 24), std::uint8_t(u >> 16), std::uint8_t(u >> 8), std::uint8_t(u) };
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
  Bytes all;
  for (const Bytes& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Reads into LChannelParams(true), whose first set starts enabled, so a disabled first set in the
// result must come from the record.
LChannelParams ReadBack(const Bytes& bytes, MemArchive* keep = nullptr)
{
  MemArchive local(ToString(bytes), -1);
  MemArchive& archive = keep ? *keep : local;
  if (keep)
    keep->OpenRead(ToString(bytes), -1);
  LChannelParams params(true);
  params.Read(archive);
  return params;
}

} // namespace

TEST(LChannelParams, CompactDefaultRecord)
{
  LChannelParams params(true);
  Bytes bytes = Written([&](MemArchive& a) { params.Write(a, true); });
  const Bytes window = Cat({ Float(-1), Float(1), Float(-1), Float(1) });
  // One set, version pair 0 0, window flag 1, the four window floats, then the set: enabled, and a
  // 0 because default settings need no body.
  EXPECT_EQ(bytes, Cat({ { 1, 0, 0, 1 }, window, { 1, 0 } }));
  LChannelParams back = ReadBack(bytes);
  EXPECT_TRUE(back.beamSets[0].enabled);
  EXPECT_FALSE(back.beamSets[1].enabled);
  EXPECT_EQ(back.frameRate, 30);
  EXPECT_EQ(back.UsedBeamSets(), 1);
}

TEST(LChannelParams, VersionFollowsContent)
{
  LChannelParams params(false);
  params.useWindow = false;
  Bytes bytes = Written([&](MemArchive& a) { params.Write(a, true); });
  // The version pair depends on what has to be stored: 0 for defaults, 2 here with useWindow off,
  // and 1 below for a frame rate of 60 with the window on.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), (Bytes { 0, 2, 2, 0, 30 }));

  params.useWindow = true;
  params.frameRate = 60;
  params.windowX0 = -0.5f;
  params.beamSets[1].enabled = true;
  params.beamSets[1].beamTabTable = 2;
  params.beamSets[1].fogIntensity = 0.25f;
  bytes = Written([&](MemArchive& a) { params.Write(a, true); });
  // The count is 2 although only the second set is enabled: sets are stored by position, so the
  // disabled first one must be written too.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes { 2, 1, 1, 60 }));
  LChannelParams back = ReadBack(bytes);
  EXPECT_EQ(back.frameRate, 60);
  EXPECT_EQ(back.windowX0, -0.5f);
  EXPECT_TRUE(back.beamSets[1].enabled);
  EXPECT_TRUE(back.beamSets[1].Equals(params.beamSets[1]));
  EXPECT_FALSE(back.beamSets[0].enabled);

  // Non-compact: two sets, no window; a disabled default set has no body either way.
  bytes = Written([&](MemArchive& a) { LChannelParams(false).Write(a, false); });
  EXPECT_EQ(bytes, (Bytes { 2, 0, 0, 0, 0, 0, 0, 0 }));
}

TEST(LBeamParamSet, DisabledSetsAndEquality)
{
  LBeamParamSet changed(false);
  changed.graphicsIntensity = 0.1f;
  // The compact form drops the settings of a disabled set, even changed ones; the full form below
  // keeps them.
  EXPECT_EQ(Written([&](MemArchive& a) { changed.Write(a, true); }), (Bytes { 0, 0 }));
  const Bytes full = Written([&](MemArchive& a) { changed.Write(a, false); });
  EXPECT_EQ(full.size(), 2u + 2 + 1 + 5 * 4 + 1 + 4 * 4 + 1 + 4 + 4 + 1 + 4 + 1);
  MemArchive in(ToString(full), -1);
  LBeamParamSet back;
  back.Read(in);
  EXPECT_TRUE(back.Equals(changed));
  EXPECT_FALSE(back.enabled);
  // Equals compares the settings and leaves out the enabled flag, which is why the tests check
  // that flag separately.
  EXPECT_TRUE(LBeamParamSet(true).Equals(LBeamParamSet(false)));
  EXPECT_FALSE(changed.Equals(LBeamParamSet(false)));
}

TEST(LChannelParams, ReadingClampsAndSkips)
{
  // Count 3: the third set is read and dropped.
  LChannelParams params(true);
  params.beamSets[1].enabled = true;
  Bytes two = Written([&](MemArchive& a) { params.Write(a, true); });
  Bytes three = two;
  // The first byte is the set count. Raising it to 3 makes the set appended below part of the
  // record, and the trailing 0x77 shows that reading stopped right after it.
  three[0] = 3;
  LBeamParamSet odd(true);
  odd.beamDetectRepeat = 9;
  Bytes extra = Written([&](MemArchive& a) { odd.Write(a, true); });
  three.insert(three.end(), extra.begin(), extra.end());
  three.push_back(0x77);
  MemArchive archive(ToString(three), -1);
  LChannelParams back(true);
  back.Read(archive);
  EXPECT_EQ(back.beamSets[1].beamDetectRepeat, 5);
  EXPECT_EQ(archive.ReadUInt8(), 0x77);

  // Stored frame rates are limited to 5 to 100 on reading: 200 becomes 100 and 1 becomes 5.
  struct Case {
    int stored, expected;
  } cases[] = { { 200, 100 }, { 1, 5 }, { 50, 50 } };
  for (const Case& c : cases) {
    const Bytes record { 0, 1, 1, std::uint8_t(c.stored), 0 };
    EXPECT_EQ(ReadBack(record).frameRate, c.expected) << c.stored;
  }

  MemArchive newer(ToString(Bytes { 0, 3, 3 }), -1);
  back.Read(newer);
  EXPECT_STREQ(newer.GetErrorText().CStr(), "Cannot handle incompatible (newer) format!");

  // A huge set count on truncated data ends at the archive's error.
  MemArchive truncated(ToString(Bytes { 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1, 1 }), -1);
  back.Read(truncated);
  EXPECT_TRUE(truncated.IsError());
}

TEST(LChannelParamsTable, SharedTableAndBounds)
{
  AMem<LChannelParamsTable> table;
  ASSERT_NE(table.Alloc(1), nullptr);
  // Nothing has called SetDefaults yet, so the defaults must be in place after Alloc. Row 3,
  // column 15 is the last valid entry.
  EXPECT_EQ(table->Get(3, 15).frameRate, 30);
  EXPECT_TRUE(table->Get(3, 15).beamSets[0].enabled);
  LChannelParams fast;
  fast.frameRate = 90;
  EXPECT_FALSE(table->Set(4, 0, fast));
  EXPECT_FALSE(table->Set(0, 16, fast));
  EXPECT_FALSE(table->Set(-1, 0, fast));
  EXPECT_TRUE(table->Set(3, 15, fast));
  EXPECT_EQ(table->Get(3, 15).frameRate, 90);
  // Unlike Set, Get has no failure result: an index outside the table still gives usable
  // parameters.
  EXPECT_EQ(table->Get(9, 0).frameRate, table->Get(0, 0).frameRate);
  table->SetDefaults();
  EXPECT_EQ(table->Get(3, 15).frameRate, 30);
}
