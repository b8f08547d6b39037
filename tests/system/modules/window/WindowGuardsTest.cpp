/*
 * Exercises two scope guards on a headless tree of frame, dialog and control. The disabler is
 * given an inner window but acts on the top-level one, and enables it again when the scope ends.
 * The shower acts on the window it is given and does its work once, either in Restore or at scope
 * end.
 */
#include <gtest/gtest.h>

#include "system/modules/window/LWindowDisabler.h"
#include "system/modules/window/LWindowShower.h"

#include <memory>

#include "platform/ui/framework/CWnd.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/WinUser.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

// Headless windows on the virtual clock: a frame, a child dialog and a control inside it.
class WindowGuards : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_NE(ui_use_headless(), nullptr);
    m_clock = std::make_unique<VirtualClockScope>();
    // The window class outlives a case, and registering the same name twice fails, so this is done
    // once per process.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc {};
      wc.lpfnWndProc = &DefWindowProcA;
      wc.lpszClassName = "GuardTestWnd";
      ASSERT_NE(RegisterClassA(&wc), 0);
      registered = true;
    }
    m_frame = CreateWindowExA(0, "GuardTestWnd", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    m_dialog = CreateWindowExA(0, "GuardTestWnd", "dialog", WS_CHILD, 0, 0, 200, 100, m_frame, nullptr, nullptr, nullptr);
    m_control = CreateWindowExA(0, "GuardTestWnd", "control", WS_CHILD, 0, 0, 50, 20, m_dialog, nullptr, nullptr, nullptr);
    ASSERT_TRUE(m_frame && m_dialog && m_control);
    m_controlWnd.Attach(m_control);
    m_dialogWnd.Attach(m_dialog);
  }
  void TearDown() override
  {
    // The wrappers let go of their handles before destroying the frame takes its children along.
    m_controlWnd.Detach();
    m_dialogWnd.Detach();
    if (IsWindow(m_frame))
      DestroyWindow(m_frame);
    MSG msg;
    // The bound keeps a queue that refills itself from hanging the run.
    for (int i = 0; i < 10000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
      DispatchMessageA(&msg);
    m_clock.reset();
  }

  std::unique_ptr<VirtualClockScope> m_clock;
  HWND m_frame { nullptr };
  HWND m_dialog { nullptr };
  HWND m_control { nullptr };
  CWnd m_controlWnd;
  CWnd m_dialogWnd;
};

TEST_F(WindowGuards, DisablerDisablesTheTopLevelWindowAndEndsWithItEnabled)
{
  {
    LWindowDisabler disabler(&m_controlWnd);
    EXPECT_EQ(disabler.Window(), m_frame);
    EXPECT_FALSE(IsWindowEnabled(m_frame));
    // IsWindowEnabled reads a window's own state, so a disabled ancestor does not show here.
    EXPECT_TRUE(IsWindowEnabled(m_control));
    disabler.Enable();
    EXPECT_TRUE(IsWindowEnabled(m_frame));
    disabler.Disable();
    EXPECT_FALSE(IsWindowEnabled(m_frame));
  }
  EXPECT_TRUE(IsWindowEnabled(m_frame));

  EnableWindow(m_frame, FALSE); // disabled already when the guard is made
  {
    LWindowDisabler disabler(&m_dialogWnd);
    EXPECT_FALSE(disabler.IsEnabled());
    EXPECT_FALSE(IsWindowEnabled(m_frame));
  }
  // The guard does not restore the earlier state: a frame disabled beforehand still ends up
  // enabled.
  EXPECT_TRUE(IsWindowEnabled(m_frame));

  LWindowDisabler none(nullptr);
  EXPECT_EQ(none.Window(), nullptr);
  CWnd unattached;
  LWindowDisabler noWindow(&unattached);
  EXPECT_EQ(noWindow.Window(), nullptr);
}

TEST_F(WindowGuards, ShowerEnablesAndShowsOnce)
{
  // IsWindowVisible would also need visible ancestors, and the frame is never shown, so the style
  // bit is read instead.
  auto shown = [](HWND hwnd) { return (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; };
  EnableWindow(m_dialog, FALSE);
  EXPECT_FALSE(shown(m_dialog));
  {
    LWindowShower shower(&m_dialogWnd);
    shower.Restore();
    EXPECT_TRUE(IsWindowEnabled(m_dialog));
    EXPECT_TRUE(shown(m_dialog));
    ShowWindow(m_dialog, SW_HIDE);
    shower.Restore(); // forgotten: nothing
    EXPECT_FALSE(shown(m_dialog));
  }
  EXPECT_FALSE(shown(m_dialog));
  EnableWindow(m_control, FALSE);
  {
    // Without a Restore call the destructor does the work.
    LWindowShower shower(&m_controlWnd);
  }
  EXPECT_TRUE(IsWindowEnabled(m_control));
  EXPECT_TRUE(shown(m_control));
}

} // namespace
