/*
 * Finds the desktop rectangle and shifts a rectangle back towards it. KeepWindowOnDesktop reads
 * the window's rectangle, passes it through KeepRectOnDesktop and applies the new position;
 * DesktopRect supplies the limits anew on each call, so a changed monitor layout counts at once.
 */
#include "values/controls/DesktopPlacement.h"

#include <algorithm>

namespace {

struct DesktopUnion {
  RECT rect {};
  bool any { false };
};

BOOL AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
  DesktopUnion& u = *reinterpret_cast<DesktopUnion*>(data);
  MONITORINFO info;
  if (!::GetMonitorInfoA(monitor, &info))
    return TRUE; // skipped
  const RECT& work = info.rcWork;
  // The first monitor sets the rectangle, and replaces it while it still has no width.
  if (!u.any || u.rect.right - u.rect.left == 0) {
    u.rect = work;
    u.any = true;
  } else {
    // This is the bounding box: work areas (0, 0, 1920, 1040) and (1920, 0, 3200, 984) give (0, 0,
    // 3200, 1040), including the strip below the second that belongs to neither.
    u.rect.left = std::min(u.rect.left, work.left);
    u.rect.top = std::min(u.rect.top, work.top);
    u.rect.right = std::max(u.rect.right, work.right);
    u.rect.bottom = std::max(u.rect.bottom, work.bottom);
  }
  return TRUE;
}

bool DesktopRect(RECT& desktop)
{
  DesktopUnion u;
  // The enumeration can succeed with each monitor skipped, so any is tested too.
  if (::EnumDisplayMonitors(nullptr, nullptr, &AddMonitor, reinterpret_cast<LPARAM>(&u)) && u.any) {
    desktop = u.rect;
    return true;
  }
  RECT work {};
  if (::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) && work.right > work.left && work.bottom > work.top) {
    desktop = work;
    return true;
  }
  // Last: the primary screen's size from the origin.
  const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
  if (cx <= 0 || cy <= 0)
    return false;
  desktop = RECT { 0, 0, cx, cy };
  return true;
}

} // namespace

bool KeepRectOnDesktop(RECT& rect, int32_t margin)
{
  RECT desktop;
  if (!DesktopRect(desktop))
    return false;
  const RECT before = rect;
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  // A width of 100 with a margin of 80 gives 50, so at least half of the rectangle stays inside.
  const int mx = std::min(width / 2, int(margin)), my = std::min(height / 2, int(margin));
  if (rect.right > desktop.right + mx)
    ::OffsetRect(&rect, desktop.right + mx - rect.right, 0);
  // Coming after the right edge, this wins when the rectangle is too wide. With desktop 0 to 1000
  // and margin 0, -100 to 1200 moves to -300 to 1000 and then to 0 to 1300. The top edge wins over
  // the bottom likewise.
  if (rect.left < desktop.left - mx)
    ::OffsetRect(&rect, desktop.left - mx - rect.left, 0);
  if (rect.bottom > desktop.bottom + my)
    ::OffsetRect(&rect, 0, desktop.bottom + my - rect.bottom);
  if (rect.top < desktop.top - my)
    ::OffsetRect(&rect, 0, desktop.top - my - rect.top);
  return rect.left != before.left || rect.top != before.top || rect.right != before.right || rect.bottom != before.bottom;
}

bool KeepWindowOnDesktop(HWND window, int32_t margin)
{
  // A child's position is relative to its parent, while the rectangles here are in screen
  // coordinates.
  if (!window || (::GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD))
    return false;
  RECT r;
  if (!::GetWindowRect(window, &r) || !KeepRectOnDesktop(r, margin))
    return false;
  ::SetWindowPos(window, nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}
