// The desktop's text scale: what it enlarges in a dialog of standard controls.

#include <cmath>

#include "platform/ui/core/UiScale.h"
#include "platform/ui/core/WinCtrl.h"
#include "platform/ui/core/WinMenu.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

// Builds the same small dialog at different text scales and compares pixel sizes. Each measurement
// sets the scale, creates the dialog, reads its client size, label text extent and two system
// metrics, then destroys it; the scale stays set until the next measurement or the fixture's
// teardown.
const UiDialogItem kItems[] = {
  { WC_STATICA, "Available &things:", 0xFFFF, WS_VISIBLE | SS_LEFT, 0, 7, 10, 70, 8 },
  { WC_BUTTONA, "OK", IDOK, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 24, 50, 14 },
};

const UiDialogTemplate kDialog = TestDialog(WS_POPUP | WS_CAPTION | DS_SETFONT, 100, 44, nullptr, kItems);

struct Measured {
  SIZE dialog;
  SIZE label;
  int menuBar;
  int scrollBar;
};

Measured MeasureAt(double scale)
{
  // Must come before the dialog is created, as creation turns the template's dialog units into
  // pixels.
  ui_set_text_scale(scale);
  Measured m {};
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, nullptr, &QuietProc, 0);
  EXPECT_NE(dlg, nullptr);
  // A non-void function can't use ASSERT_NE; the zeros returned here would pass the ratio checks,
  // so the EXPECT_NE above is what reports the failure.
  if (!dlg)
    return m;
  RECT r;
  GetClientRect(dlg, &r);
  m.dialog = SIZE { r.right, r.bottom };
  HDC dc = GetDC(dlg);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(dlg, WM_GETFONT, 0, 0)));
  RECT box {};
  // DT_CALCRECT draws nothing and grows the empty box to the text's extent in the dialog's font;
  // the & marks the underlined letter and adds no width.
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
    // Whole-number bounds of 1.8 and 2.1 times leave room for rounding: 11 to 21 pixels gives
    // 2100, between 1980 and 2310.
    EXPECT_GE(b * 100, a * 180) << a << " -> " << b;
    EXPECT_LE(b * 100, a * 210) << a << " -> " << b;
  }
  const Measured again = MeasureAt(1.0);
  EXPECT_EQ(again.dialog.cx, one.dialog.cx) << "back at 1, the sizes are today's again";
  EXPECT_EQ(again.label.cx, one.label.cx);
}

} // namespace
