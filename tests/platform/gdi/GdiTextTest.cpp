#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/CodePage1252.h"
#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiFace.h"
#include "platform/gdi/WinGdi.h"

namespace {

constexpr int kW = 64;
constexpr int kH = 20;

struct TextCanvas {
  CDC dc;
  CBitmap bitmap;
  CBitmap* old { nullptr };
  CFont font;
  CFont* oldFont { nullptr };

  TextCanvas(int height, const char* face, int w = kW, int h = kH)
  {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&dc, w, h);
    old = dc.SelectObject(&bitmap);
    RECT all { 0, 0, w, h };
    dc.FillSolidRect(&all, RGB(255, 255, 255));
    font.CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, face);
    oldFont = dc.SelectObject(&font);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(0, 0, 0));
  }
  ~TextCanvas()
  {
    dc.SelectObject(oldFont);
    dc.SelectObject(old);
  }
  BYTE Gray(int x, int y) const { return GetGValue(::GetPixel(dc, x, y)); }
  // Columns that hold ink (darker than 128) in the rows given.
  std::pair<int, int> InkColumns(int width) const
  {
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < kH; ++y)
        if (Gray(x, y) < 128) {
          if (first < 0)
            first = x;
          last = x;
        }
    return { first, last };
  }
};

TEST(GdiText, DialogFontTextMatchesTheGoldenWithinTolerance)
{
  TextCanvas c(-11, "MS Sans Serif");
  ASSERT_TRUE(c.dc.TextOut(2, 2, "Ag 10 &x"));
  std::string pgm = "P5\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
  std::string pixels;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      pixels += char(c.Gray(x, y));
  const std::string path = std::string(NZQ_GOLDEN_DIR) + "/text_dialog_font.pgm";
  if (std::getenv("NZQ_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << pgm << pixels;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string golden = s.str();
  ASSERT_EQ(golden.size(), pgm.size() + pixels.size()) << "missing golden " << path;
  // Antialiasing may differ between FreeType builds: allow small differences everywhere and
  // larger ones on a few edge pixels.
  int far = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const int d = std::abs(int(static_cast<unsigned char>(pixels[i])) - int(static_cast<unsigned char>(golden[pgm.size() + i])));
    if (d > 64)
      ++far;
  }
  EXPECT_LE(far, int(pixels.size()) / 50);
}

TEST(GdiText, FacesResolveToMetricCompatibleFamilies)
{
  struct Case {
    const char* face;
    const char* family;
  };
  const Case cases[] = { { "MS Sans Serif", "Liberation Sans" }, { "Tahoma", "Liberation Sans" }, { "Arial", "Liberation Sans" },
    { "Helvetica", "Liberation Sans" }, { "Courier", "Liberation Mono" }, { "", "Liberation Sans" } };
  for (const Case& c : cases) {
    LOGFONTA lf {};
    lf.lfHeight = 16;
    std::strncpy(lf.lfFaceName, c.face, LF_FACESIZE - 1);
    std::shared_ptr<GdiFace> face = GdiFace::Resolve(lf);
    ASSERT_NE(face, nullptr) << c.face;
    EXPECT_EQ(face->Family(), c.family) << c.face;
    EXPECT_GE(face->Height(), 15) << c.face; // a cell height of 16 asked for
    EXPECT_LE(face->Height(), 17) << c.face;
  }
  // The font keeps the face it was created with, as the overlay's face check reads it.
  HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Tahoma");
  LOGFONTA lf {};
  ASSERT_EQ(GetObjectA(font, sizeof(lf), &lf), int(sizeof(lf)));
  EXPECT_STREQ(lf.lfFaceName, "Tahoma");
  EXPECT_EQ(lf.lfHeight, 16);
  DeleteObject(font);
  // A mono face: every character advances the same.
  TextCanvas mono(16, "Courier");
  EXPECT_EQ(mono.dc.GetTextExtent("iiii").cx, mono.dc.GetTextExtent("WWWW").cx);
}

TEST(GdiText, DrawTextAlignsMeasuresAndEllipsizes)
{
  TextCanvas c(-11, "MS Sans Serif");
  const CSize extent = c.dc.GetTextExtent("Centre");
  EXPECT_GT(extent.cx, 20);
  TEXTMETRICA tm;
  ASSERT_TRUE(c.dc.GetTextMetrics(&tm));
  EXPECT_EQ(extent.cy, tm.tmHeight);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);

  RECT calc { 0, 0, 0, 0 };
  EXPECT_EQ(c.dc.DrawText("Centre", -1, &calc, DT_SINGLELINE | DT_CALCRECT), extent.cy);
  EXPECT_EQ(calc.right, extent.cx);
  EXPECT_EQ(calc.bottom, extent.cy);
  for (int x = 0; x < kW; ++x) // measuring draws nothing
    EXPECT_EQ(c.Gray(x, 5), 255);

  RECT r { 0, 0, kW, kH };
  c.dc.DrawText("Centre", -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  const auto [first, last] = c.InkColumns(kW);
  ASSERT_GE(first, 0);
  EXPECT_NEAR((first + last + 1) / 2.0, kW / 2.0, 2.0);

  TextCanvas e(-11, "MS Sans Serif");
  RECT narrow { 0, 0, 30, kH };
  e.dc.DrawText("A long caption text", -1, &narrow, DT_SINGLELINE | DT_END_ELLIPSIS);
  const auto ink = e.InkColumns(kW);
  EXPECT_LT(ink.second, 30); // nothing past the rectangle
  EXPECT_GT(ink.second, 22); // but it is filled up to the dots

  // Prefix: "&x" draws x underlined, "&&" one ampersand.
  RECT a { 0, 0, 0, 0 }, b { 0, 0, 0, 0 };
  c.dc.DrawText("&&x", -1, &a, DT_SINGLELINE | DT_CALCRECT);
  c.dc.DrawText("&x", -1, &b, DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(a.right, c.dc.GetTextExtent("&x").cx);
  EXPECT_EQ(b.right, c.dc.GetTextExtent("x").cx);

  // Word breaks put words on further lines.
  RECT wrap { 0, 0, 40, 0 };
  const int h = c.dc.DrawText("one two three four", -1, &wrap, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_GE(h, 2 * extent.cy);
  // The measured width is the widest line's, not the rectangle's (a message box sizes itself
  // by it).
  RECT lines { 0, 0, 400, 0 };
  c.dc.DrawText("one\r\nthree", -1, &lines, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(lines.right, c.dc.GetTextExtent("three").cx);
}

TEST(GdiText, DisabledStateDrawsAnEmbossedPair)
{
  TextCanvas c(-11, "MS Sans Serif");
  const RECT all { 0, 0, kW, kH };
  c.dc.FillSolidRect(&all, GetSysColor(COLOR_BTNFACE));
  c.dc.DrawState(CPoint(2, 2), CSize(0, 0), "I", DSS_DISABLED, FALSE);
  int shadow = 0, light = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // Antialiased edges blend, so count by side of the face colour (240).
      const int g = GetGValue(c.dc.GetPixel(x, y));
      shadow += g < 200;
      light += g > 246;
    }
  EXPECT_GT(shadow, 3);
  EXPECT_GT(light, 0);
  // The text colour and background mode come back as they were.
  EXPECT_EQ(c.dc.GetTextColor(), RGB(0, 0, 0));
}

TEST(GdiText, GetFontDataReadsARealCmapTable)
{
  TextCanvas c(16, "Tahoma");
  constexpr DWORD kCmap = 'c' | ('m' << 8) | ('a' << 16) | (DWORD('p') << 24);
  const DWORD size = GetFontData(c.dc, kCmap, 0, nullptr, 0);
  ASSERT_NE(size, GDI_ERROR);
  ASSERT_GT(size, 12u);
  std::vector<BYTE> table(size);
  ASSERT_EQ(GetFontData(c.dc, kCmap, 0, table.data(), size), size);
  auto u16 = [&](std::size_t at) { return unsigned(table[at] << 8 | table[at + 1]); };
  auto u32 = [&](std::size_t at) { return DWORD(u16(at)) << 16 | u16(at + 2); };
  EXPECT_EQ(u16(0), 0u);
  const unsigned count = u16(2);
  bool format4 = false;
  for (unsigned i = 0; i < count && 4 + 8 * i + 8 <= size; ++i) {
    const std::size_t rec = 4 + 8 * std::size_t(i);
    if (u16(rec) == 3 && u16(rec + 2) == 1) {
      const DWORD offset = u32(rec + 4);
      ASSERT_LT(offset + 2, size);
      format4 = u16(offset) == 4;
    }
  }
  EXPECT_TRUE(format4);
  // Reads that leave the table fail or come back short; an unknown table is an error.
  BYTE two[2];
  EXPECT_EQ(GetFontData(c.dc, kCmap, size, two, 2), GDI_ERROR);
  EXPECT_EQ(GetFontData(c.dc, kCmap, size - 1, two, 2), 1u);
  EXPECT_EQ(GetFontData(c.dc, 'z' | 'z' << 8 | 'z' << 16 | DWORD('z') << 24, 0, two, 2), GDI_ERROR);
}

} // namespace

namespace {

// Text holding letters the code page lacks, each carried (CodePage1252.h).
std::string Held(const std::string& before, std::initializer_list<char32_t> letters, const std::string& after = "")
{
  std::string text = before;
  for (char32_t letter : letters)
    cp1252_append_carried(text, letter);
  return text + after;
}

// The grey pixels of a text drawn at the left top of a white canvas.
std::vector<BYTE> Drawn(const std::string& text, UINT format = DT_SINGLELINE | DT_NOPREFIX, int width = kW, int height = kH)
{
  TextCanvas c(-11, "MS Sans Serif", width, height);
  RECT r { 0, 0, width, height };
  DrawTextA(c.dc, text.c_str(), int(text.size()), &r, format);
  std::vector<BYTE> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back(GetGValue(::GetPixel(c.dc, x, y)));
  return pixels;
}

} // namespace

// A letter the code page lacks is drawn as itself, one letter wide: with the face's own glyph
// (Latin, Greek, Cyrillic), with an installed face that has it (Japanese, an emoji: scripts/deps.sh
// installs such faces), else as a box; never as the '?' that stands for an unknown letter.
TEST(GdiText, CarriedLettersDrawAsThemselves)
{
  enum class By { Own, Fallback, Box };
  struct Case {
    char32_t letter;
    By by;
  };
  const Case cases[] = {
    { 0x448, By::Own },       // Cyrillic sha
    { 0x3BB, By::Own },       // Greek lambda
    { 0x15E, By::Own },       // S with cedilla
    { 0x65E5, By::Fallback }, // the first letter of "Japanese" in Japanese
    { 0x1F3AC, By::Fallback }, // the clapper board emoji
    { 0x378, By::Box },       // no letter at all, so no face has it
  };
  LOGFONTA lf {};
  lf.lfHeight = -11;
  std::strcpy(lf.lfFaceName, "MS Sans Serif");
  const std::shared_ptr<GdiFace> face = GdiFace::Resolve(lf);
  ASSERT_NE(face, nullptr);
  TextCanvas c(-11, "MS Sans Serif");
  const int around = c.dc.GetTextExtent("ab").cx;
  const std::vector<BYTE> question = Drawn("a?b"), box = Drawn(Held("a", { 0x378 }, "b"));
  for (const Case& k : cases) {
    const std::string text = Held("a", { k.letter }, "b");
    const int width = c.dc.GetTextExtent(text.c_str(), int(text.size())).cx - around;
    const std::vector<BYTE> drawn = Drawn(text);
    EXPECT_NE(drawn, question) << std::hex << unsigned(k.letter);
    EXPECT_NE(std::count(drawn.begin(), drawn.end(), BYTE(255)), int(drawn.size())) << std::hex << unsigned(k.letter);
    switch (k.by) {
    case By::Own:
      EXPECT_EQ(width, face->GetGlyph(k.letter).advance) << std::hex << unsigned(k.letter);
      break;
    case By::Fallback:
      EXPECT_NE(drawn, box) << std::hex << unsigned(k.letter);
      EXPECT_GE(width, 8) << std::hex << unsigned(k.letter); // about an em, as letters of such faces are
      break;
    case By::Box: {
      // An outline: its sides are whole lines of ink, its inside is blank.
      TextCanvas alone(-11, "MS Sans Serif");
      const std::string letter = Held("", { k.letter });
      alone.dc.TextOut(2, 2, letter.c_str(), int(letter.size()));
      int left = kW, right = -1, top = kH, bottom = -1;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          if (alone.Gray(x, y) < 128) {
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
          }
      ASSERT_GE(right - left, 2);
      ASSERT_GE(bottom - top, 2);
      for (int y = top; y <= bottom; ++y)
        EXPECT_TRUE(alone.Gray(left, y) < 128 && alone.Gray(right, y) < 128) << y;
      EXPECT_GT(alone.Gray((left + right) / 2, (top + bottom) / 2), 128);
      EXPECT_EQ(width, right + 1 - left + 2 * (left - 2));
      break;
    }
    }
  }
}

// Ellipsis and word breaks count a carried letter as one: a line is cut or broken between two
// letters, never inside one, also where the room left would hold a '?' but not the letter.
TEST(GdiText, EllipsisAndWordBreakKeepCarriedLettersWhole)
{
  const std::string zhe = Held("", { 0x416 }); // a wide Cyrillic letter
  std::string word, three;
  for (int i = 0; i < 8; ++i)
    word += zhe;
  for (int i = 0; i < 3; ++i)
    three += zhe;
  TextCanvas c(-11, "MS Sans Serif");
  const int dots = c.dc.GetTextExtent("...").cx, question = c.dc.GetTextExtent("?").cx;
  const int threeWidth = c.dc.GetTextExtent(three.c_str(), int(three.size())).cx;
  ASSERT_GT(threeWidth / 3, question);
  for (int room : { threeWidth + dots, threeWidth + question + dots }) {
    SCOPED_TRACE(room);
    EXPECT_EQ(Drawn(word, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS, room),
      Drawn(three + "...", DT_SINGLELINE | DT_NOPREFIX, room));
  }
  // Three letters a line: 3, 3 and 2.
  const int lineHeight = c.dc.GetTextExtent("x").cy;
  for (int room : { threeWidth, threeWidth + question }) {
    SCOPED_TRACE(room);
    RECT wrap { 0, 0, room, 0 };
    EXPECT_EQ(c.dc.DrawText(word.c_str(), int(word.size()), &wrap, DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT), 3 * lineHeight);
    EXPECT_EQ(wrap.right, threeWidth);
    const std::string lines = three + "\r\n" + three + "\r\n" + zhe + zhe;
    EXPECT_EQ(Drawn(word, DT_WORDBREAK | DT_NOPREFIX, room, 3 * lineHeight), Drawn(lines, DT_NOPREFIX, room, 3 * lineHeight));
  }
}

// A path too long for its rectangle is shortened in its middle: as much of its start as fits,
// "...", and its name whole; a name too long itself keeps its end. Each case draws as the text
// it should become, in a rectangle as wide as that text or wider by a part of the next letter.
TEST(GdiText, PathEllipsisKeepsTheNameAndCutsBetweenWholeLetters)
{
  const std::string zhe = Held("", { 0x416 }); // a wide Cyrillic letter
  std::string home = "/home/", eight;
  for (int i = 0; i < 60; ++i)
    home += Held("", { char32_t(0x410 + i % 32) });
  for (int i = 0; i < 8; ++i)
    eight += zhe;
  const std::string video = Held("/", { 0x412, 0x438, 0x434, 0x435, 0x43E }); // "/Видео"
  TextCanvas c(-11, "MS Sans Serif");
  const auto width = [&](const std::string& s) { return int(c.dc.GetTextExtent(s.c_str(), int(s.size())).cx); };
  // Room for a part of the next letter, not the whole of it.
  const auto partOf = [&](char32_t next) { return width(Held("", { next })) - 1; };
  struct Case {
    const char* name;
    std::string path;
    std::string shown;
    int spare; // room beyond the width of shown
  };
  const Case cases[] = {
    { "fits", "/home/show/Gala.nzq", "/home/show/Gala.nzq", 0 },
    { "cut at a separator", "/home/show/Shows/Gala 2024.nzq", "/home/sh.../Gala 2024.nzq", 0 },
    { "either separator", "C:/Shows/2024\\Gala.nzq", "C:/Sh...\\Gala.nzq", 0 },
    { "name longer than the field", "/shows/A very long show name.nzq", "...show name.nzq", 0 },
    { "multi-byte letters", home + video + "/live.nzq", home.substr(0, 6 + 7 * 20) + ".../live.nzq", partOf(0x410 + 20) },
    { "multi-byte name", "/shows/" + eight, "..." + eight.substr(0, 3 * zhe.size()), partOf(0x416) },
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int room = width(k.shown) + k.spare;
    EXPECT_EQ(Drawn(k.path, DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS, room),
      Drawn(k.shown, DT_SINGLELINE | DT_NOPREFIX, room));
  }
}
