/*
 * Checks the installed compressors from the caller's side, through ICInfo, ICOpen, ICSendMessage
 * and ICClose. The tests cover what enumeration reports, how the state record is read, written and
 * refused, and how configuring answers with and without a responder. Each handle is opened for
 * query and closed again, so no frame is compressed here. The configure responder is shared by the
 * whole program: the test that installs one also takes it out, and the last test counts on there
 * being none.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/video/LVideoCodecState.h"
#include "platform/video/Vfw.h"

namespace {

// Type 0 asks for compressors of every type, and the index rises until ICInfo fails. The limit of
// 64 ends the loop even if ICInfo were to go on succeeding.
std::vector<ICINFO> Enumerate()
{
  std::vector<ICINFO> list;
  ICINFO info;
  for (DWORD i = 0; i < 64 && ICInfo(0, i, &info); ++i)
    list.push_back(info);
  return list;
}

} // namespace

TEST(Icm, EnumeratesOpensAndDescribesTheInstalledCompressors)
{
  auto list = Enumerate();
  ASSERT_GE(list.size(), 3u);
  for (const ICINFO& entry : list) {
    HIC hic = ICOpen(entry.fccType, entry.fccHandler, ICMODE_QUERY);
    ASSERT_NE(hic, nullptr);
    ICINFO info;
    // 568 is the size of the Win32 structure: six DWORDs make 24 bytes, and the three texts of 16,
    // 128 and 128 UTF-16 units make 544.
    EXPECT_EQ(ICGetInfo(hic, &info, sizeof info), LRESULT(568));
    EXPECT_EQ(info.fccHandler, entry.fccHandler);
    EXPECT_EQ(info.fccType, ICTYPE_VIDEO);
    EXPECT_NE(info.szDescription[0], 0);
    // Capabilities and the defaults the options dialog asks for agree.
    DWORD value = 0;
    // Comparing two truth values tests both directions: a compressor with the flag must give a
    // default, and one without it must refuse. The key frame check below works the same way.
    EXPECT_EQ(ICSendMessage(hic, ICM_GETDEFAULTQUALITY, DWORD_PTR(&value), sizeof value) == ICERR_OK,
              (info.dwFlags & VIDCF_QUALITY) != 0);
    EXPECT_EQ(ICSendMessage(hic, ICM_GETDEFAULTKEYFRAMERATE, DWORD_PTR(&value), 0) == ICERR_OK,
              (info.dwFlags & VIDCF_TEMPORAL) != 0);
    EXPECT_EQ(ICSendMessage(hic, ICM_ABOUT, DWORD_PTR(kIcQueryWindow), ICMF_ABOUT_QUERY), ICERR_OK);
    EXPECT_EQ(ICClose(hic), ICERR_OK);
    // A closed handle is refused.
    EXPECT_EQ(ICGetInfo(hic, &info, sizeof info), 0);
    EXPECT_EQ(ICSendMessage(hic, ICM_GETSTATE, 0, 0), ICERR_BADHANDLE);
    EXPECT_EQ(ICClose(hic), ICERR_BADHANDLE);
  }
  // Handlers are found in either case; unknown ones and decompression are not offered.
  HIC lower = ICOpen(make_fourcc('v', 'i', 'd', 'c'), make_fourcc('m', 'j', 'p', 'g'), ICMODE_QUERY);
  EXPECT_NE(lower, nullptr);
  ICClose(lower);
  EXPECT_EQ(ICOpen(ICTYPE_VIDEO, make_fourcc('X', 'X', 'X', 'X'), ICMODE_QUERY), nullptr);
  EXPECT_EQ(ICOpen(ICTYPE_VIDEO, make_fourcc('M', 'J', 'P', 'G'), ICMODE_DECOMPRESS), nullptr);
  ICINFO info;
  // The list's length is the first index past the end, so success here would mean that Enumerate
  // had stopped too early.
  EXPECT_FALSE(ICInfo(0, DWORD(list.size()), &info));
}

TEST(Icm, StateRecordRoundTripsAndRefusesForeignRecords)
{
  HIC hic = ICOpen(ICTYPE_VIDEO, make_fourcc('F', 'M', 'P', '4'), ICMODE_QUERY);
  ASSERT_NE(hic, nullptr);
  // Without a buffer ICM_GETSTATE answers with the size it needs; with one it fills the buffer and
  // returns the same size.
  const LRESULT size = ICSendMessage(hic, ICM_GETSTATE, 0, 0);
  ASSERT_EQ(size, LVideoCodecState::kRecordBytes);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(size));
  ASSERT_EQ(ICSendMessage(hic, ICM_GETSTATE, DWORD_PTR(record.data()), DWORD_PTR(size)), size);

  // The record is edited through LVideoCodecState, so the test does not depend on where each field
  // lies. Serialize writes back over record, which from here on is the expected state.
  LVideoCodecState state;
  ASSERT_TRUE(state.Parse(record.data(), size, make_fourcc('F', 'M', 'P', '4')));
  state.quality = 1234;
  state.keyFrameInterval = 7;
  state.bitRate = 800000;
  state.speed = LVideoCodecState::Speed::Slow;
  state.Serialize(record.data());
  EXPECT_EQ(ICSendMessage(hic, ICM_SETSTATE, DWORD_PTR(record.data()), DWORD_PTR(size)), size);
  std::vector<std::uint8_t> back(static_cast<std::size_t>(size));
  ICSendMessage(hic, ICM_GETSTATE, DWORD_PTR(back.data()), DWORD_PTR(size));
  EXPECT_EQ(back, record);
  DWORD quality = 0;
  ASSERT_EQ(ICSendMessage(hic, ICM_GETQUALITY, DWORD_PTR(&quality), 0), ICERR_OK);
  EXPECT_EQ(quality, 1234u);

  // Wrong size, another compressor's record and a bad version leave the state as it was.
  struct Bad {
    const char* what;
    int size;
    int patchOffset;
    std::uint8_t patchValue;
  } cases[] = { { "short", 20, -1, 0 }, { "other handler", 24, 0, 'X' }, { "version", 24, 4, 9 } };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bad = record;
    // The buffer is made longer than any size passed below, so the claimed size stays within real
    // memory.
    bad.resize(32);
    if (c.patchOffset >= 0)
      bad[std::size_t(c.patchOffset)] = c.patchValue;
    // A refusal returns 0, where an accepted record returns its size. Reading the state back then
    // shows that nothing was partly applied.
    EXPECT_EQ(ICSendMessage(hic, ICM_SETSTATE, DWORD_PTR(bad.data()), DWORD_PTR(c.size)), 0);
    ICSendMessage(hic, ICM_GETSTATE, DWORD_PTR(back.data()), DWORD_PTR(size));
    EXPECT_EQ(back, record);
  }
  // Out-of-range values are clamped.
  LVideoCodecState wild;
  // The handler has to match this compressor, or the record would be refused as foreign before
  // clamping could be seen.
  wild.handler = make_fourcc('F', 'M', 'P', '4');
  wild.quality = 99999;
  wild.keyFrameInterval = 0;
  wild.Serialize(record.data());
  // Clamping counts as acceptance, so the full size comes back: quality 99999 is stored as 10000
  // and a key frame interval of 0 as 1.
  ASSERT_EQ(ICSendMessage(hic, ICM_SETSTATE, DWORD_PTR(record.data()), DWORD_PTR(size)), size);
  ICSendMessage(hic, ICM_GETSTATE, DWORD_PTR(back.data()), DWORD_PTR(size));
  LVideoCodecState clamped;
  ASSERT_TRUE(clamped.Parse(back.data(), size, wild.handler));
  EXPECT_EQ(clamped.quality, 10000u);
  EXPECT_EQ(clamped.keyFrameInterval, 1u);
  ICClose(hic);
}

TEST(Icm, ConfigureQueryAndResponder)
{
  HIC hic = ICOpen(ICTYPE_VIDEO, make_fourcc('M', 'J', 'P', 'G'), ICMODE_QUERY);
  ASSERT_NE(hic, nullptr);
  // With the query flag the call just tells whether there is anything to configure; it opens no
  // dialog.
  EXPECT_EQ(ICSendMessage(hic, ICM_CONFIGURE, DWORD_PTR(kIcQueryWindow), ICMF_CONFIGURE_QUERY), ICERR_OK);
  int calls = 0;
  // The responder stands in for the dialog. It gets the state record and edits it in place, and
  // its result becomes the answer: true gives ICERR_OK, false gives ICERR_ABORT.
  ic_set_configure_responder([&](FOURCC handler, std::uint8_t* state, int size) {
    ++calls;
    EXPECT_EQ(handler, make_fourcc('M', 'J', 'P', 'G'));
    LVideoCodecState s;
    EXPECT_TRUE(s.Parse(state, size, handler));
    s.quality = 4321;
    s.Serialize(state);
    return calls == 1; // OK the first time, Cancel the second
  });
  EXPECT_EQ(ICSendMessage(hic, ICM_CONFIGURE, 0, 0), ICERR_OK);
  EXPECT_EQ(ICSendMessage(hic, ICM_CONFIGURE, 0, 0), ICERR_ABORT);
  // The lambda refers to the local variable calls, so it must be removed before the test returns.
  // A responder left behind would also answer in the next test.
  ic_set_configure_responder(nullptr);
  DWORD quality = 0;
  ICSendMessage(hic, ICM_GETQUALITY, DWORD_PTR(&quality), 0);
  EXPECT_EQ(quality, 4321u);
  EXPECT_EQ(calls, 2);
  ICClose(hic);

  // FFV1 is lossless and has nothing to configure.
  HIC lossless = ICOpen(ICTYPE_VIDEO, make_fourcc('F', 'F', 'V', '1'), ICMODE_QUERY);
  ASSERT_NE(lossless, nullptr);
  EXPECT_EQ(ICSendMessage(lossless, ICM_CONFIGURE, DWORD_PTR(kIcQueryWindow), ICMF_CONFIGURE_QUERY), ICERR_UNSUPPORTED);
  ICClose(lossless);
}

TEST(Icm, WithoutTheWindowsTheCallsThatAskTheUserAnswerCancel)
{
  // This program has no window layer, so nothing installed the video windows.
  HIC hic = ICOpen(ICTYPE_VIDEO, make_fourcc('M', 'J', 'P', 'G'), ICMODE_QUERY);
  ASSERT_NE(hic, nullptr);
  DWORD quality = 0;
  ICSendMessage(hic, ICM_GETQUALITY, DWORD_PTR(&quality), 0);
  // With no responder and no window, configuring answers as if cancelled, and the quality read
  // before and after must agree. The about call has no choice to report and still succeeds.
  EXPECT_EQ(ICSendMessage(hic, ICM_CONFIGURE, 0, 0), ICERR_ABORT);
  EXPECT_EQ(ICSendMessage(hic, ICM_ABOUT, 0, 0), ICERR_OK);
  DWORD after = 0;
  ICSendMessage(hic, ICM_GETQUALITY, DWORD_PTR(&after), 0);
  EXPECT_EQ(after, quality);
  ICClose(hic);

  // The options start at zero, so the checks at the end would show a handler or flags written in
  // spite of the cancel.
  AVICOMPRESSOPTIONS options {};
  AVICOMPRESSOPTIONS* list[1] = { &options };
  PAVISTREAM streams[1] = { nullptr };
  EXPECT_EQ(AVISaveOptions(nullptr, ICMF_CHOOSE_KEYFRAME, 1, streams, list), FALSE);
  EXPECT_EQ(options.fccHandler, 0u);
  EXPECT_EQ(options.dwFlags, 0u);
}
