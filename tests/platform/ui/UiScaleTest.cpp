// The desktop's text scale: where it comes from, and what it enlarges.

#include <cmath>

#include "platform/ui/UiScale.h"
#include "platform/ui/WinCtrl.h"
#include "platform/ui/WinMenu.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

// Fills a UiScaleSources from each row and compares the result of ui_scale_from with the row's
// scale. No window is needed, so this is a plain TEST without the UiTest fixture.
TEST(UiScale, SourcesCombineAsTheToolkitsDo)
{
  // The rows below are positional, so reordering these fields would silently change what each row
  // tests.
  struct Case {
    const char* gdk;
    const char* gdkDpi;
    const char* qt;
    const char* resources;
    double scale;
  };
  // An Xft.dpi of 96 stands for scale 1, so 144 gives 144 / 96 = 1.5 and 192 gives 2.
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
    // The rows have no names, so a failure prints the four inputs, with a dash for a null one.
    // EXPECT lets the remaining rows run.
    EXPECT_DOUBLE_EQ(ui_scale_from(sources), c.scale)
      << (c.gdk ? c.gdk : "-") << " " << (c.gdkDpi ? c.gdkDpi : "-") << " " << (c.qt ? c.qt : "-") << " "
      << (c.resources ? c.resources : "-");
  }
}

const UiDialogItem kItems[] = {
  { WC_STATICA, "Available &things:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 7, 10, 70, 8 },
  { WC_BUTTONA, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 24, 50, 14 },
};

// DS_SETFONT makes the face and point size below count. Dialog units derive from that font, which
// is why the dialog's pixel size grows with it.
const UiDialogTemplate kDialog = [] {
  UiDialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | DS_SETFONT;
  t.cx = 100;
  t.cy = 44;
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = kItems;
  t.itemCount = int(std::size(kItems));
  return t;
}();

INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

struct Measured {
  SIZE dialog;
  SIZE label;
  int menuBar;
  int scrollBar;
};

// Sets the scale before creating the dialog, so that the font, layout and metrics are all taken at
// it. The scale stays set on return; the fixture's TearDown puts it back.
Measured MeasureAt(double scale)
{
  ui_set_text_scale(scale);
  Measured m {};
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, nullptr, &QuietProc, 0);
  EXPECT_NE(dlg, nullptr);
  // ASSERT_NE works only in functions returning void, so a failed creation is reported above and
  // returns zeros here.
  if (!dlg)
    return m;
  RECT r;
  GetClientRect(dlg, &r);
  m.dialog = SIZE { r.right, r.bottom };
  HDC dc = GetDC(dlg);
  // A fresh DC does not carry the dialog's font, so it is selected for the measurement and the old
  // one put back before the release.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0)));
  RECT box {};
  // DT_CALCRECT only grows the box to the text and draws nothing.
  DrawTextA(dc, "Available &things:", -1, &box, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(dlg, dc);
  m.label = SIZE { box.right, box.bottom };
  m.menuBar = GetSystemMetrics(SM_CYMENU);
  m.scrollBar = GetSystemMetrics(SM_CXVSCROLL);
  DestroyWindow(dlg);
  return m;
}

class UiScaleTest : public UiTest {
protected:
  void TearDown() override
  {
    // The scale outlives a test, so it is reset even after a failed one.
    ui_set_text_scale(1.0);
    UiTest::TearDown();
  }
};

TEST_F(UiScaleTest, TwiceTheScaleGivesTwiceTheDialogFontAndMetrics)
{
  const Measured one = MeasureAt(1.0);
  const Measured two = MeasureAt(2.0);
  EXPECT_EQ(one.menuBar, 20);
  EXPECT_EQ(one.scrollBar, 17);
  EXPECT_EQ(two.menuBar, 40);
  EXPECT_EQ(two.scrollBar, 34);
  // The font is 8 points at 192 dpi (21 pixels, against 11 at 96), and the dialog follows it.
  for (const auto& [a, b] : { std::pair { one.dialog.cx, two.dialog.cx }, std::pair { one.dialog.cy, two.dialog.cy },
                              std::pair { one.label.cx, two.label.cx }, std::pair { one.label.cy, two.label.cy } }) {
    // Whole-pixel rounding keeps the ratio from being exactly 2: for 11 and 21, 2100 lies between
    // 1980 and 2310.
    EXPECT_GE(b * 100, a * 180) << a << " -> " << b;
    EXPECT_LE(b * 100, a * 210) << a << " -> " << b;
  }
  // Measuring a third time catches anything kept from scale 2.
  const Measured again = MeasureAt(1.0);
  EXPECT_EQ(again.dialog.cx, one.dialog.cx) << "back at 1, the sizes are today's again";
  EXPECT_EQ(again.label.cx, one.label.cx);
}

} // namespace
