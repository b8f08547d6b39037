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

// Every kind of character a name may carry reads back as itself, in one piece that shows as
// one '?' and holds no byte of the code page's own characters.
TEST(CodePage1252, CarriedCharactersReadBackWhole)
{
  const char32_t codes[] = {
    0x100, 0x436, 0x4FF,   // the short class: Latin Extended and Cyrillic
    0x5D0, 0x81, 0x85,     // below 0x1000: Hebrew, an unassigned byte's control, a control without a byte
    '\\', '?',              // ASCII a name cannot hold
    0x4E2D, 0xDCE9,         // a CJK ideograph, a byte 0xE9 that was not UTF-8
    0x1F600, 0x10FFFF,      // beyond 16 bits
  };
  const std::size_t lengths[] = { 7, 7, 7, 8, 8, 8, 8, 8, 10, 10, 13, 13 };
  for (std::size_t i = 0; i < std::size(codes); ++i) {
    std::string text;
    cp1252_append_carried(text, codes[i]);
    ASSERT_EQ(text.size(), lengths[i]) << i;
    const Cp1252Char ch = cp1252_read_char(text.c_str(), text.size());
    EXPECT_EQ(ch.kind, Cp1252Char::Kind::Carried) << i;
    EXPECT_EQ(ch.code, codes[i]) << i;
    EXPECT_EQ(std::size_t(ch.length), text.size()) << i;
    EXPECT_EQ(cp1252_shown(static_cast<unsigned char>(text[0])), U'?');
    for (std::size_t k = 1; k < text.size(); ++k)
      EXPECT_EQ(cp1252_shown(static_cast<unsigned char>(text[k])), 0u) << i;
    EXPECT_EQ(text.find_first_of("/\\.?*:"), std::string::npos) << i;
    EXPECT_EQ(cp1252_plain(("a" + text + "b").c_str()), "a?b") << i;
    EXPECT_EQ(cp1252_plain(text.c_str(), char(kCarriedMark)), std::string(1, char(kCarriedMark))) << i;
  }
}

// A carried character cut short, or bytes that are not the one form written, are a letter that is
// not known (the mark) and stray digits that stand for nothing, never another character.
TEST(CodePage1252, BrokenCarriedCharactersAreNotKnown)
{
  std::string zhe;
  cp1252_append_carried(zhe, 0x436);
  for (std::size_t cut = 1; cut < zhe.size(); ++cut) {
    const std::string text = zhe.substr(0, cut) + ".nzq";
    const Cp1252Char ch = cp1252_read_char(text.c_str(), text.size());
    EXPECT_EQ(ch.kind, Cp1252Char::Kind::Unknown) << cut;
    EXPECT_EQ(ch.length, 1) << cut;
    EXPECT_EQ(cp1252_plain(text.c_str()), "?.nzq") << cut;
    EXPECT_TRUE(cp1252_is_carried_start(zhe.c_str(), cut)) << cut; // what more typed digits complete
  }
  EXPECT_FALSE(cp1252_is_carried_start(zhe.c_str(), zhe.size()));
  EXPECT_FALSE(cp1252_is_carried_start((zhe + ".").c_str(), zhe.size() + 1));
  // U+0436 written in class 1 rather than the short class: not the form the encoder writes.
  const char notCanonical[] = "\x81\x8F\x8F\x8D\x9D\x8F\x8F\x90";
  EXPECT_EQ(cp1252_read_char(notCanonical, 8).kind, Cp1252Char::Kind::Unknown);
  const char digit[] = "\x9D";
  EXPECT_EQ(cp1252_read_char(digit, 1).kind, Cp1252Char::Kind::Digit);
  EXPECT_EQ(cp1252_read_char("?", 1).kind, Cp1252Char::Kind::Plain);
}

// A carried form can come from a file (a show's embedded name), not from the program: only a
// character without a byte of its own reads as carried, so no carried form turns into a
// separator or into a second spelling of a letter the code page has.
TEST(CodePage1252, CarriedFormsOfTheCodePagesOwnCharactersAreNotKnown)
{
  // The form the encoder would write for code in class cls, were code carried.
  auto form = [](int cls, int digits, char32_t value) {
    const unsigned char digitBytes[4] = { 0x8D, 0x8F, 0x90, 0x9D };
    std::string text { char(kCarriedMark), char(digitBytes[cls]) };
    for (int i = digits - 1; i >= 0; --i)
      text.push_back(char(digitBytes[(value >> (2 * i)) & 3]));
    return text;
  };
  const std::string forms[] = {
    form(1, 6, '/'), form(1, 6, 'A'), form(1, 6, 0xE9), form(2, 8, 0x20AC), form(0, 5, 0x160 - 0x100), // '/', 'A', 'é', '€', 'Š'
  };
  for (const std::string& text : forms) {
    EXPECT_EQ(cp1252_read_char(text.c_str(), text.size()).kind, Cp1252Char::Kind::Unknown) << text;
    EXPECT_EQ(cp1252_plain(text.c_str()), "?") << text;
  }
  // The encoder writes no such form either.
  std::string written;
  for (char32_t code : { char32_t('/'), char32_t('A'), char32_t(0xE9), char32_t(0x20AC) })
    cp1252_append_carried(written, code);
  EXPECT_EQ(written, "????");
}
