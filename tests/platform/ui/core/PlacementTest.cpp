// Windows the program places stay wholly on the screen, the desktop's frame included.

#include "platform/ui/core/UiPlacement.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

constexpr RECT kWork { 0, 0, 1000, 700 };
constexpr RECT kFrame { 4, 24, 4, 4 }; // borders and a title bar
constexpr SIZE kNoMinimum { 0, 0 };

TEST(Placement, FitsTheFramedWindowIntoTheWorkArea)
{
  struct Case {
    const char* what;
    RECT window;
    bool sizable;
    SIZE minimum;
    RECT fitted;
  };
  const Case cases[] = {
    { "inside already", { 100, 100, 400, 300 }, false, kNoMinimum, { 100, 100, 400, 300 } },
    { "title bar above the screen", { 100, 0, 400, 200 }, false, kNoMinimum, { 100, 24, 400, 224 } },
    { "left border off the screen", { -104, 300, 196, 400 }, false, kNoMinimum, { 4, 300, 304, 400 } },
    { "past the right and bottom edges", { 900, 650, 1100, 750 }, false, kNoMinimum, { 796, 596, 996, 696 } },
    { "taller than the work area, fixed size: the title bar shows", { 100, -50, 400, 850 }, false, kNoMinimum,
      { 100, 24, 400, 924 } },
    { "taller than the work area, sizable: it shrinks", { 100, -50, 400, 850 }, true, kNoMinimum, { 100, 24, 400, 696 } },
    { "wider and taller, sizable, but not below its minimum", { -10, -10, 1500, 900 }, true, SIZE { 1200, 100 },
      { 4, 24, 1204, 696 } },
  };
  for (const Case& c : cases) {
    const RECT r = ui_fit_in_work_area(c.window, kFrame, kWork, c.sizable, c.minimum);
    EXPECT_EQ(r.left, c.fitted.left) << c.what;
    EXPECT_EQ(r.top, c.fitted.top) << c.what;
    EXPECT_EQ(r.right, c.fitted.right) << c.what;
    EXPECT_EQ(r.bottom, c.fitted.bottom) << c.what;
  }
}

class PlacementTest : public UiTest {
protected:
  void SetUp() override
  {
    UiTest::SetUp();
    m_backend->SetDesktopFrame(kFrame);
  }
  void TearDown() override
  {
    m_backend->SetDesktopFrame(RECT {});
    UiTest::TearDown();
  }
  static RECT Rect(HWND hwnd)
  {
    RECT r {};
    GetWindowRect(hwnd, &r);
    return r;
  }
};

// A captioned window is fitted when it is first shown; the place the user or the program gives
// it afterwards stands, and windows without a caption (pop-ups, full screen) are left alone.
TEST_F(PlacementTest, ACaptionedWindowIsFittedAtItsFirstShowingOnly)
{
  HWND dialog = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, 300, -30, 200, 100);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Rect(dialog).top, -30) << "placed while hidden";
  ShowWindow(dialog, SW_SHOW);
  EXPECT_EQ(Rect(dialog).top, kFrame.top) << "shown: its title bar on the screen";
  EXPECT_EQ(Rect(dialog).left, 300);
  SetWindowPos(dialog, nullptr, 300, -10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ShowWindow(dialog, SW_HIDE);
  ShowWindow(dialog, SW_SHOW);
  EXPECT_EQ(Rect(dialog).top, -10) << "shown again where it was put";

  HWND bare = Make(WS_POPUP, -50, -50, 200, 100);
  ShowWindow(bare, SW_SHOWNA);
  EXPECT_EQ(Rect(bare).top, -50);

  // Created visible, a sizable window taller than the work area shrinks into it.
  HWND tall = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 2000);
  const RECT work = [] {
    MONITORINFO mi;
    GetMonitorInfoA(MonitorFromPoint(POINT { 0, 0 }, MONITOR_DEFAULTTOPRIMARY), &mi);
    return mi.rcWork;
  }();
  EXPECT_EQ(Rect(tall).top, work.top + kFrame.top);
  EXPECT_EQ(Rect(tall).bottom, work.bottom - kFrame.bottom);
}

} // namespace
