/*
 * Works out where a captioned top-level window has to sit so that it and its desktop frame fit the
 * work area, then moves it there. ui_place_on_screen gathers the window rectangle, frame margins,
 * work area and minimum size; ui_fit_in_work_area turns them into a new rectangle by arithmetic
 * alone. The window is moved only when that rectangle differs from the present one.
 */
#include "platform/ui/core/UiPlacement.h"

#include <algorithm>

#include "platform/ui/core/UiBackend.h"
#include "platform/ui/core/UiInternal.h"

RECT ui_fit_in_work_area(const RECT& window, const RECT& frame, const RECT& work, bool sizable, SIZE minSize)
{
  RECT r = window;
  if (sizable) {
    const int roomX = (work.right - work.left) - frame.left - frame.right;
    const int roomY = (work.bottom - work.top) - frame.top - frame.bottom;
    if (r.right - r.left > roomX)
      r.right = r.left + std::max<int>(roomX, minSize.cx);
    if (r.bottom - r.top > roomY)
      r.bottom = r.top + std::max<int>(roomY, minSize.cy);
  }
  // The right and bottom edges first: where the window is larger than the room, the left and
  // top edges win.
  if (const int over = r.right + frame.right - work.right; over > 0)
    OffsetRect(&r, -over, 0);
  // Runs after the right-edge shift, so it has the last word. With a work area of 0..800, no
  // margins and a fixed window at 100..1000, the step above gives -100..800 and this one 0..900.
  if (const int under = work.left - (r.left - frame.left); under > 0)
    OffsetRect(&r, under, 0);
  if (const int over = r.bottom + frame.bottom - work.bottom; over > 0)
    OffsetRect(&r, 0, -over);
  if (const int under = work.top - (r.top - frame.top); under > 0)
    OffsetRect(&r, 0, under);
  return r;
}

MINMAXINFO ui_track_limits(HWND hwnd)
{
  MINMAXINFO limits {};
  limits.ptMinTrackSize = { GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK) };
  limits.ptMaxTrackSize = { GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK) };
  // The window procedure may overwrite the system limits filled in above; if it leaves them alone,
  // they stand.
  SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  return limits;
}

void ui_place_on_screen(HWND hwnd)
{
  const DWORD style = DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE));
  // WS_CAPTION is two bits, one of them WS_BORDER, so the whole mask is compared: a border alone
  // is no caption.
  if ((style & WS_CHILD) || (style & WS_CAPTION) != WS_CAPTION || (style & (WS_MINIMIZE | WS_MAXIMIZE)))
    return;
  RECT r;
  if (!GetWindowRect(hwnd, &r))
    return;
  void* native = nullptr;
  {
    UiGuard lock(ui_lock());
    if (UiWindow* w = ui_window(hwnd))
      native = w->native;
  }
  // Asked without the lock: the desktop may take a moment to answer.
  const RECT frame = native ? ui_backend().DesktopFrame(native) : RECT {};
  MONITORINFO mi;
  if (!GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi))
    return;
  const MINMAXINFO limits = (style & WS_THICKFRAME) ? ui_track_limits(hwnd) : MINMAXINFO {};
  const RECT fit = ui_fit_in_work_area(r, frame, mi.rcWork, (style & WS_THICKFRAME) != 0,
    SIZE { limits.ptMinTrackSize.x, limits.ptMinTrackSize.y });
  if (fit.left != r.left || fit.top != r.top || fit.right != r.right || fit.bottom != r.bottom)
    SetWindowPos(hwnd, nullptr, fit.left, fit.top, fit.right - fit.left, fit.bottom - fit.top, SWP_NOZORDER | SWP_NOACTIVATE);
}
