#include <cstdlib>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/backend/sdl/SdlBackend.h"
#include "platform/ui/core/WinUser.h"
#include "tests/platform/ui/PinDriverLibraries.h"

namespace {

int g_clicks = 0;

LRESULT SmokeProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_LBUTTONDOWN && GET_X_LPARAM(l) == 5 && GET_Y_LPARAM(l) == 6)
    ++g_clicks;
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcA(h, m, w, l);
}

// The real backend once, through SDL2's offscreen driver: a window is created, painted and
// presented, an SDL2 click comes back as WM_LBUTTONDOWN, and the screen has a monitor.
TEST(UiSdlSmoke, WindowPresentsAndReceivesInput)
{
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SdlBackend* sdl = ui_make_sdl_backend();
  ASSERT_NE(sdl, nullptr) << "SDL2 could not start";
  pin_driver_libraries();
  ui_set_backend(sdl);
  WNDCLASSA wc;
  wc.lpfnWndProc = &SmokeProc;
  wc.lpszClassName = "SdlSmokeWnd";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND hwnd = CreateWindowExA(0, "SdlSmokeWnd", "Smoke", WS_POPUP | WS_VISIBLE, 10, 20, 100, 80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  pin_driver_libraries(); // the offscreen driver loads EGL with its first window
  MSG msg;
  for (int i = 0; i < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
    DispatchMessageA(&msg);
  EXPECT_GT(sdl->PresentCount(), 0);
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);

  SDL_Event e {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = sdl->NativeId(hwnd);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = 5;
  e.button.y = 6;
  ASSERT_NE(e.button.windowID, 0u);
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  for (int i = 0; i < 100 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
    DispatchMessageA(&msg);
  EXPECT_EQ(g_clicks, 1);

  DestroyWindow(hwnd);
  UnregisterClassA("SdlSmokeWnd", nullptr);
  ui_set_backend(new HeadlessBackend()); // the other tests run headless
}

} // namespace
