#pragma once
// The seam between the window layer and what shows its windows. The window layer keeps the
// window tree, queues and surfaces; a backend only mirrors top-level windows, presents their
// composed pixels, turns its own events into injected input (UiInput.h) and reports the
// screen. Two implementations: SdlBackend (real windows) and HeadlessBackend (memory only).
//
// Thread: every call but Wake comes from the thread that owns the windows.

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/core/WinUser.h"

struct UiImage;

struct UiMonitor {
  RECT rect {};
  RECT work {};
  bool primary { false };
  std::string device; // "\\.\DISPLAY1", ...
};

struct UiDisplayMode {
  int width { 0 };
  int height { 0 };
  int bitsPerPixel { 32 };
  int frequency { 60 };
};

class UiBackend {
public:
  virtual ~UiBackend() = default;
  virtual const char* Name() const = 0;

  // Top-level windows; rect is the window rectangle in screen coordinates.
  virtual void* CreateNative(HWND hwnd, const RECT& rect, DWORD style, DWORD exStyle, const char* title) = 0;
  virtual void DestroyNative(void* native) = 0;
  virtual void SetNativeRect(void* native, const RECT& rect) = 0;
  virtual void ShowNative(void* native, int showCommand) = 0;
  virtual void SetNativeTitle(void* native, const char* title) = 0;
  virtual void SetNativeTopmost(void* native, bool topmost) = 0;
  // The window's frame styles changed (SWP_FRAMECHANGED): caption, sizing border.
  virtual void SetNativeFrame(void* native, DWORD style, DWORD exStyle)
  {
    (void)native;
    (void)style;
    (void)exStyle;
  }
  // Brings the window above the others of the desktop and asks the desktop to activate it (the
  // program activated it or brought it to the top).
  virtual void RaiseNative(void* native) { (void)native; }
  // The margins the desktop's frame adds around a top-level window it decorates (title bar and
  // borders: left, top, right, bottom); none where it adds none or cannot tell. A window the
  // desktop has not framed yet gets the frame it is going to have.
  virtual RECT DesktopFrame(void* native)
  {
    (void)native;
    return RECT {};
  }
  virtual void Present(void* native, const GdiRaster& pixels) = 0;

  // Turns pending native events into input of the window layer.
  virtual void PumpEvents() = 0;
  // True when native events arrive only by polling, so that waits must be cut into slices.
  virtual bool NeedsPolling() const = 0;
  // Wakes a wait of the UI thread; safe from any thread.
  virtual void Wake() = 0;

  virtual std::vector<UiMonitor> Monitors() = 0;
  virtual std::vector<UiDisplayMode> DisplayModes(int monitor) = 0;
  // Sets the mode of a monitor (its size changes); false when the mode is refused.
  virtual bool SetDisplayMode(int monitor, const UiDisplayMode& mode) = 0;

  virtual void SetCursorVisible(bool visible) = 0;
  virtual void SetCursorShape(WORD predefinedId) = 0;
  // A cursor of the program's resource table (its pixels live for the process), shown in place
  // of the predefined shapes until the next SetCursorShape; id is its resource id.
  virtual void SetCursorImage(UINT id, const UiImage& image)
  {
    (void)id;
    (void)image;
  }
  virtual void WarpMouse(POINT screen) = 0;
  // Where the pointer is on the screen now, asked of the desktop; false where it cannot tell. The
  // moves the layer is told of are placed through its own rectangles of the windows, which lag a
  // window the desktop has just framed and moved.
  virtual bool PointerNow(POINT& screen)
  {
    (void)screen;
    return false;
  }
};

// Installs the backend (before the first window; the layer owns it). Without a call the first
// use makes one with the factory installed at start-up (ui_install_default_backend: SDL2, or the
// headless backend when NZQ_UI_BACKEND=headless or SDL2 cannot start).
void ui_set_backend(UiBackend* backend);
void ui_set_backend_factory(std::unique_ptr<UiBackend> (*factory)());
UiBackend& ui_backend();
// Installs the backend that make returns when none is in use yet; returns the one in use.
UiBackend& ui_use_backend_unless_installed(std::unique_ptr<UiBackend> (*make)());
