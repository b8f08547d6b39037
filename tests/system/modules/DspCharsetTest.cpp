/*
 * Checks the conversions between DSP bytes, Windows bytes and 16-bit text. The code table comes
 * first, since the expected bytes of the later tests follow from it, then the byte conversions,
 * the wide conversions with their modes, and the escape encoding. Stretches opened by 01 01 and
 * closed by 01 02 pass the byte conversions unchanged, and this is also what protects escaped wide
 * text.
 */
#include "system/modules/DspCharset.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "system/defines/XAString.h"

namespace {

using S = XAString<char>;
using W = XAString<char16_t>;

std::string Bytes(const S& s) { return std::string(s.CStr(), std::size_t(s.Length())); }
// Takes a list, so that a case can hold 0x00 and bytes above 0x7F without string escapes.
std::string Bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

// A string of exactly these bytes, NULs included.
S Make(const std::string& bytes)
{
  S s;
  if (char* buffer = s.AllocBuffer(int(bytes.size())))
    std::memcpy(buffer, bytes.data(), bytes.size());
  return s;
}

} // namespace

TEST(DspCharset, CodeTableFixedEntries)
{
  struct Case {
    int dsp;
    int windows;
  };
  // A Windows value of 0 means that the DSP code has no counterpart.
  const Case cases[] = {
    { 0x41, 0x41 }, { 0x81, 0xFC }, { 0x9C, 0xA3 }, { 0xE1, 0xDF }, { 0xC4, 0 },    { 0x9E, 0 },    { 0xFF, 0 },
    { 0xF0, 0 },    { 176, 0x91 },  { 177, 0x92 },  { 242, 0x84 },  { 250, 0x85 },  { 251, 0x81 },  { 252, 0x82 },
    { 253, 0x83 },  { 254, 0x80 },  { 0x8E, 0xC4 }, { 0xD5, 0 },    { 0x9F, 0 },    { 0xB8, 0xA9 },
  };
  for (const Case& c : cases)
    EXPECT_EQ(dsp_code_table[c.dsp], c.windows) << "DSP " << c.dsp;

  // Every DSP code with a Windows character goes there and back.
  int mapped = 0;
  // Starts at 1 because 0 ends a string. The round trip also shows that no two DSP codes share a
  // Windows character: one of them would come back as the other.
  for (int c = 1; c < 256; ++c) {
    if (dsp_code_table[c] == 0)
      continue;
    ++mapped;
    char windows[2] = { char(dsp_code_table[c]), 0 };
    char dsp[2];
    ansi_to_dsp_str(windows, dsp);
    // Where char is signed, 0x81 would compare as -127 without the cast.
    EXPECT_EQ((unsigned char)dsp[0], c);
  }
  // Keeps the loop from passing on a table that is mostly zeros.
  EXPECT_GT(mapped, 200);
}

TEST(DspCharset, UnicodeCodes)
{
  struct Case {
    char16_t unit;
    int dsp;
  };
  // The low quote has a DSP code as 0x0084, its Windows byte value widened, but none as 0x201E,
  // its Unicode value.
  const Case cases[] = {
    { 0x20AC, 254 }, { 0x2019, 177 }, { 0x2018, 176 }, { 0x201E, 0 }, { 0x00FC, 0x81 }, { 0x0041, 0x41 }, { 0x00D7, 0 }, { 0x0084, 242 }, { 0x4E2D, 0 },
  };
  dsp_charset_init();
  for (const Case& c : cases)
    EXPECT_EQ(dsp_char_from_unicode(c.unit), c.dsp) << std::hex << int(c.unit);
}

TEST(DspCharset, ByteConversionsWithRawStretches)
{
  struct Case {
    std::string windows;
    std::string dsp;
  };
  const Case cases[] = {
    { Bytes({ 0x4D, 0xFC, 0x6C, 0x6C, 0x65, 0x72 }), Bytes({ 0x4D, 0x81, 0x6C, 0x6C, 0x65, 0x72 }) },
    // Only the last ä is converted: the marker pairs and the raw byte stay.
    { Bytes({ 0x61, 0x01, 0x01, 0xE4, 0x01, 0x02, 0xE4 }), Bytes({ 0x61, 0x01, 0x01, 0xE4, 0x01, 0x02, 0x84 }) },
    // A lone 0x01 outside a stretch is an ordinary byte; inside, it is copied.
    { Bytes({ 0x01, 0x41, 0x01, 0x01, 0xFC, 0x01, 0xFC, 0x01, 0x02, 0xFC }), Bytes({ 0x01, 0x41, 0x01, 0x01, 0xFC, 0x01, 0xFC, 0x01, 0x02, 0x81 }) },
    // An unclosed stretch runs to the end.
    { Bytes({ 0xFC, 0x01, 0x01, 0xFC, 0xFC }), Bytes({ 0x81, 0x01, 0x01, 0xFC, 0xFC }) },
    { "", "" },
  };
  // Each case is read both ways, through the string methods and through the functions on plain
  // buffers. The latter stop at a NUL, so no case holds one.
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(Make(c.windows).ToDspCharset()), c.dsp);
    EXPECT_EQ(Bytes(Make(c.dsp).FromDspCharset()), c.windows);
    char buffer[32];
    ansi_to_dsp_str(c.windows.c_str(), buffer);
    EXPECT_EQ(std::string(buffer), c.dsp);
    // Source and target may be the same buffer, as each byte gives exactly one byte.
    std::string inPlace = c.dsp;
    dsp_to_ansi_str(inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, c.windows);
  }

  // Characters without a counterpart become blanks, both ways.
  EXPECT_EQ(Bytes(Make(Bytes({ 'x', 0xD7, 'y' })).ToDspCharset()), "x y");
  // 0xC4 is a DSP code whose table entry is 0.
  EXPECT_EQ(Bytes(Make(Bytes({ 'x', 0xC4, 'y' })).FromDspCharset()), "x y");
}

TEST(DspCharset, UnchangedTextIsSharedAndBytesAfterNulAreKept)
{
  S plain("plain ascii text");
  S converted = plain.ToDspCharset();
  EXPECT_TRUE(converted.Block() == plain.Block());
  // The only byte that could change lies inside a raw stretch, so the same block comes back.
  S raw = Make(Bytes({ 0x01, 0x01, 0xFC, 0x01, 0x02 }));
  EXPECT_TRUE(raw.FromDspCharset().Block() == raw.Block());

  // Conversion ends at the NUL but the length stays 3. On the way back the last 0xFC also stays;
  // converted as a DSP code it would be 0x82.
  S withNul = Make(Bytes({ 0xFC, 0x00, 0xFC }));
  S out;
  withNul.ToDspCharsetCopy(out);
  EXPECT_EQ(Bytes(out), Bytes({ 0x81, 0x00, 0xFC }));
  S back;
  out.FromDspCharsetCopy(back);
  EXPECT_EQ(Bytes(back), Bytes({ 0xFC, 0x00, 0xFC }));
}

TEST(DspCharset, WideConversions)
{
  const char16_t text[] = { u'A', 0x00FC, 0x20AC, 0x4E2D, 0x201E, 0 };
  struct Case {
    WideConversion mode;
    std::string want;
  };
  // After the 01 01 marker, 'A' stays one byte and each other unit here takes three: 0x80 plus its
  // top 2 bits, then 0x80 plus the next 7, then 0x80 plus the low 7. For 0x20AC these are 0, 0x41
  // and 0x2C, giving 80 C1 AC. No closing 01 02 follows.
  const std::string escaped = Bytes({ 0x01, 0x01, 'A', 0x80, 0x81, 0xFC, 0x80, 0xC1, 0xAC, 0x81, 0x9C, 0xAD, 0x80, 0xC0, 0x9E });
  // 0x201E tells the modes apart: only ActiveCodePage gives its Windows byte 0x84, while those
  // that go through the DSP set give the substitute.
  const Case cases[] = {
    { WideConversion::Dsp, Bytes({ 'A', 0x81, 0xFE, '?', '?' }) },
    { WideConversion::AnsiViaDsp, Bytes({ 'A', 0xFC, 0x80, '?', '?' }) },
    { WideConversion::Default, Bytes({ 'A', 0xFC, 0x80, '?', '?' }) },
    { WideConversion::EscapedDsp, escaped },
    { WideConversion::EscapedAnsiViaDsp, escaped },
    { WideConversion::EscapedDefault, escaped },
    { WideConversion::ActiveCodePage, Bytes({ 'A', 0xFC, 0x80, '?', 0x84 }) },
  };
  for (const Case& c : cases)
    EXPECT_EQ(Bytes(S::ConstructFromWide(text, int(c.mode), '?')), c.want) << int(c.mode);

  // Without characters that need escaping, the escaped modes fall back to the plain ones.
  const char16_t simple[] = { u'a', 0x00FC, 0x2019, 0 };
  // ü and the right quote both have DSP codes, so neither the marker nor three-byte forms appear.
  EXPECT_EQ(Bytes(S::ConstructFromWide(simple, int(WideConversion::EscapedDsp), '?')), Bytes({ 'a', 0x81, 177 }));
  EXPECT_EQ(Bytes(S::ConstructFromWide(simple, int(WideConversion::EscapedAnsiViaDsp), '?')), Bytes({ 'a', 0xFC, 0x92 }));

  for (int mode : { 0, 1, 2, 3, 4, 5, 6 }) {
    EXPECT_TRUE(S::ConstructFromWide(nullptr, mode, '?').IsEmpty());
    EXPECT_TRUE(S::ConstructFromWide(u"", mode, '?').IsEmpty());
  }
  // The text is not empty, so the empty result comes from the mode, which lies outside 0 to 6.
  EXPECT_TRUE(S::ConstructFromWide(text, 7, '?').IsEmpty());
  EXPECT_TRUE(S::ConstructFromWide(text, -1, '?').IsEmpty());

  EXPECT_EQ(Bytes(S::ConstructFromWideAnsi(text, '?')), Bytes({ 'A', 0xFC, 0x80, '?', '?' }));
  W wide = W::ConstructFromAnsi(Bytes({ 'A', 0x80, 0x91, 0x84, 0xFC }).c_str(), u'?');
  // Byte 0x84 widens to 0x0084, not to 0x201E, which has no DSP code and would come back as '?'.
  const char16_t wantWide[] = { u'A', 0x20AC, 0x2018, 0x0084, 0x00FC };
  ASSERT_EQ(wide.Length(), 5);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(wide.CStr()[i], wantWide[i]);
  // Windows text through 16 bits and back through the DSP set keeps every mapped character.
  EXPECT_EQ(Bytes(S::ConstructFromWideAnsi(wide.CStr(), '?')), Bytes({ 'A', 0x80, 0x91, 0x84, 0xFC }));
  // So does a name's carried letter (a value holding a path to "шоу.nzq").
  const std::string carried = Bytes({ 0x81, 0x8D, 0x8F, 0x90, 0x9D, 0x8D, 0x8F, '.' });
  EXPECT_EQ(Bytes(S::ConstructFromWideAnsi(W::ConstructFromAnsi(carried.c_str(), u'?').CStr(), '?')), carried);
}

TEST(DspCharset, EscapeEncoding)
{
  const char16_t text[] = { u'A', 0x20AC, 0 };
  // Two marker bytes, one for 'A' and three for the euro sign; the terminating NUL is not counted.
  EXPECT_EQ(wide_escape_size(text), 6);
  EXPECT_EQ(wide_escape_size(nullptr), 0);
  EXPECT_EQ(wide_escape_size(u""), 0);
  EXPECT_FALSE(wide_needs_escape(text)); // the euro sign has a DSP code
  EXPECT_TRUE(wide_needs_escape(u"a\u4E2D"));
  EXPECT_FALSE(wide_needs_escape(u"abc"));
  EXPECT_FALSE(wide_needs_escape(nullptr));

  struct Case {
    int size;
    int result;
    std::string bytes;
  };
  // The size leaves out the NUL, so the buffer needs one byte more. A unit that does not fit whole
  // is dropped, and when there is room for the marker alone, nothing is written but the NUL.
  const Case cases[] = {
    { 6, 6, Bytes({ 0x01, 0x01, 0x41, 0x80, 0xC1, 0xAC }) },
    { 10, 6, Bytes({ 0x01, 0x01, 0x41, 0x80, 0xC1, 0xAC }) },
    { 4, 3, Bytes({ 0x01, 0x01, 0x41 }) }, // the euro sign needs three bytes
    { 3, 3, Bytes({ 0x01, 0x01, 0x41 }) },
    { 2, 0, "" },
    { 0, 0, "" },
  };
  for (const Case& c : cases) {
    char out[16];
    // Filled with a byte other than 0, so that the string read below ends only where the encoder
    // wrote its NUL.
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(wide_escape_encode(text, out, c.size), c.result) << c.size;
    EXPECT_EQ(std::string(out), c.bytes) << c.size;
  }
  char out[4];
  EXPECT_EQ(wide_escape_encode(text, nullptr, 4), -1);
  EXPECT_EQ(wide_escape_encode(text, out, -1), -1);
  // A null text is treated as empty and still ends the buffer with a NUL, unlike a null buffer or
  // a negative size, which give -1.
  EXPECT_EQ(wide_escape_encode(nullptr, out, 3), 0);
  EXPECT_EQ(out[0], 0);

  // The highest unit uses all three bytes; escaped text passes the byte conversions untouched.
  const char16_t high[] = { 0xFFFF, 0 };
  S escaped = S::ConstructFromWide(high, int(WideConversion::EscapedDsp), '?');
  EXPECT_EQ(Bytes(escaped), Bytes({ 0x01, 0x01, 0x83, 0xFF, 0xFF }));
  EXPECT_TRUE(escaped.FromDspCharset().Block() == escaped.Block());
  EXPECT_TRUE(escaped.ToDspCharset().Block() == escaped.Block());
}
