#include "platform/ui/backend/sdl/SdlBackend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include <SDL.h>

#include "platform/fs/NativeNames.h"
#include "platform/ui/core/DropFiles.h"
#include "platform/ui/backend/sdl/SdlStateRequest.h"
#include "platform/ui/backend/sdl/SdlVideo.h"
#include "platform/ui/backend/sdl/SdlWindowHints.h"
#include "platform/ui/core/UiInput.h"

namespace {

int VirtualKeyOf(SDL_Keycode k)
{
  if (k >= SDLK_a && k <= SDLK_z)
    return 'A' + (k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9)
    return '0' + (k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12)
    return VK_F1 + (k - SDLK_F1);
  if (k >= SDLK_KP_1 && k <= SDLK_KP_9)
    return VK_NUMPAD0 + 1 + (k - SDLK_KP_1);
  switch (k) {
  case SDLK_KP_0:
    return VK_NUMPAD0;
  case SDLK_RETURN:
  case SDLK_KP_ENTER:
    return VK_RETURN;
  case SDLK_ESCAPE:
    return VK_ESCAPE;
  case SDLK_BACKSPACE:
    return VK_BACK;
  case SDLK_TAB:
    return VK_TAB;
  case SDLK_SPACE:
    return VK_SPACE;
  case SDLK_INSERT:
    return VK_INSERT;
  case SDLK_DELETE:
    return VK_DELETE;
  case SDLK_HOME:
    return VK_HOME;
  case SDLK_END:
    return VK_END;
  case SDLK_PAGEUP:
    return VK_PRIOR;
  case SDLK_PAGEDOWN:
    return VK_NEXT;
  case SDLK_LEFT:
    return VK_LEFT;
  case SDLK_RIGHT:
    return VK_RIGHT;
  case SDLK_UP:
    return VK_UP;
  case SDLK_DOWN:
    return VK_DOWN;
  case SDLK_LSHIFT:
  case SDLK_RSHIFT:
    return VK_SHIFT;
  case SDLK_LCTRL:
  case SDLK_RCTRL:
    return VK_CONTROL;
  case SDLK_LALT:
  case SDLK_RALT:
    return VK_MENU;
  case SDLK_CAPSLOCK:
    return VK_CAPITAL;
  case SDLK_PAUSE:
    return VK_PAUSE;
  case SDLK_PRINTSCREEN:
    return VK_SNAPSHOT;
  case SDLK_KP_MULTIPLY:
    return VK_MULTIPLY;
  case SDLK_KP_PLUS:
    return VK_ADD;
  case SDLK_KP_MINUS:
    return VK_SUBTRACT;
  case SDLK_KP_PERIOD:
    return VK_DECIMAL;
  case SDLK_KP_DIVIDE:
    return VK_DIVIDE;
  case SDLK_SEMICOLON:
    return VK_OEM_1;
  case SDLK_EQUALS:
    return VK_OEM_PLUS;
  case SDLK_COMMA:
    return VK_OEM_COMMA;
  case SDLK_MINUS:
    return VK_OEM_MINUS;
  case SDLK_PERIOD:
    return VK_OEM_PERIOD;
  case SDLK_SLASH:
    return VK_OEM_2;
  case SDLK_BACKQUOTE:
    return VK_OEM_3;
  case SDLK_LEFTBRACKET:
    return VK_OEM_4;
  case SDLK_BACKSLASH:
    return VK_OEM_5;
  case SDLK_RIGHTBRACKET:
    return VK_OEM_6;
  case SDLK_QUOTE:
    return VK_OEM_7;
  default:
    return 0;
  }
}

// The key of a US keyboard at a key's place. A layout whose key makes a character without a
// virtual-key code of its own (a Cyrillic letter, "é" on a French keyboard) still reports the
// key by its place, as the Windows layouts do; its character comes as text.
SDL_Keycode UsKeyAt(SDL_Scancode s)
{
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
    return SDLK_a + (s - SDL_SCANCODE_A);
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
    return SDLK_1 + (s - SDL_SCANCODE_1);
  switch (s) {
  case SDL_SCANCODE_0:
    return SDLK_0;
  case SDL_SCANCODE_MINUS:
    return SDLK_MINUS;
  case SDL_SCANCODE_EQUALS:
    return SDLK_EQUALS;
  case SDL_SCANCODE_LEFTBRACKET:
    return SDLK_LEFTBRACKET;
  case SDL_SCANCODE_RIGHTBRACKET:
    return SDLK_RIGHTBRACKET;
  case SDL_SCANCODE_BACKSLASH:
    return SDLK_BACKSLASH;
  case SDL_SCANCODE_SEMICOLON:
    return SDLK_SEMICOLON;
  case SDL_SCANCODE_APOSTROPHE:
    return SDLK_QUOTE;
  case SDL_SCANCODE_GRAVE:
    return SDLK_BACKQUOTE;
  case SDL_SCANCODE_COMMA:
    return SDLK_COMMA;
  case SDL_SCANCODE_PERIOD:
    return SDLK_PERIOD;
  case SDL_SCANCODE_SLASH:
    return SDLK_SLASH;
  default:
    return SDLK_UNKNOWN;
  }
}

SDL_SystemCursor SystemCursorOf(WORD id)
{
  switch (id) {
  case IDC_IBEAM_ID:
    return SDL_SYSTEM_CURSOR_IBEAM;
  case IDC_WAIT_ID:
    return SDL_SYSTEM_CURSOR_WAIT;
  case IDC_CROSS_ID:
    return SDL_SYSTEM_CURSOR_CROSSHAIR;
  case IDC_SIZENWSE_ID:
    return SDL_SYSTEM_CURSOR_SIZENWSE;
  case IDC_SIZENESW_ID:
    return SDL_SYSTEM_CURSOR_SIZENESW;
  case IDC_SIZEWE_ID:
    return SDL_SYSTEM_CURSOR_SIZEWE;
  case IDC_SIZENS_ID:
    return SDL_SYSTEM_CURSOR_SIZENS;
  case IDC_SIZEALL_ID:
    return SDL_SYSTEM_CURSOR_SIZEALL;
  case IDC_NO_ID:
    return SDL_SYSTEM_CURSOR_NO;
  case IDC_HAND_ID:
    return SDL_SYSTEM_CURSOR_HAND;
  case IDC_APPSTARTING_ID:
    return SDL_SYSTEM_CURSOR_WAITARROW;
  default:
    return SDL_SYSTEM_CURSOR_ARROW;
  }
}

} // namespace

struct SdlBackend::Native {
  SDL_Window* window { nullptr };
  HWND hwnd { nullptr };
  bool borderless { false };
  bool fullscreen { false };
  // A pop-up (drop-down list, menu, tool tip): a window the desktop neither decorates, places
  // nor activates, shown over the others.
  bool popup { false };
  // A decorated window shown for the first time: the desktop put its frame's corner, not the
  // client area, at the position asked for. Once the frame's size is known the window is moved
  // where it was meant to be (once), so that it reopens exactly where it was.
  bool shownBefore { false };
  bool placing { false };
  POINT wanted {};
  // The state the desktop last showed the window in, and the program's state when the desktop
  // minimised it (restoring goes back to that).
  UiWindowState state { UiWindowState::Normal };
  UiWindowState beforeMinimized { UiWindowState::Normal };
  // The state the program asked for last, until the desktop shows it.
  SdlStateRequest request;
};

SdlBackend::SdlBackend()
{
  m_wakeEvent = SDL_RegisterEvents(1);
  // Characters come as text in the desktop's keyboard layout (SDL_TEXTINPUT), keys as codes.
  SDL_StartTextInput();
  ui_input_set_text_input(true);
}

SdlBackend::~SdlBackend()
{
  ui_input_set_text_input(false);
  for (auto& [id, n] : m_natives) {
    SDL_DestroyWindow(n->window);
    delete n;
  }
  for (auto& [id, c] : m_cursors)
    SDL_FreeCursor(c);
  for (auto& [id, c] : m_imageCursors)
    SDL_FreeCursor(c);
}

namespace {

// The layer's pop-ups are tool windows that never activate. A main window that merely refuses
// activation (a player left running unattended) stays an ordinary window of the desktop.
bool IsPopup(DWORD style, DWORD exStyle)
{
  return !(style & WS_CHILD) && (exStyle & WS_EX_NOACTIVATE) && (exStyle & WS_EX_TOOLWINDOW);
}

std::string Utf8Title(const char* title) { return utf8_from_cp1252(title ? title : ""); }

} // namespace

SDL_Window* SdlBackend::MakeWindow(HWND hwnd, const RECT& rect, DWORD style, DWORD exStyle, const char* title)
{
  const bool captioned = (style & WS_CAPTION) == WS_CAPTION;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (IsPopup(style, exStyle)) {
    // Override-redirect on X11: no frame, no placement, no focus from the window manager.
    flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR | ((exStyle & WS_EX_TRANSPARENT) ? SDL_WINDOW_TOOLTIP : SDL_WINDOW_POPUP_MENU);
  } else if (!captioned) {
    flags |= SDL_WINDOW_BORDERLESS;
  } else if (style & WS_THICKFRAME) {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  if (exStyle & WS_EX_TOPMOST)
    flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (exStyle & WS_EX_TOOLWINDOW)
    flags |= SDL_WINDOW_SKIP_TASKBAR;
  // A captioned window's rectangle is its client area (the layer leaves caption and frame to the
  // desktop, ui_border_width): the SDL2 window gets exactly that size and the window manager
  // adds its frame around it.
  const int w = std::max<int>(1, rect.right - rect.left), h = std::max<int>(1, rect.bottom - rect.top);
  // Named once it exists (ui_set_window_title), not by SDL2's conversion.
  SDL_Window* window = SDL_CreateWindow("", rect.left, rect.top, w, h, flags);
  if (!window)
    return window;
  ui_set_window_title(window, Utf8Title(title).c_str());
  if (IsPopup(style, exStyle))
    return window;
  ui_set_frame_hints(window, style);
  // An owned window (a dialog, a tool window) stays above its owner and goes with it: the window
  // manager learns the owner's window (WM_TRANSIENT_FOR on X11).
  if (HWND owner = GetWindow(hwnd, GW_OWNER))
    if (Native* o = NativeOf(owner); o && !o->popup)
      SDL_SetWindowModalFor(window, o->window);
  return window;
}

SdlBackend::Native* SdlBackend::NativeOf(HWND hwnd) const
{
  for (const auto& [id, n] : m_natives)
    if (n->hwnd == hwnd)
      return n;
  return nullptr;
}

void* SdlBackend::CreateNative(HWND hwnd, const RECT& rect, DWORD style, DWORD exStyle, const char* title)
{
  SDL_Window* window = MakeWindow(hwnd, rect, style, exStyle, title);
  if (!window)
    return nullptr;
  const bool captioned = (style & WS_CAPTION) == WS_CAPTION;
  Native* n = new Native;
  n->window = window;
  n->hwnd = hwnd;
  n->borderless = !captioned;
  n->popup = IsPopup(style, exStyle);
  m_natives[SDL_GetWindowID(window)] = n;
  return n;
}

void SdlBackend::MatchPopupStyle(Native* n)
{
  // A control may make itself a pop-up after its window exists (a tool tip sets
  // WS_EX_NOACTIVATE while it is created); X11 fixes that kind at creation, so the SDL2 window
  // is made again, hidden, before it is first shown.
  const DWORD style = DWORD(GetWindowLongPtrA(n->hwnd, GWL_STYLE)), exStyle = DWORD(GetWindowLongPtrA(n->hwnd, GWL_EXSTYLE));
  if (IsPopup(style, exStyle) == n->popup || (SDL_GetWindowFlags(n->window) & SDL_WINDOW_SHOWN))
    return;
  RECT r;
  GetWindowRect(n->hwnd, &r);
  char title[256];
  GetWindowTextA(n->hwnd, title, int(sizeof(title)));
  SDL_Window* window = MakeWindow(n->hwnd, r, style, exStyle, title);
  if (!window)
    return;
  m_natives.erase(SDL_GetWindowID(n->window));
  SDL_DestroyWindow(n->window);
  n->window = window;
  n->popup = IsPopup(style, exStyle);
  m_natives[SDL_GetWindowID(window)] = n;
}

void SdlBackend::KeepWithOwner(Native* n)
{
  // The owner may have been minimised since the window was made: an owned window shown then
  // stands alone on the desktop, as on the desktop the program was written for.
  HWND owner = GetWindow(n->hwnd, GW_OWNER);
  Native* o = owner ? NativeOf(owner) : nullptr;
  if (!o || o->popup)
    return;
  ui_set_transient_for(n->window, IsIconic(owner) ? nullptr : o->window);
}

void SdlBackend::ReturnFocus()
{
  // Without a window manager X11 gives the keyboard to every window SDL2 shows, pop-ups too, and
  // to nothing once the window that had it is hidden: the keyboard goes back to the active window.
  HWND active = GetActiveWindow();
  Native* target = active ? NativeOf(active) : nullptr;
  // A minimised window takes the keyboard once it is restored.
  if (target && !target->popup && (SDL_GetWindowFlags(target->window) & SDL_WINDOW_SHOWN) && !Minimized(target) &&
      SDL_GetKeyboardFocus() != target->window)
    SDL_SetWindowInputFocus(target->window);
}

void SdlBackend::DestroyNative(void* native)
{
  Native* n = static_cast<Native*>(native);
  if (!n)
    return;
  m_natives.erase(SDL_GetWindowID(n->window));
  SDL_DestroyWindow(n->window);
  delete n;
}

void SdlBackend::SyncState(Native* n)
{
  if (n->popup)
    return;
  // A window the program hid is unmapped, which SDL2 also reports as minimised.
  if (!IsWindowVisible(n->hwnd))
    return;
  const Uint32 flags = SDL_GetWindowFlags(n->window);
  UiDesktopState desktop;
  if (!ui_desktop_window_state(n->window, desktop)) {
    desktop.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
    desktop.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
    desktop.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
  }
  UiWindowState now = UiWindowState::Normal;
  if (desktop.minimized)
    now = UiWindowState::Minimized;
  else if (desktop.maximized || (desktop.fullscreen && !n->fullscreen))
    now = UiWindowState::Maximized; // full screen by the desktop: the window covers its monitor
  if (!n->request.Take(now) || now == n->state)
    return;
  const UiWindowState before = n->state;
  n->state = now;
  const UiWindowState program = IsIconic(n->hwnd) ? UiWindowState::Minimized : IsZoomed(n->hwnd) ? UiWindowState::Maximized : UiWindowState::Normal;
  if (now == UiWindowState::Minimized) {
    n->beforeMinimized = program == UiWindowState::Minimized ? n->beforeMinimized : program;
  } else if (before == UiWindowState::Minimized && now == UiWindowState::Normal && n->borderless) {
    now = n->beforeMinimized; // a maximised window without a frame comes back maximised
  } else if (n->borderless) {
    // A window without a caption is maximised by the program only (its full screen): the
    // desktop's maximise and restore of it are not the program's.
    return;
  }
  ui_input_native_state(n->hwnd, now);
  // Restored by the desktop: its frame goes back where the desktop remembers it, which for a
  // window that started maximised is where the frame's corner was asked for; the window goes
  // back to its own restored rectangle.
  if (before == UiWindowState::Maximized && now == UiWindowState::Normal && !n->borderless && IsWindow(n->hwnd)) {
    RECT r;
    GetWindowRect(n->hwnd, &r);
    n->placing = true;
    n->wanted = POINT { r.left, r.top };
  }
}

void SdlBackend::SetNativeRect(void* native, const RECT& rect)
{
  Native* n = static_cast<Native*>(native);
  if (!n)
    return;
  // A maximised window with the desktop's frame has the size the desktop gives it.
  if (!n->borderless && !n->popup && IsZoomed(n->hwnd))
    return;
  // A place asked for now is where a window still being placed goes.
  n->wanted = POINT { rect.left, rect.top };
  // Only what changes: SDL2 moves an X11 window and then takes where the window manager has its
  // frame for the window's place, which for a window just restored from minimised is where the
  // frame's animation is at that moment (its clicks would then be taken for somewhere else).
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(n->window, &x, &y);
  SDL_GetWindowSize(n->window, &w, &h);
  const int width = std::max<int>(1, rect.right - rect.left), height = std::max<int>(1, rect.bottom - rect.top);
  if (x != rect.left || y != rect.top)
    SDL_SetWindowPosition(n->window, rect.left, rect.top);
  if (w != width || h != height)
    SDL_SetWindowSize(n->window, width, height);
  UpdateFullscreen(n, rect);
}

void SdlBackend::UpdateFullscreen(Native* n, const RECT& rect)
{
  // A borderless window that covers a monitor whose mode was changed goes full screen in that
  // mode, which is how the desktop changes modes; any other rectangle leaves full screen.
  bool cover = false;
  for (auto& [index, mode] : m_modes) {
    SDL_Rect b;
    if (SDL_GetDisplayBounds(index, &b) != 0)
      continue;
    if (n->borderless && rect.left == b.x && rect.top == b.y && rect.right - rect.left == mode.width && rect.bottom - rect.top == mode.height) {
      SDL_DisplayMode want { SDL_PIXELFORMAT_UNKNOWN, mode.width, mode.height, mode.frequency, nullptr };
      SDL_DisplayMode closest;
      if (SDL_GetClosestDisplayMode(index, &want, &closest))
        SDL_SetWindowDisplayMode(n->window, &closest);
      cover = true;
    }
  }
  if (cover != n->fullscreen) {
    SDL_SetWindowFullscreen(n->window, cover ? SDL_WINDOW_FULLSCREEN : 0);
    n->fullscreen = cover;
  }
}

void SdlBackend::ShowNative(void* native, int command)
{
  Native* n = static_cast<Native*>(native);
  if (!n)
    return;
  if (command == SW_HIDE) {
    // The window that had the keyboard goes: the next pump hands it to the active window (the
    // window layer picks that one after the hide).
    m_returnKeyboard = m_returnKeyboard || SDL_GetKeyboardFocus() == n->window;
    SDL_HideWindow(n->window);
    return;
  }
  MatchPopupStyle(n);
  if (n->popup) {
    // A pop-up never takes activation: it shows without raising and without the keyboard.
    SDL_ShowWindow(n->window);
    return;
  }
  if (!(SDL_GetWindowFlags(n->window) & SDL_WINDOW_SHOWN))
    KeepWithOwner(n);
  switch (command) {
  case SW_MINIMIZE:
  case SW_SHOWMINIMIZED:
  case SW_SHOWMINNOACTIVE:
    n->request.Ask(UiWindowState::Minimized, n->state);
    SDL_ShowWindow(n->window);
    SDL_MinimizeWindow(n->window);
    break;
  case SW_SHOWMAXIMIZED:
    // The desktop maximises a window with its frame (to its work area, with its own
    // decorations); one without a caption covers the monitor by its rectangle.
    n->request.Ask(n->borderless ? UiWindowState::Normal : UiWindowState::Maximized, n->state);
    SDL_ShowWindow(n->window);
    if (!n->borderless)
      SDL_MaximizeWindow(n->window);
    Raise(n);
    break;
  case SW_RESTORE:
  case SW_SHOWNORMAL:
  case SW_SHOWDEFAULT:
    n->request.Ask(UiWindowState::Normal, n->state);
    if ((SDL_GetWindowFlags(n->window) & SDL_WINDOW_MINIMIZED) || n->state == UiWindowState::Minimized) {
      // The desktop maps it again with its frame's corner where the window was asked to go;
      // once framed it is moved where it belongs (as at its first showing).
      if (!n->borderless && n->shownBefore) {
        RECT r;
        GetWindowRect(n->hwnd, &r);
        n->placing = true;
        n->wanted = POINT { r.left, r.top };
      }
    }
    if (SDL_GetWindowFlags(n->window) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED) || n->state != UiWindowState::Normal)
      SDL_RestoreWindow(n->window);
    SDL_ShowWindow(n->window);
    Raise(n);
    break;
  default:
    SDL_ShowWindow(n->window);
    if (command != SW_SHOWNA && command != SW_SHOWNOACTIVATE)
      Raise(n);
    break;
  }
  if (!n->shownBefore) {
    n->shownBefore = true;
    if (!n->borderless && command != SW_SHOWMAXIMIZED) {
      RECT r;
      GetWindowRect(n->hwnd, &r);
      n->placing = true;
      n->wanted = POINT { r.left, r.top };
    }
  }
}

void SdlBackend::SetNativeFrame(void* native, DWORD style, DWORD)
{
  Native* n = static_cast<Native*>(native);
  if (!n || n->popup)
    return;
  // With a caption the desktop draws caption and frame; without one the window layer draws its
  // own border, if any.
  const bool captioned = (style & WS_CAPTION) == WS_CAPTION;
  if (captioned == !n->borderless) {
    SDL_SetWindowResizable(n->window, captioned && (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    ui_set_frame_hints(n->window, style);
    return;
  }
  SDL_SetWindowBordered(n->window, captioned ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowResizable(n->window, captioned && (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
  ui_set_frame_hints(n->window, style);
  n->borderless = !captioned;
  // The desktop keeps its frame's corner where it was; the window goes back to its rectangle
  // once the desktop has placed it (the client area of a decorated window, the whole window of
  // one without decorations).
  if (n->shownBefore) {
    RECT r;
    GetWindowRect(n->hwnd, &r);
    n->placing = true;
    n->wanted = POINT { r.left, r.top };
  }
}

bool SdlBackend::Minimized(const Native* n)
{
  // SDL2 learns of a minimise only once the desktop reports it; the program's own request
  // counts from the moment it is made.
  const UiWindowState shown = (SDL_GetWindowFlags(n->window) & SDL_WINDOW_MINIMIZED) ? UiWindowState::Minimized : n->state;
  return n->request.Expected(shown) == UiWindowState::Minimized;
}

void SdlBackend::RaiseNative(void* native)
{
  Native* n = static_cast<Native*>(native);
  // Raising asks the window manager to activate the window, which restores a minimised one.
  if (!n || n->popup || !(SDL_GetWindowFlags(n->window) & SDL_WINDOW_SHOWN) || Minimized(n))
    return;
  Raise(n);
  StackOwnedAbove(n);
}

void SdlBackend::Raise(Native* n)
{
  SDL_RaiseWindow(n->window);
  m_raising = SDL_GetWindowID(n->window);
}

void SdlBackend::StackOwnedAbove(Native* n)
{
  // Owned windows stay above their owner (a window manager keeps transient windows there; without
  // one nothing does).
  for (const auto& [id, o] : m_natives) {
    if (o == n || !(SDL_GetWindowFlags(o->window) & SDL_WINDOW_SHOWN))
      continue;
    for (HWND h = GetWindow(o->hwnd, GW_OWNER); h; h = GetWindow(h, GW_OWNER))
      if (h == n->hwnd) {
        ui_stack_above(o->window);
        break;
      }
  }
}

RECT SdlBackend::DesktopFrame(void* native)
{
  Native* n = static_cast<Native*>(native);
  RECT margins {};
  if (!n || n->popup || n->borderless)
    return margins;
  // The desktop frames the program's decorated windows alike: once it has framed one, that frame
  // stands for all, and until then the desktop is asked (once) for the frame it would give.
  if (m_frameKnown)
    return m_frame;
  const bool ask = !m_frameAsked;
  m_frameAsked = true;
  if (ui_desktop_frame_extents(n->window, ask, margins)) {
    m_frame = margins;
    m_frameKnown = true;
  }
  return margins;
}

void SdlBackend::SetNativeTitle(void* native, const char* title)
{
  if (Native* n = static_cast<Native*>(native))
    ui_set_window_title(n->window, Utf8Title(title).c_str());
}

void SdlBackend::SetNativeTopmost(void* native, bool topmost)
{
  if (Native* n = static_cast<Native*>(native))
    SDL_SetWindowAlwaysOnTop(n->window, topmost ? SDL_TRUE : SDL_FALSE);
}

void SdlBackend::Present(void* native, const GdiRaster& pixels)
{
  Native* n = static_cast<Native*>(native);
  if (!n || !pixels.Valid())
    return;
  SDL_Surface* target = SDL_GetWindowSurface(n->window);
  if (!target)
    return;
  // ARGB8888 is blue, green, red, alpha in memory on little-endian machines: our layout.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(pixels.row0, pixels.width, pixels.height, 32, int(pixels.stride),
    SDL_PIXELFORMAT_ARGB8888);
  if (!source)
    return;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(source, nullptr, target, nullptr);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurface(n->window);
  ++m_presents;
}

HWND SdlBackend::WindowOf(Uint32 id) const
{
  auto it = m_natives.find(id);
  return it == m_natives.end() ? nullptr : it->second->hwnd;
}

std::uint32_t SdlBackend::NativeId(HWND hwnd) const
{
  for (const auto& [id, n] : m_natives)
    if (n->hwnd == hwnd)
      return id;
  return 0;
}

POINT SdlBackend::ScreenPoint(Uint32 windowId, int x, int y) const
{
  // Through the window layer's rectangle of the window, by which it finds the window under the
  // pointer: SDL2's own idea of the window's place can be wrong without a word (SetNativeRect).
  RECT r;
  const HWND hwnd = WindowOf(windowId);
  if (!hwnd || !GetWindowRect(hwnd, &r))
    return POINT { x, y };
  return POINT { r.left + x, r.top + y };
}

void SdlBackend::PumpEvents()
{
  if (m_returnKeyboard) {
    m_returnKeyboard = false;
    ReturnFocus();
  }
  SDL_Event e;
  // Bounded: a flood of events is taken in slices, the rest on the next pump.
  for (int n = 0; n < 256 && SDL_PollEvent(&e); ++n) {
    if (m_keyboardJustGained && e.type == SDL_KEYDOWN) {
      const int vk = VirtualKeyOf(e.key.keysym.sym);
      if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU) {
        ui_input_key_held(vk);
        continue;
      }
    }
    m_keyboardJustGained = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
    switch (e.type) {
    case SDL_MOUSEMOTION:
      ui_input_mouse_move(ScreenPoint(e.motion.windowID, e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      UiMouseButton b;
      if (e.button.button == SDL_BUTTON_LEFT)
        b = UiMouseButton::Left;
      else if (e.button.button == SDL_BUTTON_RIGHT)
        b = UiMouseButton::Right;
      else if (e.button.button == SDL_BUTTON_MIDDLE)
        b = UiMouseButton::Middle;
      else
        break;
      ui_input_mouse_button(b, e.type == SDL_MOUSEBUTTONDOWN, ScreenPoint(e.button.windowID, e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      POINT p;
      GetCursorPos(&p);
      ui_input_mouse_wheel(notches * WHEEL_DELTA, p);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int vk = VirtualKeyOf(e.key.keysym.sym);
      if (!vk)
        vk = VirtualKeyOf(UsKeyAt(e.key.keysym.scancode));
      if (vk)
        ui_input_key(vk, e.type == SDL_KEYDOWN);
      break;
    }
    case SDL_TEXTINPUT:
      ui_input_text(e.text.text);
      break;
    case SDL_WINDOWEVENT: {
      HWND hwnd = WindowOf(e.window.windowID);
      if (!hwnd)
        break;
      switch (e.window.event) {
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN: // mapped again: SDL2 may not report the restore itself
        SyncState(m_natives.find(e.window.windowID)->second);
        break;
      case SDL_WINDOWEVENT_MOVED:
      case SDL_WINDOWEVENT_SIZE_CHANGED: {
        auto it = m_natives.find(e.window.windowID);
        // The state first: the size of a maximised window is not its restored size, whichever
        // of the two the desktop reported first.
        SyncState(it->second);
        if (!IsWindow(hwnd) || m_natives.find(e.window.windowID) == m_natives.end())
          break;
        int x, y, w, h;
        SDL_GetWindowPosition(it->second->window, &x, &y);
        if (Native* placed = it->second; placed->placing && (placed->state == UiWindowState::Maximized || placed->fullscreen)) {
          placed->placing = false; // the desktop placed it, maximised
        } else if (placed->placing) {
          int top = 0, left = 0, bottom = 0, right = 0;
          const bool framed = SDL_GetWindowBordersSize(placed->window, &top, &left, &bottom, &right) == 0 && (top > 0 || left > 0);
          if (framed == !placed->borderless) {
            placed->placing = false;
            if (framed) {
              m_frame = RECT { left, top, right, bottom };
              m_frameKnown = true;
            }
            if (x != placed->wanted.x || y != placed->wanted.y) {
              SDL_SetWindowPosition(placed->window, placed->wanted.x, placed->wanted.y);
              SDL_GetWindowPosition(placed->window, &x, &y);
            }
          }
        }
        SDL_GetWindowSize(it->second->window, &w, &h);
        ui_input_native_rect(hwnd, RECT { x, y, x + w, y + h });
        break;
      }
      case SDL_WINDOWEVENT_CLOSE:
        ui_input_native_close(hwnd);
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED: {
        Native* focused = m_natives.find(e.window.windowID)->second;
        if (focused->popup) {
          ReturnFocus(); // given by X11 for want of a window manager, not by the user
          break;
        }
        if (e.window.windowID == m_raising) {
          // The window the program raised has the keyboard now. A window manager that mapped
          // it while another window had just taken the keyboard (the full-screen view made a
          // moment before) may have put it below that one and refused the raise then; raised
          // now, it comes above, whichever of the two the window manager mapped first.
          m_raising = 0;
          ui_stack_above(focused->window);
          StackOwnedAbove(focused);
        }
        SyncState(focused);
        if (IsWindow(hwnd))
          ui_input_native_activate(hwnd);
        break;
      }
      case SDL_WINDOWEVENT_LEAVE:
        ui_input_mouse_left();
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_FRAME);
        break;
      default:
        break;
      }
      break;
    }
    // A drop comes as SDL_DROPBEGIN, one SDL_DROPFILE per file and SDL_DROPCOMPLETE; a file
    // without a begin is a drop of its own. SDL2 hands over the file names; we free them.
    case SDL_DROPBEGIN:
      m_dropFiles.clear();
      m_dropWindow = e.drop.windowID ? e.drop.windowID : ~0u;
      break;
    case SDL_DROPFILE:
      if (e.drop.file) {
        m_dropFiles.emplace_back(e.drop.file);
        SDL_free(e.drop.file);
      }
      if (!m_dropWindow) {
        m_dropWindow = e.drop.windowID;
        DeliverDrop();
      }
      break;
    case SDL_DROPTEXT:
      SDL_free(e.drop.file);
      break;
    case SDL_DROPCOMPLETE:
      DeliverDrop();
      break;
    default:
      break;
    }
  }
}

void SdlBackend::DeliverDrop()
{
  // SDL2 tells the window but not the point; the pointer is where the drop happened.
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  std::vector<std::string> files;
  files.swap(m_dropFiles);
  const HWND hwnd = m_dropWindow == ~0u ? nullptr : WindowOf(m_dropWindow);
  m_dropWindow = 0;
  ui_input_drop_files(hwnd, POINT { x, y }, files);
}

void SdlBackend::Wake()
{
  SDL_Event e {};
  e.type = m_wakeEvent;
  SDL_PushEvent(&e);
}

std::vector<UiMonitor> SdlBackend::Monitors()
{
  std::vector<UiMonitor> list;
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect b, u;
    if (SDL_GetDisplayBounds(i, &b) != 0)
      continue;
    if (SDL_GetDisplayUsableBounds(i, &u) != 0)
      u = b;
    UiMonitor m;
    m.rect = { b.x, b.y, b.x + b.w, b.y + b.h };
    m.work = { u.x, u.y, u.x + u.w, u.y + u.h };
    auto mode = m_modes.find(i);
    if (mode != m_modes.end()) {
      m.rect.right = m.rect.left + mode->second.width;
      m.rect.bottom = m.rect.top + mode->second.height;
      m.work = m.rect;
    }
    m.primary = i == 0;
    char name[32];
    std::snprintf(name, sizeof(name), "\\\\.\\DISPLAY%d", i + 1);
    m.device = name;
    list.push_back(m);
  }
  return list;
}

std::vector<UiDisplayMode> SdlBackend::DisplayModes(int monitor)
{
  std::vector<UiDisplayMode> modes;
  const int count = SDL_GetNumDisplayModes(monitor);
  for (int i = 0; i < count; ++i) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(monitor, i, &m) != 0)
      continue;
    UiDisplayMode d { m.w, m.h, SDL_BITSPERPIXEL(m.format) >= 24 ? 32 : int(SDL_BITSPERPIXEL(m.format)), m.refresh_rate ? m.refresh_rate : 60 };
    bool seen = false;
    for (const UiDisplayMode& o : modes)
      seen = seen || (o.width == d.width && o.height == d.height && o.bitsPerPixel == d.bitsPerPixel && o.frequency == d.frequency);
    if (!seen)
      modes.push_back(d);
  }
  return modes;
}

bool SdlBackend::SetDisplayMode(int monitor, const UiDisplayMode& mode)
{
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(monitor, &desktop) != 0)
    return false;
  if (desktop.w == mode.width && desktop.h == mode.height)
    m_modes.erase(monitor);
  else
    m_modes[monitor] = mode;
  for (auto& [id, n] : m_natives) {
    int x, y, w, h;
    SDL_GetWindowPosition(n->window, &x, &y);
    SDL_GetWindowSize(n->window, &w, &h);
    UpdateFullscreen(n, RECT { x, y, x + w, y + h });
  }
  return true;
}

void SdlBackend::SetCursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void SdlBackend::SetCursorShape(WORD id)
{
  const SDL_SystemCursor kind = SystemCursorOf(id);
  SDL_Cursor*& c = m_cursors[int(kind)];
  if (!c)
    c = SDL_CreateSystemCursor(kind);
  if (c)
    SDL_SetCursor(c);
}

void SdlBackend::WarpMouse(POINT screen) { SDL_WarpMouseGlobal(screen.x, screen.y); }

bool SdlBackend::PointerNow(POINT& screen)
{
  // X11 tells where the pointer is on the screen; the other drivers of SDL2 (Wayland, offscreen)
  // would answer in a window's coordinates.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0)
    return false;
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  screen = POINT { x, y };
  return true;
}

SdlBackend* ui_make_sdl_backend()
{
  if (!ui_sdl_video_start())
    return nullptr;
  return new SdlBackend();
}
