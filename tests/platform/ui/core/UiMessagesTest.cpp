/*
 * Drives the platform's window functions and checks which messages they deliver, in what order and
 * at what time. Tests make windows through Make, then compare the recorded messages with exact
 * lists: Messages filters the log by window and message kind, with nullptr taking in all windows,
 * and Of picks out one kind. The log is cleared between steps so that a comparison covers one
 * step. Timer tests move a virtual clock by hand and pump after each move, while the cross-thread
 * test switches to real time.
 */
#include <atomic>
#include <thread>

#include "platform/base/Handles.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

// Only these kinds take part in the creation checks, so other messages a window receives meanwhile
// do not upset the exact comparison.
const std::vector<UINT> kLifecycle = { WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
  WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY, WM_WINDOWPOSCHANGED };

TEST_F(UiTest, CreateShowFocusSizeAndDestroyComeInWindowsOrder)
{
  HWND top = Make(WS_POPUP | WS_VISIBLE, 10, 20, 200, 100);
  ASSERT_NE(top, nullptr);
  // Being visible and top-level, the window is also activated and focused. The child below gets
  // neither message, nor WM_GETMINMAXINFO.
  EXPECT_EQ(Messages(top, kLifecycle), (std::vector<UINT> { WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE,
                                         WM_SHOWWINDOW, WM_WINDOWPOSCHANGED, WM_ACTIVATE, WM_SETFOCUS }));
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), top);
  const auto size = Of(WM_SIZE);
  ASSERT_EQ(size.size(), 1u);
  EXPECT_EQ(LOWORD(DWORD(size[0].lParam)), 200);
  EXPECT_EQ(HIWORD(DWORD(size[0].lParam)), 100);

  Log().clear();
  HWND child = Make(WS_CHILD | WS_VISIBLE, 5, 6, 50, 40, top);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Messages(child, kLifecycle),
    (std::vector<UINT> { WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED }));
  EXPECT_EQ(GetParent(child), top);
  POINT p { 0, 0 };
  ClientToScreen(child, &p);
  // The popup has no frame, so its client area starts at 10, 20; the child's 5, 6 is added to
  // that.
  EXPECT_EQ(p.x, 15);
  EXPECT_EQ(p.y, 26);

  Log().clear();
  SetFocus(child);
  // Both windows are searched here: the one losing the focus must hear of it before the one
  // gaining it.
  EXPECT_EQ(Messages(nullptr, { WM_SETFOCUS, WM_KILLFOCUS }), (std::vector<UINT> { WM_KILLFOCUS, WM_SETFOCUS }));
  EXPECT_EQ(Log().front().hwnd, top);

  Log().clear();
  MoveWindow(child, 7, 8, 60, 30, TRUE);
  EXPECT_EQ(Messages(child, { WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE }),
    (std::vector<UINT> { WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE }));
  RECT r;
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 60);
  EXPECT_EQ(r.bottom, 30);

  Log().clear();
  EXPECT_TRUE(DestroyWindow(top));
  const auto order = Messages(nullptr, { WM_DESTROY, WM_NCDESTROY, WM_KILLFOCUS });
  // The child holds the focus, so there is one WM_KILLFOCUS ahead of the two pairs for parent and
  // child.
  EXPECT_EQ(order, (std::vector<UINT> { WM_KILLFOCUS, WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY }));
  const auto destroys = Of(WM_DESTROY);
  const auto ncdestroys = Of(WM_NCDESTROY);
  EXPECT_EQ(destroys[0].hwnd, top); // parent first, then children
  EXPECT_EQ(ncdestroys[0].hwnd, child); // children are gone before the parent
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(m_backend->NativeWindowCount(), 0);
}

TEST_F(UiTest, CreateRefusedByWmCreateLeavesNoWindow)
{
  HWND hwnd = Make(WS_POPUP, 0, 0, 10, 10, nullptr, "UiTestWnd", [](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
    if (m != WM_CREATE)
      return false;
    // Answering WM_CREATE with -1 refuses the window. It has already passed WM_NCCREATE, so it is
    // still taken down with WM_DESTROY and WM_NCDESTROY.
    r = -1;
    return true;
  });
  EXPECT_EQ(hwnd, nullptr);
  EXPECT_EQ(Messages(nullptr, { WM_DESTROY, WM_NCDESTROY }), (std::vector<UINT> { WM_DESTROY, WM_NCDESTROY }));
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(UiTest, SendMessageIsReentrantAndSurvivesDestroyInsideHandler)
{
  int depth = 0, maxDepth = 0;
  HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, "UiTestWnd",
    [&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT& r) {
      if (m == WM_USER) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // Sends nest for w = 0, 1, 2 and 3. The innermost answers 100 and the three outer ones add
        // 1 each, giving 103 at a depth of 4.
        r = w < 3 ? SendMessageA(h, WM_USER, w + 1, 0) + 1 : 100;
        --depth;
        return true;
      }
      if (m == WM_USER + 1) {
        // Posted before the window is destroyed, so there is a queued message to drop.
        PostMessageA(h, WM_USER + 2, 0, 0);
        DestroyWindow(h); // the window goes away under its own handler
        r = 7;
        return true;
      }
      return false;
    });
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 103);
  EXPECT_EQ(maxDepth, 4);

  Log().clear();
  EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 0, 0), 7);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(SendMessageA(hwnd, WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 0, 0));
  Pump();
  EXPECT_TRUE(Of(WM_USER + 2).empty()); // posted messages of a destroyed window are dropped
}

TEST_F(UiTest, PostedMessagesFromAnotherThreadArriveInOrderAndWakeTheLoop)
{
  clock_set_real(); // the wait below is bounded by real time
  HWND hwnd = Make(WS_POPUP, 0, 0, 10, 10);
  constexpr int kCount = 200;
  std::thread poster([hwnd] {
    for (int i = 0; i < kCount; ++i)
      PostMessageA(hwnd, WM_APP, WPARAM(i), 0);
  });
  std::vector<WPARAM> got;
  for (int rounds = 0; rounds < 1000 && int(got.size()) < kCount; ++rounds) {
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 5000, QS_ALLINPUT) == WAIT_TIMEOUT)
      break;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
      if (msg.message == WM_APP)
        got.push_back(msg.wParam);
  }
  // Joined before the assertion, which may leave the function: destroying a thread that is still
  // joinable ends the program.
  poster.join();
  ASSERT_EQ(int(got.size()), kCount);
  for (int i = 0; i < kCount; ++i)
    EXPECT_EQ(got[std::size_t(i)], WPARAM(i));
}

TEST_F(UiTest, MsgWaitEndsOnSignalledHandleBeforeMessages)
{
  // Manual reset and already signalled: a successful wait does not clear it, so ResetEvent has to.
  HANDLE ev = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HWND hwnd = Make(WS_POPUP, 0, 0, 10, 10);
  PostMessageA(hwnd, WM_APP, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  ResetEvent(ev);
  // With one handle in the list, index 1 stands for waiting input.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  Pump();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), DWORD(WAIT_TIMEOUT));
  CloseHandle(ev);
}

TEST_F(UiTest, QuitEndsGetMessageAfterPostedMessages)
{
  HWND hwnd = Make(WS_POPUP, 0, 0, 10, 10);
  PostMessageA(hwnd, WM_APP, 1, 0);
  // WM_QUIT is held back until the queue is empty, so the earlier post comes out first.
  PostQuitMessage(3);
  MSG msg;
  ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, UINT(WM_APP));
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(UiTest, TimersFireWhenTheVirtualClockPassesAndCollapseMissedTicks)
{
  HWND hwnd = Make(WS_POPUP, 0, 0, 10, 10);
  ASSERT_EQ(SetTimer(hwnd, 1, 100, nullptr), 1u);
  Pump();
  EXPECT_TRUE(Of(WM_TIMER).empty());
  clock_advance_us(99'000);
  Pump();
  EXPECT_TRUE(Of(WM_TIMER).empty());
  clock_advance_us(1'000);
  Pump();
  ASSERT_EQ(Of(WM_TIMER).size(), 1u);
  EXPECT_EQ(Of(WM_TIMER)[0].wParam, 1u);
  // The message carries the time of the tick in milliseconds, 100 ms after the start.
  EXPECT_EQ(DWORD(GetMessageTime()), DWORD((kStartUs + 100'000) / 1000));
  clock_advance_us(350'000); // three periods missed: one message
  Pump();
  EXPECT_EQ(Of(WM_TIMER).size(), 2u);
  EXPECT_TRUE(KillTimer(hwnd, 1));
  clock_advance_us(1'000'000);
  Pump();
  EXPECT_EQ(Of(WM_TIMER).size(), 2u);
  EXPECT_FALSE(KillTimer(hwnd, 1));

  // A timer of the thread calls its procedure through DispatchMessage.
  static int calls = 0;
  // Static, because a lambda must capture nothing to serve as a timer procedure; reset so that a
  // repeated run counts from zero.
  calls = 0;
  const UINT_PTR id = SetTimer(nullptr, 0, 5, [](HWND, UINT, UINT_PTR, DWORD) { ++calls; });
  ASSERT_NE(id, 0u);
  clock_advance_us(9'000);
  Pump();
  EXPECT_EQ(calls, 0); // the period is at least 10 ms
  clock_advance_us(1'000);
  Pump();
  EXPECT_EQ(calls, 1);
  KillTimer(nullptr, id);
}

TEST_F(UiTest, GetMessageSleepsUntilTheVirtualClockReachesATimer)
{
  HWND hwnd = Make(WS_POPUP, 0, 0, 10, 10);
  SetTimer(hwnd, 9, 50, nullptr);
  std::atomic<bool> done { false };
  std::thread stepper([&] {
    // Steps until the loop has taken its timer; bounded in count.
    for (int i = 0; i < 2000 && !done.load(); ++i) {
      // The timer is due after 50 of these 1 ms steps; the limit of 2000 keeps the thread from
      // running on for good.
      clock_advance_us(1'000);
      std::this_thread::yield();
    }
  });
  MSG msg;
  const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
  done = true;
  stepper.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(msg.message, UINT(WM_TIMER));
  EXPECT_EQ(msg.wParam, 9u);
}

} // namespace
