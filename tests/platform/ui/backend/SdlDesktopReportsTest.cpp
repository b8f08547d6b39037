// What the desktop reports through SDL2 and how the window layer takes it: states reported
// after the program asked for another, modifiers held as a window gets the keyboard back, and
// clicks placed by the window layer's own rectangles. SDL2's offscreen driver; events pushed as
// SDL2 would deliver them.

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/backend/sdl/SdlBackend.h"
#include "platform/ui/backend/sdl/SdlStateRequest.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/WinUser.h"
#include "tests/platform/ui/PinDriverLibraries.h"

namespace {

// The state rule alone: each step asks for a state (the desktop showing another) or reports the
// state the desktop shows, and says whether the report is taken.
TEST(SdlStateRequest, ReportsOlderThanTheProgramsRequestAreNotTaken)
{
  using S = UiWindowState;
  struct Step {
    bool ask; // else a report
    S state;
    S shown;    // asks: the state the desktop showed last
    bool taken; // reports
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
    { "minimised, restored at once: the late minimised report is older",
      { { true, S::Minimized, S::Normal, false }, { true, S::Normal, S::Normal, false }, { false, S::Minimized, S::Normal, false },
        { false, S::Normal, S::Normal, true }, { false, S::Minimized, S::Normal, true } } },
    { "restored after the desktop showed it minimised",
      { { true, S::Normal, S::Minimized, false }, { false, S::Minimized, S::Normal, false }, { false, S::Normal, S::Normal, true } } },
    { "a maximise the desktop refuses: the user's minimise still counts",
      { { true, S::Maximized, S::Normal, false }, { false, S::Normal, S::Normal, false }, { false, S::Minimized, S::Normal, true },
        { false, S::Normal, S::Normal, true } } },
    { "asked for the state it has", { { true, S::Normal, S::Normal, false }, { false, S::Normal, S::Normal, true } } },
    { "nothing asked", { { false, S::Minimized, S::Normal, true }, { false, S::Maximized, S::Normal, true } } },
  };
  for (const Case& c : cases) {
    SdlStateRequest request;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      if (s.ask)
        request.Ask(s.state, s.shown);
      else
        EXPECT_EQ(request.Take(s.state), s.taken) << c.name << ", step " << i;
    }
  }
}

// A window asked to minimise counts as minimised before the desktop has shown it so (raising it
// then would have the desktop restore it), and as restored once asked to be, though the desktop
// still shows it minimised.
TEST(SdlStateRequest, TheStateAskedForHoldsUntilTheDesktopShowsAState)
{
  using S = UiWindowState;
  SdlStateRequest request;
  EXPECT_EQ(request.Expected(S::Normal), S::Normal);
  request.Ask(S::Minimized, S::Normal);
  EXPECT_EQ(request.Expected(S::Normal), S::Minimized);
  EXPECT_TRUE(request.Take(S::Minimized));
  EXPECT_EQ(request.Expected(S::Minimized), S::Minimized);
  request.Ask(S::Normal, S::Minimized);
  EXPECT_EQ(request.Expected(S::Minimized), S::Normal);
  EXPECT_TRUE(request.Take(S::Normal));
  // The user's own minimise on the desktop, with nothing asked.
  EXPECT_EQ(request.Expected(S::Minimized), S::Minimized);
}

struct KeyMessage {
  UINT message;
  WPARAM key;
  bool altContext;
  bool altHeld; // GetKeyState(VK_MENU) as the window got the message
};

std::vector<std::pair<HWND, KeyMessage>> g_keyMessages;
std::vector<POINT> g_clickPoints;
int g_menuTaps = 0;

LRESULT RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
  if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN)
    g_keyMessages.push_back({ h, { m, w, (l & (LPARAM(1) << 29)) != 0, GetKeyState(VK_MENU) < 0 } });
  if (m == WM_LBUTTONDOWN)
    g_clickPoints.push_back(POINT { GET_X_LPARAM(l), GET_Y_LPARAM(l) });
  // A tap of Alt would open the menu bar; counted instead. Alt and a letter looks for none.
  if (m == WM_SYSCOMMAND && (w & 0xFFF0) == SC_KEYMENU) {
    g_menuTaps += l == 0 ? 1 : 0;
    return 0;
  }
  if (m == WM_SYSCHAR)
    return 0;
  return DefWindowProcA(h, m, w, l);
}

class SdlDesktopReports : public testing::Test {
protected:
  void SetUp() override
  {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    m_sdl = ui_make_sdl_backend();
    ASSERT_NE(m_sdl, nullptr) << "SDL2 could not start";
    pin_driver_libraries();
    ui_set_backend(m_sdl);
    ui_input_reset();
    static bool registered = false;
    if (!registered) {
      registered = true;
      WNDCLASSA wc;
      wc.lpfnWndProc = &RecordingProc;
      wc.lpszClassName = "SdlReportsWnd";
      ASSERT_NE(RegisterClassA(&wc), 0);
    }
    m_hwnd = CreateWindowExA(0, "SdlReportsWnd", "Reports", WS_POPUP | WS_VISIBLE, 10, 20, 100, 80, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hwnd, nullptr);
    pin_driver_libraries(); // the offscreen driver loads EGL with its first window
    m_id = m_sdl->NativeId(m_hwnd);
    ASSERT_NE(m_id, 0u);
    Pump();
    g_keyMessages.clear();
    g_clickPoints.clear();
    g_menuTaps = 0;
  }

  static void PushFocus(std::uint32_t window, bool gained)
  {
    SDL_Event e {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  void TearDown() override
  {
    if (IsWindow(m_hwnd))
      DestroyWindow(m_hwnd);
    ui_input_reset();
    ui_set_backend(new HeadlessBackend()); // the other tests run headless
  }

  static void Pump()
  {
    MSG msg;
    for (int i = 0; i < 200 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  void PushKey(std::uint32_t window, SDL_Keycode key, SDL_Scancode place, bool down)
  {
    SDL_Event e {};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = window;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = place;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  SdlBackend* m_sdl { nullptr };
  HWND m_hwnd { nullptr };
  std::uint32_t m_id { 0 };
};

// Alt pressed in one window, held while another one gets the keyboard, then A: SDL2 reports the
// Alt released as the first window loses the keyboard and pressed again as the second gets it.
// That press is no key message: Alt is held for the keys after it, so A is Alt+A, and the
// release in the window that got the keyboard is no tap of Alt there (no menu bar).
TEST_F(SdlDesktopReports, ModifierHeldAsTheKeyboardComesBackIsHeldNotPressed)
{
  HWND other = CreateWindowExA(0, "SdlReportsWnd", "Other", WS_POPUP | WS_VISIBLE, 200, 20, 100, 80, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  const std::uint32_t otherId = m_sdl->NativeId(other);
  SetActiveWindow(m_hwnd);
  Pump();
  g_keyMessages.clear();
  PushKey(m_id, SDLK_LALT, SDL_SCANCODE_LALT, true);
  Pump();
  PushKey(m_id, SDLK_LALT, SDL_SCANCODE_LALT, false);
  PushFocus(m_id, false);
  PushFocus(otherId, true);
  PushKey(otherId, SDLK_LALT, SDL_SCANCODE_LALT, true);
  PushKey(otherId, SDLK_a, SDL_SCANCODE_A, true);
  PushKey(otherId, SDLK_a, SDL_SCANCODE_A, false);
  PushKey(otherId, SDLK_LALT, SDL_SCANCODE_LALT, false);
  Pump();
  ASSERT_EQ(g_keyMessages.size(), 2u);
  EXPECT_EQ(g_keyMessages[0].first, m_hwnd);
  EXPECT_EQ(g_keyMessages[0].second.key, WPARAM(VK_MENU));
  EXPECT_EQ(g_keyMessages[1].first, other);
  EXPECT_EQ(g_keyMessages[1].second.message, UINT(WM_SYSKEYDOWN));
  EXPECT_EQ(g_keyMessages[1].second.key, WPARAM('A'));
  EXPECT_TRUE(g_keyMessages[1].second.altContext);
  EXPECT_TRUE(g_keyMessages[1].second.altHeld);
  EXPECT_EQ(g_menuTaps, 0);
  EXPECT_GE(GetKeyState(VK_MENU), 0); // released
  DestroyWindow(other);
}

// SDL2's idea of where a window is can go wrong without an event (it takes the window manager's
// frame, animated, for the window's place): a click still lands where the window layer, which
// finds the window under the pointer, has the window.
TEST_F(SdlDesktopReports, ClickLandsThroughTheWindowLayersRectangle)
{
  SDL_Window* window = SDL_GetWindowFromID(m_id);
  ASSERT_NE(window, nullptr);
  SDL_SetWindowPosition(window, 300, 400);
  Pump();
  SDL_Event e {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = m_id;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.x = 5;
  e.button.y = 6;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  e.type = SDL_MOUSEBUTTONUP;
  e.button.state = SDL_RELEASED;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  Pump();
  ASSERT_EQ(g_clickPoints.size(), 1u);
  EXPECT_EQ(g_clickPoints[0].x, 5);
  EXPECT_EQ(g_clickPoints[0].y, 6);
}

} // namespace
