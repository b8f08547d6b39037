// The window's own artwork: the grey spot bitmap 2191 and the window icon 2199, as the texture
// builder and the window's creation load them. NZQ_SCREENSHOT_DIR=<folder> also writes them
// there as PPM pictures (drawn over grey).

#include "beamscape/window/BeamscapeResources.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/gdi/CDC.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinCtrl.h"

namespace {

// Draws an icon at its loaded size over grey into a 40 x 40 bitmap and gives the pixel reader.
class Canvas {
public:
  Canvas()
  {
    m_dc.CreateCompatibleDC(nullptr);
    m_bitmap = CreateBitmap(kSide, kSide, 1, 32, nullptr);
    m_old = SelectObject(m_dc, m_bitmap);
    m_dc.FillSolidRect(0, 0, kSide, kSide, kGrey);
  }
  ~Canvas()
  {
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
  }
  COLORREF At(int x, int y) { return m_dc.GetPixel(x, y); }
  void Save(const char* name)
  {
    const char* dir = std::getenv("NZQ_SCREENSHOT_DIR");
    if (!dir)
      return;
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << kSide << " " << kSide << "\n255\n";
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const COLORREF c = At(x, y);
        const char rgb[3] = { char(GetRValue(c)), char(GetGValue(c)), char(GetBValue(c)) };
        out.write(rgb, 3);
      }
  }
  static constexpr int kSide = 40;
  static constexpr COLORREF kGrey = RGB(128, 128, 128);
  CDC m_dc;

private:
  HBITMAP m_bitmap { nullptr };
  HGDIOBJ m_old { nullptr };
};

TEST(BeamscapeResources, SpotIsAGreyRoundSpot)
{
  register_beamscape_resources();
  EXPECT_EQ(beamscape_spot_value(0.0f), 255);
  EXPECT_EQ(beamscape_spot_value(2.0f), 255);
  EXPECT_EQ(beamscape_spot_value(13.0f), 0);
  int previous = 255;
  for (float r = 2.0f; r <= 13.0f; r += 0.25f) { // falls smoothly, never rises
    const int v = beamscape_spot_value(r);
    EXPECT_LE(v, previous) << r;
    EXPECT_LE(previous - v, 20) << r;
    previous = v;
  }
  const UiImage* spot = ui_find_image(UiResourceType::Bitmap, IDB_BEAMSCAPE_SPOT);
  ASSERT_NE(spot, nullptr);
  ASSERT_EQ(spot->width, 32);
  ASSERT_EQ(spot->height, 32);
  for (int i = 0; i < 32 * 32; ++i) {
    const std::uint32_t p = spot->pixels[i];
    ASSERT_EQ(p & 0xFF, (p >> 8) & 0xFF) << i; // grey
    ASSERT_EQ(p & 0xFF, (p >> 16) & 0xFF) << i;
  }
  EXPECT_EQ(spot->pixels[0] & 0xFF, 0u);
  EXPECT_EQ(spot->pixels[16 * 32 + 16] & 0xFF, 255u);
  // Symmetric about the middle, so rows read bottom-up give the same spot.
  EXPECT_EQ(spot->pixels[3 * 32 + 10], spot->pixels[28 * 32 + 10]);
  EXPECT_EQ(spot->pixels[10 * 32 + 3], spot->pixels[10 * 32 + 28]);
}

TEST(BeamscapeResources, WindowIconAtTheSystemSizeAndAt16)
{
  register_beamscape_resources();
  const UiImage* icon = ui_find_image(UiResourceType::Icon, IDI_BEAMSCAPE);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 32);
  EXPECT_EQ(icon->pixels[0] >> 24, 0u); // rounded corners are transparent
  EXPECT_EQ(icon->pixels[16 * 32 + 16] >> 24, 255u);

  struct Case {
    int cx;
    UINT flags;
    int size;
    const char* name;
  };
  const Case cases[] = { { 0, LR_DEFAULTSIZE, 32, "icon2199-32" }, { 16, 0, 16, "icon2199-16" } };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    HICON handle = static_cast<HICON>(LoadImageA(nullptr, MAKEINTRESOURCEA(IDI_BEAMSCAPE), IMAGE_ICON, c.cx, c.cx, c.flags));
    ASSERT_NE(handle, nullptr);
    Canvas canvas;
    ASSERT_TRUE(DrawIconEx(canvas.m_dc, 0, 0, handle, 0, 0, 0, nullptr, 0));
    canvas.Save(c.name);
    EXPECT_EQ(canvas.At(0, 0), Canvas::kGrey);          // a transparent corner
    EXPECT_NE(canvas.At(c.size / 2, c.size / 2), Canvas::kGrey); // the icon
    EXPECT_EQ(canvas.At(c.size + 1, c.size / 2), Canvas::kGrey); // nothing beyond its size
    // The glowing spot near the bottom is white.
    const COLORREF spot = canvas.At(c.size / 2, c.size * 26 / 32);
    EXPECT_GT(GetRValue(spot) + GetGValue(spot) + GetBValue(spot), 600);
    DestroyIcon(handle);
  }
}

} // namespace
