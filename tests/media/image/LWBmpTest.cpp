#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "media/image/LRasterImage.h"
#include "media/image/LWBmp.h"
#include "platform/gdi/WinGdi.h"

namespace {

const LRasterImage* Image(const LHMemPtr& p) { return p.As<const LRasterImage>(); }

// Pixel (x, y) of a 32-bit image as 0xAARRGGBB (bytes blue, green, red, fourth byte in memory).
std::uint32_t PixelAt(const LHMemPtr& image, int x, int y)
{
  const LRasterImage* i = Image(image);
  LHMemPtr pixels = i->LockPixels();
  const std::uint8_t* p = pixels.As<const std::uint8_t>() + std::size_t(y) * i->RowLength() * 2 + std::size_t(x) * 4;
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::uint32_t Bgr(COLORREF c) { return (std::uint32_t(GetRValue(c)) << 16) | (std::uint32_t(GetGValue(c)) << 8) | GetBValue(c); }

} // namespace

TEST(WBmp, CompatibleSurfaceSizeDoublesToMinimumAndHalvesToMaximum)
{
  struct Case {
    int startW, startH, maxW, maxH, minW, minH;
    int width, height; // 0: no surface
  } cases[] = {
    { 256, 256, 1024, 1024, 600, 100, 1024, 1024 }, // 256 -> 512 -> 1024 for the width, the height follows
    { 256, 256, 100, 1000, 0, 0, 64, 64 },          // halved twice because of the width
    { 128, 32, 1024, 1024, 0, 100, 512, 128 },      // the height's minimum doubles both
    { 3, 2, 3, 2, 0, 0, 3, 2 },                      // already in range: unchanged
    { 0, 0, 1024, 1024, 16, 16, 0, 0 },              // nothing to double: refused, not a 0 x 0 surface
    { 256, 256, -1, -1, 0, 0, 0, 0 },                // a negative maximum halves to 0 and stops
    { 1, 1, INT_MAX, INT_MAX, INT_MAX, 0, 0, 0 },    // doubling past 32 bits neither overflows nor hangs
  };
  for (const Case& c : cases) {
    LWBmp bmp;
    HDC dc = bmp.CreateCompatible(c.startW, c.startH, c.maxW, c.maxH, c.minW, c.minH, true);
    SCOPED_TRACE(testing::Message() << c.startW << "x" << c.startH << " max " << c.maxW << "x" << c.maxH << " min "
                                    << c.minW << "x" << c.minH);
    if (c.width == 0) {
      EXPECT_EQ(dc, nullptr);
      EXPECT_EQ(bmp.GetDC(), nullptr);
      EXPECT_EQ(bmp.GetBitmap(), nullptr);
      continue;
    }
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(bmp.GetDC(), dc);
    EXPECT_EQ(bmp.GetWidth(), c.width);
    EXPECT_EQ(bmp.GetHeight(), c.height);
    EXPECT_EQ(bmp.GetBitsPerPixel(), 32);
    EXPECT_EQ(bmp.GetRect().left, 0);
    EXPECT_EQ(bmp.GetRect().top, 0);
    EXPECT_EQ(bmp.GetRect().right, c.width);
    EXPECT_EQ(bmp.GetRect().bottom, c.height);
    EXPECT_EQ(bmp.GetBits(), nullptr); // device-dependent bitmap
    BITMAP bm {};
    ASSERT_EQ(GetObjectA(bmp.GetBitmap(), sizeof(bm), &bm), int(sizeof(bm)));
    EXPECT_EQ(bm.bmWidth, c.width);
    EXPECT_EQ(bm.bmHeight, c.height);
  }
}

TEST(WBmp, SurfaceStartsBlackOrWhiteAndReadsBackAsImage)
{
  for (bool black : { true, false }) {
    for (bool alpha : { false, true }) {
      LWBmp bmp;
      ASSERT_NE(bmp.CreateCompatible(8, 4, 8, 4, 0, 0, black), nullptr);
      LHMemPtr image;
      ASSERT_TRUE(bmp.GetImage(image, alpha));
      const LRasterImage* i = Image(image);
      EXPECT_EQ(i->Width(), 8);
      EXPECT_EQ(i->Height(), 4);
      EXPECT_EQ(i->RowLength(), 16);
      EXPECT_EQ(i->Flags(), alpha ? 0x104 : 0x4);
      EXPECT_EQ(i->PaletteCount(), 0);
      EXPECT_EQ(i->NameLength(), 0);
      EXPECT_TRUE(i->GetName().IsEmpty());
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
          ASSERT_EQ(PixelAt(image, x, y) & 0xFFFFFF, black ? 0u : 0xFFFFFFu) << x << "," << y;
    }
  }
}

TEST(WBmp, ImageRowZeroIsTheTopRowForBothKindsOfSurface)
{
  const COLORREF topLeft = RGB(255, 0, 0);
  const COLORREF bottomRight = RGB(0, 200, 0);
  for (bool dib : { false, true }) {
    SCOPED_TRACE(dib ? "DIB section" : "compatible bitmap");
    LWBmp bmp;
    HDC dc = dib ? bmp.CreateDibSection(3, 2, 32, nullptr) : bmp.CreateCompatible(3, 2, 3, 2, 0, 0, true);
    ASSERT_NE(dc, nullptr);
    SetPixel(dc, 0, 0, topLeft);
    SetPixel(dc, 2, 1, bottomRight);
    LHMemPtr image;
    ASSERT_TRUE(bmp.GetImage(image, false));
    const LRasterImage* i = Image(image);
    EXPECT_EQ(i->Width(), 3);
    EXPECT_EQ(i->Height(), 2);
    EXPECT_EQ(i->RowLength(), 6);
    EXPECT_EQ(i->TotalLength(), 12);
    EXPECT_EQ(i->Flags(), 4);
    EXPECT_EQ(PixelAt(image, 0, 0) & 0xFFFFFF, Bgr(topLeft));
    EXPECT_EQ(PixelAt(image, 2, 1) & 0xFFFFFF, Bgr(bottomRight));
    EXPECT_EQ(PixelAt(image, 0, 1) & 0xFFFFFF, 0u);
    if (dib) {
      // The DIB section's own memory keeps its rows bottom-up: the bottom row comes first.
      ASSERT_NE(bmp.GetBits(), nullptr);
      const std::uint32_t* bits = static_cast<const std::uint32_t*>(bmp.GetBits());
      EXPECT_EQ(bits[2] & 0xFFFFFF, Bgr(bottomRight));
      EXPECT_EQ(bits[3] & 0xFFFFFF, Bgr(topLeft));
    }
  }
}

// Text drawn the way the player's atlas draws it: every pixel the glyphs touch lies between the
// surface's colour and the text colour, some reach the text colour, and nothing is drawn
// outside the text's cell.
TEST(WBmp, DrawnTextBecomesGlyphPixelsInTheTextColour)
{
  struct Case {
    bool black;
    COLORREF text;
  } cases[] = {
    { true, RGB(255, 255, 255) },
    { false, RGB(255, 0, 0) },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.black ? "white on black" : "red on white");
    LWBmp bmp;
    HDC dc = bmp.CreateCompatible(64, 64, 256, 256, 0, 0, c.black);
    ASSERT_NE(dc, nullptr);
    HFONT font = CreateFontA(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Arial");
    ASSERT_NE(font, nullptr);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, c.text);
    const int x0 = 5, y0 = 7;
    ASSERT_TRUE(TextOutA(dc, x0, y0, "Hg", 2));
    SIZE extent {};
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Hg", 2, &extent));
    SelectObject(dc, oldFont);
    DeleteObject(font);
    ASSERT_GT(extent.cx, 0);
    ASSERT_LT(x0 + extent.cx, 64);
    ASSERT_LT(y0 + extent.cy, 64);

    LHMemPtr image;
    ASSERT_TRUE(bmp.GetImage(image, false));
    ASSERT_EQ(Image(image)->Width(), 64);
    ASSERT_EQ(Image(image)->Height(), 64);
    const std::uint32_t background = c.black ? 0u : 0xFFFFFFu;
    const std::uint32_t ink = Bgr(c.text);
    int touched = 0, full = 0;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        const std::uint32_t p = PixelAt(image, x, y) & 0xFFFFFF;
        if (p == background)
          continue;
        ++touched;
        full += p == ink;
        EXPECT_TRUE(x >= x0 && x < x0 + extent.cx && y >= y0 && y < y0 + extent.cy) << "ink at " << x << "," << y;
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (c.black)
          EXPECT_TRUE(r == g && g == b) << std::hex << p; // grey levels of white: the green byte is the coverage
        else
          EXPECT_TRUE(r == 255 && g == b) << std::hex << p; // white fading into red
      }
    }
    EXPECT_GT(touched, 40);
    EXPECT_GT(full, 10);
  }
}

TEST(WBmp, ReleaseAndRecreationFreeEveryHandle)
{
  HDC firstDc = nullptr;
  HBITMAP firstBitmap = nullptr;
  HDC secondDc = nullptr;
  HBITMAP secondBitmap = nullptr;
  {
    LWBmp bmp;
    firstDc = bmp.CreateCompatible(16, 16, 16, 16, 0, 0, false);
    firstBitmap = bmp.GetBitmap();
    ASSERT_NE(firstDc, nullptr);
    secondDc = bmp.CreateDibSection(8, 8, 32, firstDc);
    secondBitmap = bmp.GetBitmap();
    ASSERT_NE(secondDc, nullptr);
    // The new surface replaced the old one, whose context and bitmap are gone.
    EXPECT_EQ(GetObjectType(firstDc), 0u);
    EXPECT_EQ(GetObjectType(firstBitmap), 0u);
    EXPECT_EQ(GetObjectType(secondDc), DWORD(OBJ_MEMDC));
    EXPECT_EQ(GetObjectType(secondBitmap), DWORD(OBJ_BITMAP));
  }
  EXPECT_EQ(GetObjectType(secondDc), 0u);
  EXPECT_EQ(GetObjectType(secondBitmap), 0u);

  {
    LWBmp bmp;
    ASSERT_NE(bmp.CreateCompatible(4, 4, 4, 4, 0, 0, true), nullptr);
    HDC dc = bmp.GetDC();
    HBITMAP bitmap = bmp.GetBitmap();
    bmp.Release();
    bmp.Release(); // a second release finds nothing to do
    EXPECT_EQ(bmp.GetDC(), nullptr);
    EXPECT_EQ(bmp.GetBitmap(), nullptr);
    EXPECT_EQ(GetObjectType(dc), 0u);
    EXPECT_EQ(GetObjectType(bitmap), 0u);
  }

  // Destroying a surface that was never created does nothing.
  { LWBmp never; }
}

TEST(WBmp, RefusedCreationsLeaveTheObjectEmptyAndGetImageFails)
{
  struct Case {
    const char* what;
    int width, height, bits;
  } cases[] = {
    { "24 bits per pixel", 4, 4, 24 },
    { "zero width", 0, 4, 32 },
    { "negative height", 4, -4, 32 },
    { "larger than the drawing layer allows", 100000, 100000, 32 },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LWBmp bmp;
    ASSERT_NE(bmp.CreateCompatible(4, 4, 4, 4, 0, 0, true), nullptr);
    HDC previous = bmp.GetDC();
    EXPECT_EQ(bmp.CreateDibSection(c.width, c.height, c.bits, nullptr), nullptr);
    EXPECT_EQ(bmp.GetDC(), nullptr);
    EXPECT_EQ(bmp.GetBitmap(), nullptr);
    EXPECT_EQ(bmp.GetBits(), nullptr);
    EXPECT_EQ(GetObjectType(previous), 0u); // the earlier surface was released first
    LHMemPtr image = LRasterImage::CreateBlank(nullptr, 2, 2, true, false);
    ASSERT_FALSE(image.IsNull());
    EXPECT_FALSE(bmp.GetImage(image, false));
    EXPECT_TRUE(image.IsNull()); // no stale picture is left in the result
  }

  // A compatible surface the drawing layer cannot allocate.
  LWBmp big;
  EXPECT_EQ(big.CreateCompatible(16384, 16384, 16384, 16384, 0, 0, true), nullptr);
  EXPECT_EQ(big.GetDC(), nullptr);
}
