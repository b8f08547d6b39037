#include "platform/base/CodePage1252.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/LastError.h"

TEST(CodePage1252, EveryByteRoundTrips)
{
  for (int b = 0; b < 256; ++b) {
    char16_t u = cp1252_to_unicode(static_cast<unsigned char>(b));
    EXPECT_EQ(unicode_to_cp1252(u), b) << b;
  }
  EXPECT_EQ(cp1252_to_unicode(0x80), u'\u20AC');
  EXPECT_EQ(cp1252_to_unicode(0x9F), u'\u0178');
  EXPECT_EQ(cp1252_to_unicode(0x81), u'\u0081');
  EXPECT_EQ(cp1252_to_unicode(0xE9), u'\u00E9');
  EXPECT_EQ(unicode_to_cp1252(u'\u4E2D'), -1);
  EXPECT_EQ(unicode_to_cp1252(u'\u0100'), -1);
}

TEST(CodePage1252, WideToBytesAsksSizeThenConverts)
{
  const char16_t text[] = { u'A', 0x20AC, 0x4E2D, 0xD83D, 0xDE00, u'z', 0 };
  int needed = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(needed, 6); // A, euro, one '?' each for the ideograph and the surrogate pair, z, terminator
  char out[8];
  BOOL usedDefault = FALSE;
  EXPECT_EQ(WideCharToMultiByte(kCodePage1252, 0, text, -1, out, needed, "#", &usedDefault), 6);
  EXPECT_EQ(std::string(out), std::string("A\x80##z"));
  EXPECT_TRUE(usedDefault);

  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 2, out, sizeof out, nullptr, &usedDefault), 2);
  EXPECT_FALSE(usedDefault);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(WideCharToMultiByte(65001, 0, text, -1, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, nullptr, -1, out, 8, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, 0, out, 8, nullptr, nullptr), 0);
  SetLastError(ERROR_SUCCESS);
}

TEST(CodePage1252, BytesToWide)
{
  const char text[] = "a\x80\x93\xFF";
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), 5);
  char16_t out[5];
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, out, 5), 5);
  const char16_t want[] = { u'a', 0x20AC, 0x201C, 0x00FF, 0 };
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(out[i], want[i]);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, out, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  SetLastError(ERROR_SUCCESS);
}
