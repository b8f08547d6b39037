// LBeamscape: creating the window as a child, a popup or full screen, recreating it, display
// modes, and the window's destruction.

#include <cstdint>
#include <limits>

#include "beamscape/window/LBeamscape.h"

#include "system/modules/LMutex.h"

namespace {

// The rectangle and device name of a monitor; the screen and no name when it is unknown.
RECT MonitorRect(HMONITOR monitor, MONITORINFOEXA& info)
{
  if (GetMonitorInfoA(monitor, &info))
    return info.rcMonitor;
  info.szDevice[0] = 0;
  return RECT { 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN) };
}

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

// The owner a popup made with this parent gets: the parent's top-level window.
HWND OwnerFor(const CWnd* parent) { return parent && parent->m_hWnd ? GetAncestor(parent->m_hWnd, GA_ROOT) : nullptr; }

} // namespace

bool LBeamscape::CreateAsChild(CWnd* parent, const RECT* rect)
{
  if (m_hWnd && !fullScreen && (GetStyle() & WS_CHILD) && parent && ::GetParent(m_hWnd) == parent->m_hWnd && !rect) {
    SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    return true;
  }
  RECT r {};
  if (rect)
    r = *rect;
  else if (parent)
    parent->GetClientRect(&r);
  return CreateGlWindow(kClassStyle, 0, WS_CHILD, parent, r, false, 0, 0);
}

bool LBeamscape::CreateAsPopup(CWnd* parent, const RECT* rect)
{
  if (m_hWnd && !fullScreen && !(GetStyle() & WS_CHILD) && ::GetParent(m_hWnd) == OwnerFor(parent) && !rect) {
    SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    return true;
  }
  RECT r { kPopupClientLeft, kPopupClientTop, kPopupClientLeft + kPopupClientWidth, kPopupClientTop + kPopupClientHeight };
  if (rect)
    r = *rect;
  else
    AdjustWindowRectEx(&r, kPopupStyle, FALSE, 0);
  return CreateGlWindow(kClassStyle, 0, kPopupStyle, parent, r, false, 0, 0);
}

bool LBeamscape::CreateFullScreen(CWnd* parent, int width, int height)
{
  if (m_hWnd && fullScreen && fullScreenWidth == width && fullScreenHeight == height && ::GetParent(m_hWnd) == OwnerFor(parent)) {
    SetWindowPos(&wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    return true;
  }
  return CreateGlWindow(kClassStyle, 0, WS_POPUP, parent, RECT {}, true, width, height);
}

bool LBeamscape::SetFullScreen(bool on)
{
  if (on == fullScreen)
    return true;
  CWnd* parent = m_hWnd ? CWnd::FromHandle(::GetParent(m_hWnd)) : nullptr;
  if (on)
    return CreateFullScreen(parent, fullScreenWidth, fullScreenHeight);
  const RECT windowed = windowedRect;
  if (parentWhenChild)
    return CreateAsChild(parentWhenChild, &windowed);
  return CreateAsPopup(parent, &windowed);
}

bool LBeamscape::ToggleFullScreen() { return SetFullScreen(!fullScreen); }

bool LBeamscape::SetClientSize(int width, int height)
{
  if (!m_hWnd)
    return false;
  // Until the parent has laid the window out, what lies between the top-level window and this
  // client area is not known yet (the whole client size would be added to the frame).
  if (!sizedOnce) {
    pendingClientSize = SIZE { width, height };
    if (!clientSizePosted)
      clientSizePosted = PostMessage(kMsgApplyClientSize) != FALSE;
    return true;
  }
  // Up to the window the desktop places: the main frame while this window is its view's child,
  // this window itself while it is full screen or a popup.
  HWND top = m_hWnd;
  while (GetWindowLongPtrA(top, GWL_STYLE) & WS_CHILD) {
    HWND parent = ::GetParent(top);
    if (!parent)
      break;
    top = parent;
  }
  // Everything between the outer rectangle and this client area (frames, menu, bars, edges) keeps
  // its size, so the outer size changes by what the client area lacks.
  RECT client {};
  RECT outer {};
  GetClientRect(&client);
  ::GetWindowRect(top, &outer);
  // In 64 bits: a size near the int range plus the frame must not wrap to a small or negative
  // one.
  const std::int64_t outerWidth = std::int64_t(Width(outer)) + width - Width(client);
  const std::int64_t outerHeight = std::int64_t(Height(outer)) + height - Height(client);
  if (outerWidth < 0 || outerHeight < 0 || outerWidth > std::numeric_limits<int>::max() ||
      outerHeight > std::numeric_limits<int>::max())
    return false;
  return ::SetWindowPos(top, nullptr, 0, 0, int(outerWidth), int(outerHeight), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) !=
         FALSE;
}

bool LBeamscape::RecreateGlWindow()
{
  if (!m_hWnd)
    return false;
  const UINT classStyle = UINT(GetClassLongPtrA(m_hWnd, GCL_STYLE));
  const DWORD exStyle = GetExStyle();
  const DWORD style = GetStyle();
  CWnd* parent = CWnd::FromHandle(::GetParent(m_hWnd));
  RECT r {};
  if (style & WS_CHILD) {
    if (!IsIconic() && !IsZoomed()) {
      GetWindowRect(&r);
      if (parent)
        parent->ScreenToClient(&r);
      windowedRect = r;
    }
    r = windowedRect;
  } else {
    GetWindowRect(&r);
  }
  return CreateGlWindow(classStyle, exStyle, style, parent, r, fullScreen, fullScreenWidth, fullScreenHeight);
}

bool LBeamscape::CreateGlWindow(UINT classStyle, DWORD exStyle, DWORD style, CWnd* parent, const RECT& rect, bool full,
  int width, int height)
{
  createFailure = nullptr;
  RECT r = rect; // may be one of this object's own fields
  RegisterWithParameters();

  if (m_hWnd)
    monitor = MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST);
  else
    monitor = MonitorFromPoint(POINT { 0, 0 }, MONITOR_DEFAULTTOPRIMARY);

  if (m_hWnd)
    DestroyWindow();
  sizedOnce = false;
  clientSizePosted = false; // went with the window

  if (full) {
    MONITORINFOEXA info;
    r = MonitorRect(monitor, info);
    if (width > 0 && height > 0 && (width != Width(r) || height != Height(r))) {
      const POINT origin { r.left, r.top };
      if (ChangeDisplayMode(width, height, -1, &origin))
        r = RECT { origin.x, origin.y, origin.x + width, origin.y + height };
    }
    fullScreenWidth = width;
    fullScreenHeight = height;
    fullScreen = true;
  } else {
    windowedRect = r;
    fullScreen = false;
    parentWhenChild = (style & WS_CHILD) ? parent : nullptr;
  }

  classStyle |= CS_OWNDC;
  style |= WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  style &= ~DWORD(WS_VISIBLE); // shown once the context is ready
  LPCSTR className = AfxRegisterWndClass(classStyle, LoadCursorA(nullptr, IDC_ARROW), nullptr, nullptr);
  if (!className || !CreateEx(exStyle, className, "Beamscape", style, r, parent, 0))
    return FailCreation("the window could not be created");

  SysLock.Lock();
  sharedHwnd = m_hWnd;
  SysLock.Unlock();

  if (!SetUpDeviceAndContext())
    return false;

  UpdateTitle();
  HWND lockParent = parent ? parent->m_hWnd : nullptr;
  LockWindowUpdate(lockParent);
  ShowWindow(SW_SHOW);
  LockWindowUpdate(nullptr);
  return true;
}

bool LBeamscape::FailCreation(const char* reason)
{
  createFailure = reason;
  if (m_hWnd)
    DestroyWindow();
  return false;
}

bool LBeamscape::ChangeDisplayMode(int width, int height, int depth, const POINT* origin)
{
  MONITORINFOEXA info;
  MonitorRect(monitor, info);
  DEVMODEA mode;
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmPelsWidth = DWORD(width);
  mode.dmPelsHeight = DWORD(height);
  if (depth > 0) {
    mode.dmFields |= DM_BITSPERPEL;
    mode.dmBitsPerPel = DWORD(depth);
  }
  if (origin) {
    mode.dmFields |= DM_POSITION;
    mode.dmPosition = *origin;
  }
  if (ChangeDisplaySettingsExA(info.szDevice[0] ? info.szDevice : nullptr, &mode, nullptr, CDS_FULLSCREEN, nullptr) !=
      DISP_CHANGE_SUCCESSFUL)
    return false;
  displayModeChanged = true;
  return true;
}

void LBeamscape::RestoreDisplayMode()
{
  if (!displayModeChanged)
    return;
  displayModeChanged = false;
  MONITORINFOEXA info;
  MonitorRect(monitor, info);
  ChangeDisplaySettingsExA(info.szDevice[0] ? info.szDevice : nullptr, nullptr, nullptr, 0, nullptr);
}

void LBeamscape::OnDestroy()
{
  // Hidden without WM_SHOWWINDOW, which would turn a full-screen window windowed again while it
  // is going (and while it is being recreated).
  ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (cursorHidden) {
    ::ShowCursor(TRUE);
    cursorHidden = false;
  }
  RestoreDisplayMode();
  DeleteGlContext();
  if (dc) {
    ::ReleaseDC(m_hWnd, dc);
    dc = nullptr;
  }
  SysLock.Lock();
  sharedHwnd = nullptr;
  SysLock.Unlock();
  CWnd::OnDestroy();
}

void LBeamscape::OnShowWindow(BOOL show, UINT status)
{
  CWnd::OnShowWindow(show, status);
  if (!show && fullScreen)
    ToggleFullScreen();
}

void LBeamscape::OnSize(UINT type, int cx, int cy)
{
  CWnd::OnSize(type, cx, cy);
  if (glContext && MakeCurrent())
    SetupViewport(cx, cy);
  RememberWindowedRect();
  if (sizedOnce || cx <= 0 || cy <= 0)
    return;
  sizedOnce = true;
  if (!clientSizePosted)
    ApplyPendingClientSize();
}

LRESULT LBeamscape::OnApplyClientSize(WPARAM, LPARAM)
{
  clientSizePosted = false;
  if (sizedOnce)
    ApplyPendingClientSize();
  return 0;
}

void LBeamscape::ApplyPendingClientSize()
{
  const SIZE pending = pendingClientSize;
  pendingClientSize = SIZE {};
  if (pending.cx > 0 && pending.cy > 0)
    SetClientSize(int(pending.cx), int(pending.cy));
}
