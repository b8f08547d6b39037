#pragma once
// The backend without a display: top-level windows exist only in memory, presenting counts
// frames, the screen is a list of monitors a test may set, and input comes from the test
// through UiInput.h. Time is whatever the process clock says (tests make it virtual).

#include <cstdint>
#include <map>
#include <vector>

#include "platform/ui/core/UiBackend.h"

class HeadlessBackend : public UiBackend {
public:
  HeadlessBackend();

  const char* Name() const override { return "headless"; }
  void* CreateNative(HWND hwnd, const RECT& rect, DWORD style, DWORD exStyle, const char* title) override;
  void DestroyNative(void* native) override;
  void SetNativeRect(void*, const RECT&) override {}
  void ShowNative(void*, int) override {}
  void SetNativeTitle(void*, const char*) override {}
  void SetNativeTopmost(void*, bool) override {}
  void RaiseNative(void* native) override;
  RECT DesktopFrame(void*) override { return m_desktopFrame; }
  void Present(void* native, const GdiRaster& pixels) override;
  void PumpEvents() override {}
  bool NeedsPolling() const override { return false; }
  void Wake() override {}
  std::vector<UiMonitor> Monitors() override { return m_monitors; }
  std::vector<UiDisplayMode> DisplayModes(int monitor) override;
  bool SetDisplayMode(int monitor, const UiDisplayMode& mode) override;
  void SetCursorVisible(bool visible) override { m_cursorVisible = visible; }
  void SetCursorShape(WORD id) override
  {
    m_cursorShape = id;
    m_cursorImage = 0;
  }
  void SetCursorImage(UINT id, const UiImage&) override
  {
    m_cursorImage = id;
    m_cursorShape = 0;
  }
  void WarpMouse(POINT) override {}

  // Test controls.
  void SetMonitors(const std::vector<UiMonitor>& monitors) { m_monitors = monitors; }
  // The frame a desktop would put around every decorated window (none at first).
  void SetDesktopFrame(const RECT& margins) { m_desktopFrame = margins; }
  int PresentCount() const { return m_presents; }
  int NativeWindowCount() const { return m_natives; }
  // The windows whose native window was raised, oldest first (a test clears it).
  std::vector<HWND>& Raised() { return m_raised; }
  bool CursorVisible() const { return m_cursorVisible; }
  WORD CursorShape() const { return m_cursorShape; }
  // The resource id of the program cursor shown, 0 while a predefined shape is.
  UINT CursorImage() const { return m_cursorImage; }

private:
  std::vector<UiMonitor> m_monitors;
  RECT m_desktopFrame {};
  std::uintptr_t m_nextNative { 0x1000 };
  int m_natives { 0 };
  int m_presents { 0 };
  std::map<void*, HWND> m_windows;
  std::vector<HWND> m_raised;
  bool m_cursorVisible { true };
  WORD m_cursorShape { 0 };
  UINT m_cursorImage { 0 };
};

// Installs a headless backend (when no backend is in use yet) and returns it; null when another
// backend is already installed.
HeadlessBackend* ui_use_headless();
