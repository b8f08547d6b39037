/*
 * Checks that a compressor described by an IcTestCompressor can be used through the ordinary ICM
 * calls while an IcTestCompressorScope is alive, and is gone afterwards. The count of compressors
 * taken before the scope is the yardstick for both halves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/video/IcmTestCompressors.h"
#include "platform/video/Vfw.h"

namespace {

std::vector<ICINFO> Enumerate()
{
  std::vector<ICINFO> list;
  ICINFO info;
  for (DWORD i = 0; i < 64 && ICInfo(0, i, &info); ++i)
    list.push_back(info);
  return list;
}

// Describes an uncompressed 64 by 48 frame in which just the bit depth varies, so a different
// answer to two such headers can come from the depth alone.
BITMAPINFOHEADER Frame(WORD bits)
{
  BITMAPINFOHEADER h {};
  h.biSize = sizeof(h);
  h.biWidth = 64;
  h.biHeight = 48;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = BI_RGB;
  return h;
}

} // namespace

TEST(IcmTestCompressors, InstalledCompressorsFollowTheBuiltInOnesAndGoAway)
{
  // Counted before anything is added, so the test does not depend on how many compressors the
  // system offers.
  const std::size_t builtIn = Enumerate().size();
  constexpr FOURCC kHandler = make_fourcc('T', 'S', '3', '2');
  {
    IcTestCompressor c;
    c.handler = kHandler;
    c.name = u"Test32";
    c.description = u"Test compressor (32 bit only)";
    c.flags = VIDCF_QUALITY | VIDCF_TEMPORAL;
    c.defaultQuality = 6100;
    c.defaultKeyFrameInterval = 12;
    c.refuses24Bit = true;
    c.encoder = "ffv1";
    // The scope lives until the inner block closes. The handle is opened and closed inside it,
    // before the compressor goes away.
    IcTestCompressorScope scope({ c });
    const auto list = Enumerate();
    ASSERT_EQ(list.size(), builtIn + 1);
    EXPECT_EQ(list.back().fccHandler, kHandler);

    HIC hic = ICOpen(ICTYPE_VIDEO, kHandler, ICMODE_QUERY);
    ASSERT_NE(hic, nullptr);
    ICINFO info;
    ASSERT_EQ(ICGetInfo(hic, &info, sizeof info), LRESULT(sizeof info));
    EXPECT_EQ(std::u16string(info.szDescription), u"Test compressor (32 bit only)");
    EXPECT_EQ(info.dwFlags, DWORD(VIDCF_QUALITY | VIDCF_TEMPORAL));
    DWORD value = 0;
    // The values read back, 6100 and 12, are the ones set in the description above, and the two
    // capability flags announce that these defaults exist.
    EXPECT_EQ(ICSendMessage(hic, ICM_GETDEFAULTQUALITY, DWORD_PTR(&value), 0), ICERR_OK);
    EXPECT_EQ(value, 6100u);
    EXPECT_EQ(ICSendMessage(hic, ICM_GETDEFAULTKEYFRAMERATE, DWORD_PTR(&value), 0), ICERR_OK);
    EXPECT_EQ(value, 12u);
    // 24-bit frames are refused, 32-bit frames taken.
    BITMAPINFOHEADER rgb24 = Frame(24), rgb32 = Frame(32);
    EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS_QUERY, DWORD_PTR(&rgb24), 0), ICERR_BADBITDEPTH);
    EXPECT_EQ(ICSendMessage(hic, ICM_COMPRESS_QUERY, DWORD_PTR(&rgb32), 0), ICERR_OK);
    EXPECT_EQ(ICClose(hic), ICERR_OK);
  }
  // Both routes are checked after the scope ends: the list is back to its old length, and opening
  // by handler fails too.
  EXPECT_EQ(Enumerate().size(), builtIn);
  EXPECT_EQ(ICOpen(ICTYPE_VIDEO, kHandler, ICMODE_QUERY), nullptr);
}
