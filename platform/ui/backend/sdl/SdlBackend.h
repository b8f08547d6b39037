#pragma once
// The backend of real windows: each top-level window is an SDL2 window (decorated by the
// desktop when it has a caption, borderless otherwise) that shows the composed pixels of the
// window layer; SDL2's events become input of the window layer. An owned window is transient
// for its owner's window; a pop-up (a tool window with WS_EX_NOACTIVATE: drop-down lists, menus,
// tool tips) is a window the desktop leaves alone and that never takes activation or the
// keyboard. Display-mode changes take effect through a borderless window covering the monitor,
// which SDL2 makes full screen. A change of caption or sizing border changes the desktop's
// decorations; the window keeps its place.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/core/UiBackend.h"

struct SDL_Cursor;
struct SDL_Window;

class SdlBackend : public UiBackend {
public:
  SdlBackend();
  ~SdlBackend() override;

  const char* Name() const override { return "sdl2"; }
  void* CreateNative(HWND hwnd, const RECT& rect, DWORD style, DWORD exStyle, const char* title) override;
  void DestroyNative(void* native) override;
  void SetNativeRect(void* native, const RECT& rect) override;
  void ShowNative(void* native, int showCommand) override;
  void SetNativeTitle(void* native, const char* title) override;
  void SetNativeTopmost(void* native, bool topmost) override;
  void SetNativeFrame(void* native, DWORD style, DWORD exStyle) override;
  void RaiseNative(void* native) override;
  RECT DesktopFrame(void* native) override;
  void Present(void* native, const GdiRaster& pixels) override;
  void PumpEvents() override;
  bool NeedsPolling() const override { return true; }
  void Wake() override;
  std::vector<UiMonitor> Monitors() override;
  std::vector<UiDisplayMode> DisplayModes(int monitor) override;
  bool SetDisplayMode(int monitor, const UiDisplayMode& mode) override;
  void SetCursorVisible(bool visible) override;
  void SetCursorShape(WORD predefinedId) override;
  void SetCursorImage(UINT id, const UiImage& image) override; // SdlCursor.cpp
  void WarpMouse(POINT screen) override;
  bool PointerNow(POINT& screen) override;

  int PresentCount() const { return m_presents; }
  // The SDL2 window id behind a top-level window (0 for none), for tests that post SDL2 events.
  std::uint32_t NativeId(HWND hwnd) const;

private:
  struct Native;
  SDL_Window* MakeWindow(HWND hwnd, const RECT& rect, DWORD style, DWORD exStyle, const char* title);
  Native* NativeOf(HWND hwnd) const;
  void MatchPopupStyle(Native* native);
  void ReturnFocus();
  // Minimised on the desktop, or asked to be and not yet shown otherwise.
  static bool Minimized(const Native* native);
  void KeepWithOwner(Native* native);
  // SDL_RaiseWindow, remembering the window until the desktop gives it the keyboard.
  void Raise(Native* native);
  void StackOwnedAbove(Native* native);
  // Tells the window layer the state the desktop gave a window, when it changed.
  void SyncState(Native* native);
  HWND WindowOf(std::uint32_t windowId) const;
  POINT ScreenPoint(std::uint32_t windowId, int x, int y) const;
  void UpdateFullscreen(Native* native, const RECT& rect);
  void DeliverDrop();

  // Files of a drop in progress (between SDL_DROPBEGIN and SDL_DROPCOMPLETE), native paths.
  std::vector<std::string> m_dropFiles;
  std::uint32_t m_dropWindow { 0 };
  // Set by a window's gaining the keyboard, until the next event that is not a modifier key
  // going down: SDL2 reports the modifiers held at that moment as new presses, which the
  // desktop the program was written for never does (an Alt held while the keyboard comes back
  // would end the menu it just opened). They go into the key state as held keys instead.
  bool m_keyboardJustGained { false };
  // The window the program raised last (SDL2 window id), until it gets the keyboard.
  std::uint32_t m_raising { 0 };
  std::map<std::uint32_t, Native*> m_natives; // by SDL window id; owned
  std::map<int, UiDisplayMode> m_modes;       // monitors whose mode the program changed
  std::map<int, SDL_Cursor*> m_cursors;
  std::map<UINT, SDL_Cursor*> m_imageCursors; // program cursors by resource id
  std::uint32_t m_wakeEvent { 0 };
  // A window that had the keyboard was hidden: the next pump gives it to the active window.
  bool m_returnKeyboard { false };
  int m_presents { 0 };
  // The frame the desktop gave the last decorated window it framed: the frame a window of the
  // program gets before the desktop has framed it.
  RECT m_frame {};
  bool m_frameKnown { false };
  bool m_frameAsked { false }; // the window manager was asked for the frame of a window to come
};

// A new SDL2 backend, or null when SDL2's video cannot start (no display, no driver).
SdlBackend* ui_make_sdl_backend();

// Reads the desktop's scale sources of this process (platform/ui/core/UiScale.h): its
// environment and the resources of the X display named by DISPLAY (none without X).
double ui_read_desktop_scale();
