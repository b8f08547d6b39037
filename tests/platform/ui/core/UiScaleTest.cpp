// The desktop's text scale: where it comes from.

#include <cmath>

#include "platform/gdi/CFont.h"
#include "platform/ui/core/UiScale.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

TEST(UiScale, SourcesCombineAsTheToolkitsDo)
{
  struct Case {
    const char* gdk;
    const char* gdkDpi;
    const char* qt;
    const char* resources;
    double scale;
  };
  const Case cases[] = {
    { nullptr, nullptr, nullptr, nullptr, 1.0 },
    { nullptr, nullptr, nullptr, "Xft.antialias:\t1\nXft.dpi:\t96\n", 1.0 },
    { nullptr, nullptr, nullptr, "Xcursor.size:\t24\nXft.dpi:\t192\nXft.hinting:\t1\n", 2.0 },
    { nullptr, nullptr, nullptr, "Xft.dpi: 144", 1.5 },
    { nullptr, nullptr, nullptr, "Xft.dpi:\t120\nXft.dpi:\t192\n", 2.0 },  // the last entry wins
    { nullptr, nullptr, nullptr, "*.dpi:\t192\nXft.dpiX:\t192\n", 1.0 },   // other names
    { "2", nullptr, nullptr, nullptr, 2.0 },
    { "2", "0.5", nullptr, "Xft.dpi:\t192\n", 2.0 },                        // GTK's usual pair on a 200 % session
    { nullptr, "1.25", nullptr, nullptr, 1.25 },
    { "2", nullptr, "3", nullptr, 2.0 },                                   // GTK's variables before Qt's
    { nullptr, nullptr, "1.5", "Xft.dpi:\t96\n", 1.5 },
    { "", "", "", "", 1.0 },
    { "two", "-1", "0", "Xft.dpi:\tlarge\n", 1.0 },                         // not numbers: unset
    { "0.5", nullptr, nullptr, nullptr, 1.0 },                              // no whole scale below 1
    { "16", nullptr, nullptr, nullptr, 4.0 },                               // at most 4
    { nullptr, "0.1", nullptr, nullptr, 0.5 },                              // at least 0.5
  };
  for (const Case& c : cases) {
    UiScaleSources sources;
    sources.gdkScale = c.gdk;
    sources.gdkDpiScale = c.gdkDpi;
    sources.qtScaleFactor = c.qt;
    sources.xResources = c.resources;
    EXPECT_DOUBLE_EQ(ui_scale_from(sources), c.scale)
      << (c.gdk ? c.gdk : "-") << " " << (c.gdkDpi ? c.gdkDpi : "-") << " " << (c.qt ? c.qt : "-") << " "
      << (c.resources ? c.resources : "-");
  }
}

// Fonts made by point size (the About box's product name) follow the scale as the dialog fonts
// do: the screen's resolution goes with it.
TEST(UiScale, PointFontsFollowTheScale)
{
  int heights[2] {};
  for (int s = 1; s <= 2; ++s) {
    ui_set_text_scale(s);
    EXPECT_EQ(gdi_screen_dpi(), 96 * s);
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(100, "MS Sans Serif"));
    LOGFONTA lf {};
    font.GetLogFont(&lf);
    heights[s - 1] = lf.lfHeight;
  }
  ui_set_text_scale(1.0);
  EXPECT_EQ(heights[0], -13);
  EXPECT_EQ(heights[1], -27);
}

} // namespace
