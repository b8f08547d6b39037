/*
 * Pins down the byte layout LAviCompressOptions uses in an archive and how it reads that layout
 * back. Options are written into a string archive and compared as raw bytes, then read into fresh
 * objects, both whole and from forms that are damaged or carry another version. Counts of global
 * memory blocks around the round trip show that each parameter block is released with the options
 * that own it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "media/video/LAviCompressOptions.h"
#include "system/archive/LArchiveXString.h"

namespace {

XAString<char> Stored(const LAviCompressOptions& options)
{
  LArchiveXString<XAString<char>> archive(256);
  options.Write(archive);
  return archive.GetString();
}

// The length is passed because the form starts with zero version bytes, where a plain C string
// would end at once.
std::string Bytes(const XAString<char>& s) { return std::string(s.CStr(), std::size_t(s.Length())); }

} // namespace

TEST(LAviCompressOptions, DefaultArchiveFormIsExact)
{
  LAviCompressOptions options;
  std::string expected;
  expected += std::string("\x00\x00", 2); // version 0 / 0
  expected += char(44);
  expected += std::string(44, '\0');
  expected += std::string("\x00\x00\x00", 3); // no parameter block, two reserved counts
  EXPECT_EQ(Bytes(Stored(options)), expected);
}

TEST(LAviCompressOptions, ArchiveRoundTripsToTheByteWithItsParameterBlock)
{
  // Taken outside the inner scope, so the comparison at the end runs after every options object
  // there is destroyed.
  const std::size_t blocksBefore = global_memory_block_count();
  {
    LAviCompressOptions options;
    options.SetHandler(streamtypeVIDEO, make_fourcc('M', 'J', 'P', 'G'));
    options.SetKeyFrameEvery(true, 12);
    options.SetDataRate(true, 64000);
    options.SetQuality(7600);
    HIC hic = ICOpen(ICTYPE_VIDEO, make_fourcc('M', 'J', 'P', 'G'), ICMODE_QUERY);
    ASSERT_NE(hic, nullptr);
    ASSERT_TRUE(options.GetCodecState(hic));
    ICClose(hic);
    ASSERT_EQ(options.cbParms, 24u);

    XAString<char> first = Stored(options);
    std::uint8_t record[44];
    // The record starts at offset 3 of the form: two version bytes, then the count 44 in a single
    // byte.
    options.ToRecordBytes(record);
    // Words little-endian in record order: handler, then key frames, quality, data rate, flags.
    EXPECT_EQ(std::memcmp(first.CStr() + 3, record, 44), 0);
    EXPECT_EQ(record[4], 'M');
    EXPECT_EQ(record[8], 12);
    EXPECT_EQ(record[20], AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);

    LArchiveXString<XAString<char>> in(first, -1);
    LAviCompressOptions back;
    back.Read(in);
    EXPECT_FALSE(in.IsError());
    EXPECT_EQ(back.fccHandler, options.fccHandler);
    EXPECT_EQ(back.dwQuality, 7600u);
    ASSERT_NE(back.lpParms, nullptr);
    EXPECT_NE(back.lpParms, options.lpParms);
    EXPECT_EQ(std::memcmp(back.lpParms, options.lpParms, 24), 0);
    // Writing the copy again also covers the fields not compared one by one, such as the key frame
    // interval and the data rate.
    EXPECT_EQ(Bytes(Stored(back)), Bytes(first));

    // A deep copy owns its own block.
    LAviCompressOptions copy(back);
    EXPECT_NE(copy.lpParms, back.lpParms);
    // Cleared before the copy is written, so a block shared between the two would show up here.
    back.Clear();
    EXPECT_EQ(Bytes(Stored(copy)), Bytes(first));
  }
  EXPECT_EQ(global_memory_block_count(), blocksBefore);
}

TEST(LAviCompressOptions, UnreadableFormsLeaveTheOptionsCleared)
{
  // A record size other than 44: the whole form is consumed and the options stay cleared.
  LArchiveXString<XAString<char>> out(256);
  out.WriteVersion(0, 0);
  out.WriteCount(40);
  std::uint8_t junk[40];
  std::memset(junk, 0x5A, sizeof junk);
  out.WriteRaw(junk, 40);
  out.WriteBlob("abc", 3);
  out.WriteCount(0);
  out.WriteCount(0);
  // A marker behind the form: it reads back intact only if Read stops exactly at the form's end.
  out.WriteInt32(0x11223344);
  XAString<char> form = out.GetString();
  {
    LArchiveXString<XAString<char>> in(form, -1);
    LAviCompressOptions options;
    // Set beforehand, so the zeros below prove that Read clears old values.
    options.SetHandler(streamtypeVIDEO, 1);
    options.Read(in);
    EXPECT_EQ(options.fccHandler, 0u);
    EXPECT_EQ(options.dwFlags, 0u);
    EXPECT_EQ(in.ReadInt32(), 0x11223344);
    EXPECT_FALSE(in.IsError());
  }
  // A form cut short inside its parameter block, and a newer version: cleared, with the
  // archive's error telling why.
  LAviCompressOptions full;
  full.SetHandler(streamtypeVIDEO, make_fourcc('F', 'M', 'P', '4'));
  HIC hic = ICOpen(ICTYPE_VIDEO, full.fccHandler, ICMODE_QUERY);
  ASSERT_TRUE(full.GetCodecState(hic));
  ICClose(hic);
  XAString<char> whole = Stored(full);
  // The two reserved counts, zero and one byte each, take 2 of the 10 bytes cut; the other 8 come
  // off the parameter block.
  XAString<char> cut = whole.Sub(0, whole.Length() - 10);
  LArchiveXString<XAString<char>> shortIn(cut, -1);
  LAviCompressOptions truncated;
  truncated.Read(shortIn);
  EXPECT_TRUE(shortIn.IsError());
  EXPECT_EQ(truncated.fccHandler, 0u);
  EXPECT_EQ(truncated.lpParms, nullptr);

  LArchiveXString<XAString<char>> newer(256);
  newer.WriteVersion(1, 1);
  XAString<char> newerForm = newer.GetString();
  LArchiveXString<XAString<char>> newerIn(newerForm, -1);
  LAviCompressOptions fromNewer;
  fromNewer.Read(newerIn);
  EXPECT_TRUE(newerIn.IsError());
  EXPECT_EQ(fromNewer.dwFlags, 0u);
}
