// What the desktop does to windows (maximise, minimise, restore) reaching the program as its
// styles and messages, and the rules of raising and focus between owned windows.

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>
#include <string>

#include "tests/platform/ui/UiTestSupport.h"

namespace {

std::vector<WPARAM> SizeKinds(HWND hwnd)
{
  std::vector<WPARAM> kinds;
  for (const LoggedMessage& m : UiTest::Log())
    if (m.hwnd == hwnd && m.message == WM_SIZE)
      kinds.push_back(m.wParam);
  return kinds;
}

bool SameRect(const RECT& a, const RECT& b)
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A title-bar double-click maximises the window: the program sees it maximised, and its
// placement keeps the size it had before as the restored one, whether the desktop tells the
// new size before or after the state.
TEST_F(UiTest, DesktopMaximiseMinimiseAndRestoreReachTheWindowsStyleAndPlacement)
{
  const RECT normal { 100, 80, 500, 380 }, full { 0, 0, 1024, 740 };
  HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, normal.left, normal.top, 400, 300);
  Log().clear();
  ui_input_native_state(frame, UiWindowState::Maximized);
  ui_input_native_rect(frame, full);
  ui_input_native_state(frame, UiWindowState::Maximized); // said again: nothing happens
  EXPECT_TRUE(IsZoomed(frame));
  EXPECT_FALSE(IsIconic(frame));
  auto kinds = SizeKinds(frame);
  ASSERT_EQ(kinds.size(), 2u); // the state, then the desktop's size
  EXPECT_EQ(kinds, std::vector<WPARAM>(2, SIZE_MAXIMIZED));
  WINDOWPLACEMENT wp {};
  ASSERT_TRUE(GetWindowPlacement(frame, &wp));
  EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMAXIMIZED));
  EXPECT_TRUE(SameRect(wp.rcNormalPosition, normal));
  RECT r;
  GetWindowRect(frame, &r);
  EXPECT_TRUE(SameRect(r, full));

  // Minimised from maximised, then back: maximised again, the restored size still kept.
  Log().clear();
  ui_input_native_state(frame, UiWindowState::Minimized);
  EXPECT_TRUE(IsIconic(frame));
  EXPECT_FALSE(IsZoomed(frame));
  EXPECT_EQ(SizeKinds(frame), std::vector<WPARAM> { SIZE_MINIMIZED });
  ASSERT_TRUE(GetWindowPlacement(frame, &wp));
  EXPECT_EQ(wp.showCmd, UINT(SW_SHOWMINIMIZED));
  EXPECT_TRUE(SameRect(wp.rcNormalPosition, normal));
  Log().clear();
  ui_input_native_state(frame, UiWindowState::Maximized);
  EXPECT_EQ(SizeKinds(frame), std::vector<WPARAM> { SIZE_MAXIMIZED });

  // Restored: the earlier rectangle at once, with a WM_SIZE of the restored kind and size.
  Log().clear();
  ui_input_native_state(frame, UiWindowState::Normal);
  EXPECT_FALSE(IsZoomed(frame));
  GetWindowRect(frame, &r);
  EXPECT_TRUE(SameRect(r, normal));
  EXPECT_EQ(SizeKinds(frame), std::vector<WPARAM> { SIZE_RESTORED });
  RECT client;
  GetClientRect(frame, &client);
  EXPECT_EQ(Of(WM_SIZE).back().lParam, MAKELPARAM(WORD(client.right), WORD(client.bottom)));
  // Moved by the desktop while restored: that is the new restored rectangle.
  const RECT moved { 120, 90, 520, 390 };
  ui_input_native_rect(frame, moved);
  ASSERT_TRUE(GetWindowPlacement(frame, &wp));
  EXPECT_EQ(wp.showCmd, UINT(SW_SHOWNORMAL));
  EXPECT_TRUE(SameRect(wp.rcNormalPosition, moved));

  // A child window has no state of its own on the desktop.
  HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, frame);
  ui_input_native_state(child, UiWindowState::Maximized);
  EXPECT_FALSE(IsZoomed(child));
}

// Bringing a window to the top raises its native window, also when it was active already (a
// full-screen view opened over it); an activation the desktop made is not raised again.
TEST_F(UiTest, BringingAWindowToTheTopRaisesItOnTheDesktop)
{
  HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND tool = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 20, 20, 100, 80, frame);
  std::vector<HWND>& raised = m_backend->Raised();

  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const Case cases[] = {
    { "SetWindowPos top", [&] { SetWindowPos(tool, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); } },
    { "SetWindowPos top, shown", [&] { SetWindowPos(tool, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW); } },
    { "BringWindowToTop", [&] { BringWindowToTop(tool); } },
    { "SetForegroundWindow", [&] { SetForegroundWindow(tool); } },
    { "SetActiveWindow", [&] { SetActiveWindow(tool); } },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool wasActive : { false, true }) {
      if (!wasActive)
        SetActiveWindow(frame);
      raised.clear();
      c.call();
      EXPECT_EQ(GetActiveWindow(), tool);
      EXPECT_TRUE(!raised.empty() && raised.back() == tool) << (wasActive ? "active before" : "inactive before");
    }
  }

  // Z-order alone, without activation, leaves the desktop's order to the desktop.
  SetActiveWindow(frame);
  raised.clear();
  SetWindowPos(tool, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(raised.empty());
  // The desktop activated the window (a click on its frame): it raised it itself.
  ui_input_native_activate(tool);
  EXPECT_EQ(GetActiveWindow(), tool);
  EXPECT_TRUE(raised.empty());
}

// A minimised window that is activated (shown minimised, or given the activation back by a
// window closing over it, as when a recording starts and its file dialog has just closed) stays
// minimised: it is never raised on the desktop, which would restore it. Shown normally it is.
TEST_F(UiTest, AMinimisedWindowIsActivatedWithoutBeingRaisedOnTheDesktop)
{
  std::vector<HWND>& raised = m_backend->Raised();
  HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND files = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 20, 20, 100, 80, frame);
  HWND status = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, 20, 20, 100, 80, frame);
  ASSERT_EQ(GetActiveWindow(), files);
  DestroyWindow(files);
  ASSERT_EQ(GetActiveWindow(), frame);

  raised.clear();
  ShowWindow(frame, SW_SHOWMINIMIZED);
  EXPECT_EQ(GetActiveWindow(), frame);
  EXPECT_TRUE(IsIconic(frame));
  ShowWindow(status, SW_SHOWNORMAL);
  SetWindowPos(status, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  EXPECT_EQ(GetActiveWindow(), status);
  for (const auto& [name, call] : std::vector<std::pair<const char*, std::function<void()>>> {
         { "SetActiveWindow", [&] { SetActiveWindow(frame); } },
         { "SetForegroundWindow", [&] { SetForegroundWindow(frame); } },
         { "BringWindowToTop", [&] { BringWindowToTop(frame); } },
         { "SW_MINIMIZE", [&] { ShowWindow(frame, SW_MINIMIZE); } },
         { "SW_SHOWMINIMIZED", [&] { ShowWindow(frame, SW_SHOWMINIMIZED); } },
       }) {
    SCOPED_TRACE(name);
    call();
    EXPECT_TRUE(IsIconic(frame));
    SetActiveWindow(status);
  }
  // The status window hidden: the activation goes back to the minimised frame.
  ShowWindow(status, SW_HIDE);
  EXPECT_EQ(GetActiveWindow(), frame);
  EXPECT_EQ(std::count(raised.begin(), raised.end(), frame), 0);

  ShowWindow(frame, SW_SHOWNORMAL);
  EXPECT_FALSE(IsIconic(frame));
  EXPECT_TRUE(!raised.empty() && raised.back() == frame);
}

// The owned window that had the focus goes while its owner is minimised (a recording ends):
// once the owner is restored its keys work again, whoever restores it.
TEST_F(UiTest, FocusReturnsToTheOwnerWhenAFocusedOwnedWindowIsDestroyed)
{
  for (const bool byDesktop : { false, true }) {
    SCOPED_TRACE(byDesktop ? "restored by the desktop" : "restored by the program");
    HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
    HWND view = Make(WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, frame);
    SetFocus(view);
    HWND status = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, 20, 20, 100, 80, frame);
    HWND button = Make(WS_CHILD | WS_VISIBLE, 5, 5, 40, 20, status);
    ShowWindow(frame, SW_SHOWMINIMIZED);
    ShowWindow(status, SW_SHOWNORMAL);
    SetFocus(button);
    ASSERT_EQ(GetActiveWindow(), status);

    DestroyWindow(status);
    EXPECT_EQ(GetActiveWindow(), frame);
    EXPECT_EQ(GetFocus(), nullptr); // a minimised window holds no focus
    if (byDesktop)
      ui_input_native_state(frame, UiWindowState::Normal);
    else
      ShowWindow(frame, SW_SHOWNORMAL);
    EXPECT_EQ(GetFocus(), frame);
    Log().clear();
    ui_input_key('K', true);
    ui_input_key('K', false);
    Pump();
    EXPECT_EQ(Messages(frame, { WM_KEYDOWN, WM_SYSKEYDOWN }), std::vector<UINT> { WM_KEYDOWN });
    DestroyWindow(frame);
  }

  // Not minimised: the owner is activated and takes the focus at once.
  HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND dialog = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 20, 20, 100, 80, frame);
  ASSERT_EQ(GetFocus(), dialog);
  DestroyWindow(dialog);
  EXPECT_EQ(GetActiveWindow(), frame);
  EXPECT_EQ(GetFocus(), frame);
}

// A tool window over a full-screen view, both owned by the frame under them, is closed: the
// keyboard goes to the view that the user sees under it, not to the frame hidden behind the
// view; and the frame, activated, stays under the view it owns, as on the desktop.
TEST_F(UiTest, ClosingAWindowHandsTheKeyboardToTheWindowSeenUnderIt)
{
  for (const bool destroy : { false, true }) {
    SCOPED_TRACE(destroy ? "destroyed" : "hidden");
    HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200);
    HWND view = Make(WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, frame);
    HWND tool = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 20, 20, 100, 80, frame);
    ASSERT_EQ(GetActiveWindow(), tool);
    if (destroy)
      DestroyWindow(tool);
    else
      ShowWindow(tool, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), view);
    EXPECT_EQ(GetFocus(), view);
    Log().clear();
    ui_input_key(VK_SPACE, true);
    ui_input_key(VK_SPACE, false);
    Pump();
    EXPECT_EQ(Messages(nullptr, { WM_KEYDOWN }), std::vector<UINT> { WM_KEYDOWN });
    EXPECT_EQ(Messages(view, { WM_KEYDOWN }), std::vector<UINT> { WM_KEYDOWN });

    SetActiveWindow(frame);
    EXPECT_EQ(WindowFromPoint(POINT { 150, 150 }), view);
    DestroyWindow(frame);
  }
}

// Keys go to the window that has the keyboard when they are taken from the queue: typed ahead of
// the window that a key before them opens (Alt+Enter, then at once E for the full-screen view),
// also once the window they were typed into is gone; and a key typed while the active window had
// no focus (minimised) is a plain key, not a system key, for the window that has the focus by
// the time it is taken.
TEST_F(UiTest, KeysTypedAheadGoToTheWindowThatHasTheKeyboardWhenTaken)
{
  for (const bool closeTheFirst : { false, true }) {
    SCOPED_TRACE(closeTheFirst ? "the first window closes" : "the first window stays");
    HWND next = nullptr;
    HWND first = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, "UiTestWnd",
      [&](HWND h, UINT message, WPARAM key, LPARAM, LRESULT&) {
        if (message == WM_KEYDOWN && key == VK_RETURN) {
          next = Make(WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, closeTheFirst ? nullptr : h);
          if (closeTheFirst)
            DestroyWindow(h);
        }
        return false;
      });
    ASSERT_EQ(GetFocus(), first);
    Log().clear();
    for (const int key : { int(VK_RETURN), int('E') }) {
      ui_input_key(key, true);
      ui_input_key(key, false);
    }
    Pump();
    ASSERT_NE(next, nullptr);
    const std::vector<LoggedMessage> downs = Of(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[1].hwnd, next);
    EXPECT_EQ(downs[1].wParam, WPARAM('E'));
    EXPECT_TRUE(Of(WM_SYSKEYDOWN).empty());
    DestroyWindow(next);
    if (IsWindow(first))
      DestroyWindow(first);
  }

  // The status window over the minimised frame goes (an aborted recording): the frame is active
  // without the focus until it is restored.
  HWND frame = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200);
  HWND status = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, 20, 20, 100, 80, frame);
  ShowWindow(frame, SW_SHOWMINIMIZED);
  ShowWindow(status, SW_SHOWNORMAL);
  DestroyWindow(status);
  ASSERT_EQ(GetActiveWindow(), frame);
  ASSERT_EQ(GetFocus(), nullptr);
  Log().clear();
  ui_input_key('K', true);
  ShowWindow(frame, SW_SHOWNORMAL);
  Pump();
  EXPECT_EQ(Messages(frame, { WM_KEYDOWN, WM_SYSKEYDOWN }), std::vector<UINT> { WM_KEYDOWN });
  ui_input_key('K', false);
}

} // namespace
