/*
 * Draws through the GDI layer into 32-bit memory bitmaps and checks the resulting pixels, and
 * checks that bad handles and sizes are refused. A Canvas pairs a memory DC with a DIB section, so
 * drawing goes in through the DC and is read back straight from the bitmap's memory. The shapes
 * test turns the canvas into text, one character a pixel, and compares it with a golden file; the
 * other tests look at single pixels and return values.
 */
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/CDC.h"
#include "platform/gdi/WinGdi.h"

namespace {

// Golden files live beside this test; NZQ_UPDATE_GOLDEN=1 rewrites them from the current output.
std::string GoldenPath(const char* name) { return std::string(NZQ_GOLDEN_DIR) + "/" + name; }

// Only the variable's presence counts: an empty value or "0" also turns rewriting on.
bool UpdateGolden() { return std::getenv("NZQ_UPDATE_GOLDEN") != nullptr; }

// A file that cannot be opened reads as an empty string, so a missing golden shows up as a
// mismatch.
std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& data)
{
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// A memory DC with a 32-bit DIB section, white.
struct Canvas {
  CDC dc;
  HBITMAP bitmap { nullptr };
  HGDIOBJ old { nullptr };
  // Points into the bitmap's own memory: valid until the bitmap is deleted, and not freed
  // separately.
  std::uint32_t* bits { nullptr };
  int width, height;
  bool bottomUp;

  Canvas(int w, int h, bool bottomUpRows = false) : width(w), height(h), bottomUp(bottomUpRows)
  {
    dc.CreateCompatibleDC(nullptr);
    BITMAPINFO bi {};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    // The sign gives the row order: a positive height stores the bottom row first, a negative one
    // the top row.
    bi.bmiHeader.biHeight = bottomUp ? h : -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<std::uint32_t*>(p);
    old = SelectObject(dc, bitmap);
    RECT all { 0, 0, w, h };
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas()
  {
    // The bitmap is deselected before it is deleted; dc, a member, is destroyed only after this
    // body.
    SelectObject(dc, old);
    DeleteObject(bitmap);
  }
  // x and y count from the top left and must lie inside the canvas. With height 16 and bottom-up
  // rows, y = 1 reads stored row 14. The mask drops the top byte, which holds no colour.
  std::uint32_t At(int x, int y) const { return bits[std::size_t(bottomUp ? height - 1 - y : y) * width + x] & 0xFFFFFF; }
  COLORREF Color(int x, int y) const
  {
    const std::uint32_t p = At(x, y);
    // The pixel holds red in bits 16 to 23, a COLORREF in its lowest byte, so the channels are
    // taken apart and repacked.
    return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
  }
  std::string Ascii() const
  {
    std::string s;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        switch (Color(x, y)) {
        case RGB(255, 255, 255):
          s += '.';
          break;
        case RGB(0, 0, 0):
          s += '#';
          break;
        case RGB(255, 0, 0):
          s += 'r';
          break;
        case RGB(0, 0, 255):
          s += 'b';
          break;
        case RGB(255, 255, 0):
          s += 'y';
          break;
        case RGB(0, 128, 0):
          s += 'g';
          break;
        default:
          // A colour outside the palette, such as a blend, becomes visible in the text instead of
          // passing as a neighbour.
          s += '?';
          break;
        }
      }
      s += '\n';
    }
    return s;
  }
};

void ExpectGoldenAscii(const std::string& actual, const char* name)
{
  const std::string path = GoldenPath(name);
  if (UpdateGolden())
    WriteFile(path, actual);
  // The file is read back even after an update, so a write that failed still fails the test.
  EXPECT_EQ(actual, ReadFile(path)) << "actual:\n" << actual;
}

TEST(GdiDrawing, ShapesMatchTheGoldenPicture)
{
  Canvas c(24, 16, true);
  CDC& dc = c.dc;
  CPen black(PS_SOLID, 1, RGB(0, 0, 0)), blue(PS_SOLID, 1, RGB(0, 0, 255)), green(PS_SOLID, 1, RGB(0, 128, 0));
  CBrush red(RGB(255, 0, 0));
  CPen* oldPen = dc.SelectObject(&black);
  CBrush* oldBrush = dc.SelectObject(&red);
  dc.Rectangle(1, 1, 8, 6); // outline on 1..7 x 1..5, red inside
  dc.SelectObject(&blue);
  dc.MoveTo(10, 1);
  dc.LineTo(16, 1); // x = 16 is not drawn
  dc.SelectObject(&green);
  const POINT v[] = { { 10, 3 }, { 13, 6 }, { 16, 3 } };
  dc.Polyline(v, 3);
  dc.SetPixel(20, 1, RGB(255, 255, 0));
  dc.Draw3dRect(10, 9, 6, 5, RGB(255, 255, 0), RGB(0, 0, 0));
  const RECT focus { 1, 8, 8, 15 };
  dc.DrawFocusRect(&focus);
  // The halftone pattern takes its two colours from the DC, so they are set before the fill.
  dc.SetTextColor(RGB(0, 0, 0));
  dc.SetBkColor(RGB(255, 255, 255));
  const RECT halftone { 18, 9, 23, 14 };
  dc.FillRect(&halftone, CDC::GetHalftoneBrush());
  // The pens and brush are destroyed before the canvas, so they are deselected while its DC still
  // exists.
  dc.SelectObject(oldPen);
  dc.SelectObject(oldBrush);
  ExpectGoldenAscii(c.Ascii(), "shapes.txt");

  // A second focus rectangle in the same place takes the first away.
  dc.DrawFocusRect(&focus);
  for (int y = 8; y < 15; ++y)
    for (int x = 1; x < 8; ++x)
      EXPECT_EQ(c.Color(x, y), RGB(255, 255, 255)) << x << "," << y;
}

TEST(GdiDrawing, BlitsStretchAndReadBackRowsInOrder)
{
  // Source rows run top-down and destination rows bottom-up, so a copy that ignored row order
  // would come out flipped.
  Canvas src(4, 2), dst(8, 4, true);
  src.dc.SetPixel(0, 0, RGB(255, 0, 0));
  src.dc.SetPixel(3, 1, RGB(0, 0, 255));
  EXPECT_TRUE(dst.dc.BitBlt(1, 1, 4, 2, &src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(dst.Color(1, 1), RGB(255, 0, 0));
  // Source (3,1) moved by the destination origin (1,1) lands on (4,2).
  EXPECT_EQ(dst.Color(4, 2), RGB(0, 0, 255));
  EXPECT_EQ(dst.Color(0, 0), RGB(255, 255, 255));
  EXPECT_TRUE(dst.dc.StretchBlt(0, 0, 8, 4, &src.dc, 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(dst.Color(1, 1), RGB(255, 0, 0)); // each source pixel became 2 x 2
  EXPECT_EQ(dst.Color(7, 3), RGB(0, 0, 255));
  EXPECT_EQ(dst.Color(2, 0), RGB(255, 255, 255));

  // GetDIBits: the header first, then top-down rows when the height is negative.
  BITMAPINFO bi {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  ASSERT_NE(GetDIBits(dst.dc, dst.bitmap, 0, 4, nullptr, &bi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(bi.bmiHeader.biWidth, 8);
  EXPECT_EQ(bi.bmiHeader.biHeight, 4);
  bi.bmiHeader.biHeight = -4;
  std::vector<std::uint32_t> rows(32);
  ASSERT_EQ(GetDIBits(dst.dc, dst.bitmap, 0, 4, rows.data(), &bi, DIB_RGB_COLORS), 4);
  EXPECT_EQ(rows[0] & 0xFFFFFF, 0xFF0000u);      // top-left red
  EXPECT_EQ(rows[3 * 8 + 7] & 0xFFFFFF, 0x0000FFu); // bottom-right blue
  // Bad requests are refused without touching memory.
  bi.bmiHeader.biWidth = 9;
  // Nine columns by four rows would be 36 pixels, more than the 32 that rows holds.
  EXPECT_EQ(GetDIBits(dst.dc, dst.bitmap, 0, 4, rows.data(), &bi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(GetDIBits(dst.dc, nullptr, 0, 4, rows.data(), &bi, DIB_RGB_COLORS), 0);
}

TEST(GdiDrawing, SaveRestoreAndStaleHandles)
{
  Canvas c(4, 4);
  const int saved = c.dc.SaveDC();
  c.dc.SetTextColor(RGB(1, 2, 3));
  c.dc.SetViewportOrg(2, 2);
  // The viewport origin shifts logical (0,0) to device (2,2), where the next check looks.
  c.dc.SetPixel(0, 0, RGB(0, 0, 0));
  EXPECT_EQ(c.Color(2, 2), RGB(0, 0, 0));
  ASSERT_TRUE(c.dc.RestoreDC(saved));
  EXPECT_EQ(c.dc.GetTextColor(), RGB(0, 0, 0));
  EXPECT_EQ(c.dc.GetViewportOrg().x, 0);
  EXPECT_FALSE(c.dc.RestoreDC(saved)); // already popped

  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(c.dc, brush);
  EXPECT_TRUE(DeleteObject(brush)); // selected: it lives on until deselected
  EXPECT_TRUE(PatBlt(c.dc, 0, 0, 1, 1, PATCOPY));
  EXPECT_EQ(c.Color(0, 0), RGB(0, 0, 255));
  // Deselecting drops the last use of the deleted brush, so the handle is stale in the checks that
  // follow.
  SelectObject(c.dc, old);
  EXPECT_EQ(SelectObject(c.dc, brush), nullptr);
  EXPECT_FALSE(DeleteObject(brush));
  RECT r { 0, 0, 1, 1 };
  EXPECT_EQ(FillRect(c.dc, &r, brush), 0);
  // The brush is a valid one here, so the refusal comes from the made-up DC handle.
  EXPECT_EQ(FillRect(reinterpret_cast<HDC>(0x1234), &r, GetSysColorBrush(COLOR_BTNFACE)), 0);
  // A bitmap is selected into one memory DC at a time.
  CDC other;
  other.CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, c.bitmap), nullptr);
  // Sizes that would not fit in memory are refused.
  BITMAPINFO bi {};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  // 0x40000 squared is 2^36 pixels, or 2^38 bytes at four each, a size that wraps to 0 in 32-bit
  // arithmetic.
  bi.bmiHeader.biWidth = 0x40000;
  bi.bmiHeader.biHeight = 0x40000;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  EXPECT_EQ(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

} // namespace
