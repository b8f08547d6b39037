// The backend in use, the screen: system metrics, monitors and work areas, display modes, and
// the predefined cursors and icons.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/ui/core/UiBackend.h"
#include "platform/ui/core/UiInternal.h"
#include "platform/ui/core/UiProgramCursor.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/UiScale.h"

namespace {

// The slot is a function-local static, so it is built on first use and can be reached from another
// file's static initialisers. The functions below that read or replace it hold ui_lock() while
// they do.
std::unique_ptr<UiBackend>& BackendSlot()
{
  static std::unique_ptr<UiBackend> backend;
  return backend;
}

// Atomic because ui_set_backend_factory() stores it without taking ui_lock(), while ui_backend()
// may be loading it on another thread.
std::atomic<std::unique_ptr<UiBackend> (*)()> g_backendFactory { nullptr };

// Display modes as the monitors had them before the program changed any (the "registry" mode).
std::vector<UiDisplayMode>& RegistryModes()
{
  // Entry i belongs to monitor i of the backend's list. Monitors() fills it, and installing
  // another backend empties it so the next call records that backend's monitors.
  static std::vector<UiDisplayMode> modes;
  return modes;
}

// Added to a predefined cursor's id to form its handle. Resource ids fit in 16 bits, so these
// handles lie above every plain id and are never null.
constexpr std::uintptr_t kCursorBase = 0x100000;
// Scroll bar and menu sizes pass through ui_scale() in GetSystemMetrics(); the icon sizes and
// minimum track size are returned as they stand.
constexpr int kScrollBar = 17;
constexpr int kIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kMenuHeight = 20;
constexpr int kMinTrack = 32;

std::vector<UiMonitor> Monitors()
{
  // The first call also records the starting modes, so it has to come before any mode change;
  // ChangeDisplaySettingsExA() calls it first for that reason. Only the size is measured, from the
  // rectangle: 0..1920 by 0..1080 becomes 1920x1080, with 32 bits and 60 Hz filled in.
  std::vector<UiMonitor> list = ui_backend().Monitors();
  if (RegistryModes().empty())
    for (const UiMonitor& m : list)
      RegistryModes().push_back({ int(m.rect.right - m.rect.left), int(m.rect.bottom - m.rect.top), 32, 60 });
  return list;
}

// Falls back to the first monitor when none is marked primary, and gives -1 only for an empty
// list.
int PrimaryIndex(const std::vector<UiMonitor>& list)
{
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].primary)
      return int(i);
  return list.empty() ? -1 : 0;
}

// A null or empty name means the primary monitor. An unknown name gives -1, which callers must
// check before indexing.
int IndexOfDevice(const std::vector<UiMonitor>& list, LPCSTR device)
{
  if (!device || !*device)
    return PrimaryIndex(list);
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].device == device)
      return int(i);
  return -1;
}

// A handle is the list position plus one, so monitor 0 does not become a null handle.
// GetMonitorInfoA() takes the one off again.
HMONITOR HandleOf(int index) { return index < 0 ? nullptr : reinterpret_cast<HMONITOR>(std::uintptr_t(index) + 1); }

RECT VirtualScreen()
{
  RECT v {};
  // UnionRect ignores an empty rectangle, so the zeroed start does not drag the point (0,0) into
  // the result.
  for (const UiMonitor& m : Monitors())
    UnionRect(&v, &v, &m.rect);
  return v;
}

// Picks the monitor with the largest overlap; the flags matter only when nothing overlaps.
HMONITOR FromRect(const RECT& r, DWORD flags)
{
  const std::vector<UiMonitor> list = Monitors();
  int best = -1;
  long long bestArea = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    RECT x;
    if (IntersectRect(&x, &r, &list[i].rect)) {
      const long long area = (long long)(x.right - x.left) * (x.bottom - x.top);
      // The strict comparison lets the earlier monitor win a tie. A window 100 wide and 50 high at
      // x=1900, with monitors meeting at 1920, scores 20*50=1000 on the left and 80*50=4000 on the
      // right, so the right one is chosen.
      if (area > bestArea) {
        bestArea = area;
        best = int(i);
      }
    }
  }
  if (best >= 0)
    return HandleOf(best);
  if (flags == MONITOR_DEFAULTTOPRIMARY)
    return HandleOf(PrimaryIndex(list));
  if (flags == MONITOR_DEFAULTTONEAREST) {
    long long bestDistance = -1;
    // Nearness is measured from the centre of the rectangle, not from its closest edge.
    const long long cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const RECT& m = list[i].rect;
      // Zero while the centre is within the monitor's span. The right edge is exclusive, hence the
      // +1: with right=1920, cx=1920 is 1 away and cx=2000 is 81 away.
      const long long dx = cx < m.left ? m.left - cx : cx >= m.right ? cx - m.right + 1 : 0;
      const long long dy = cy < m.top ? m.top - cy : cy >= m.bottom ? cy - m.bottom + 1 : 0;
      // The squared distance orders monitors the same way as the true one, so no root is needed.
      const long long d = dx * dx + dy * dy;
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        best = int(i);
      }
    }
    // With no monitors best is still -1, and the handle is null.
    return HandleOf(best);
  }
  return nullptr;
}

} // namespace

// Takes ownership of the pointer and destroys the previous backend, so references from
// ui_backend() must not be kept across this call. Null empties the slot, and the next ui_backend()
// turns to the factory.
void ui_set_backend(UiBackend* backend)
{
  UiGuard lock(ui_lock());
  BackendSlot().reset(backend);
  RegistryModes().clear();
}

void ui_set_backend_factory(std::unique_ptr<UiBackend> (*factory)()) { g_backendFactory = factory; }

UiBackend& ui_backend()
{
  UiGuard lock(ui_lock());
  std::unique_ptr<UiBackend>& slot = BackendSlot();
  if (!slot) {
    // The factory runs only while the slot is empty, and its result is kept for later calls. If it
    // returns null, the program aborts below.
    if (std::unique_ptr<UiBackend> (*factory)() = g_backendFactory.load())
      slot = factory();
  }
  if (!slot) {
    std::fputs("window layer: no backend installed (the program installs one at start-up)\n", stderr);
    std::abort();
  }
  return *slot;
}

// Calls make only when the slot is empty, and does not consult the registered factory.
UiBackend& ui_use_backend_unless_installed(std::unique_ptr<UiBackend> (*make)())
{
  UiGuard lock(ui_lock());
  if (!BackendSlot()) {
    BackendSlot() = make();
    RegistryModes().clear();
  }
  return *BackendSlot();
}

int GetSystemMetrics(int index)
{
  const std::vector<UiMonitor> list = Monitors();
  const int p = PrimaryIndex(list);
  // With no monitors the rectangles are zero, and so are the sizes taken from them.
  const RECT primary = p >= 0 ? list[std::size_t(p)].rect : RECT {};
  const RECT work = p >= 0 ? list[std::size_t(p)].work : RECT {};
  const RECT v = VirtualScreen();
  switch (index) {
  case SM_CXSCREEN:
    return primary.right - primary.left;
  case SM_CYSCREEN:
    return primary.bottom - primary.top;
  case SM_CXFULLSCREEN:
  case SM_CXMAXIMIZED:
    return work.right - work.left;
  case SM_CYFULLSCREEN:
  case SM_CYMAXIMIZED:
    return work.bottom - work.top;
  case SM_XVIRTUALSCREEN:
    // Negative when a monitor lies to the left of the primary one.
    return v.left;
  case SM_YVIRTUALSCREEN:
    return v.top;
  case SM_CXVIRTUALSCREEN:
    return v.right - v.left;
  case SM_CYVIRTUALSCREEN:
    return v.bottom - v.top;
  case SM_CXMAXTRACK:
    // Room for a 4 pixel frame on each side, the width SM_CXFRAME reports: a 1920 wide desktop
    // gives 1928.
    return v.right - v.left + 2 * 4;
  case SM_CYMAXTRACK:
    return v.bottom - v.top + 2 * 4;
  case SM_CMONITORS:
    return int(list.size());
  case SM_CXVSCROLL:
  case SM_CYHSCROLL:
    return ui_scale(kScrollBar);
  case SM_CYCAPTION:
    return 0; // captions belong to the desktop's frame, outside the window rectangle
  case SM_CXBORDER:
  case SM_CYBORDER:
  case SM_CXDLGFRAME:
  case SM_CYDLGFRAME:
    return 1;
  case SM_CXEDGE:
  case SM_CYEDGE:
    return 2;
  case SM_CXFRAME:
  case SM_CYFRAME:
    return 4;
  case SM_CXICON:
  case SM_CYICON:
  case SM_CXCURSOR:
  case SM_CYCURSOR:
    return kIcon;
  case SM_CXSMICON:
  case SM_CYSMICON:
    return kSmallIcon;
  case SM_CYMENU:
    return ui_scale(kMenuHeight);
  case SM_CXMIN:
  case SM_CYMIN:
  case SM_CXMINTRACK:
  case SM_CYMINTRACK:
    return kMinTrack;
  case SM_CXDOUBLECLK:
  case SM_CYDOUBLECLK:
  case SM_CXDRAG:
  case SM_CYDRAG:
    return 4;
  case SM_MOUSEPRESENT:
    return 1;
  case SM_SWAPBUTTON:
    return 0;
  default:
    return 0;
  }
}

BOOL SystemParametersInfoA(UINT action, UINT, LPVOID data, UINT)
{
  // Only the work area query is answered, for the primary monitor; data must point to a RECT.
  if (action != SPI_GETWORKAREA || !data)
    return FALSE;
  const std::vector<UiMonitor> list = Monitors();
  const int p = PrimaryIndex(list);
  if (p < 0)
    return FALSE;
  *static_cast<RECT*>(data) = list[std::size_t(p)].work;
  return TRUE;
}

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) { return rect ? FromRect(*rect, flags) : nullptr; }

HMONITOR MonitorFromPoint(POINT p, DWORD flags)
{
  // One pixel in size, because an empty rectangle intersects nothing and would never match a
  // monitor.
  const RECT r { p.x, p.y, p.x + 1, p.y + 1 };
  return FromRect(r, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags)
{
  RECT r;
  // Without a window rectangle there is nothing to measure, so both the nearest and primary flags
  // give the primary monitor.
  if (!GetWindowRect(hwnd, &r))
    return flags == MONITOR_DEFAULTTONULL ? nullptr : HandleOf(PrimaryIndex(Monitors()));
  // A window of no size is treated as the pixel at its top left corner, so it can still overlap a
  // monitor.
  if (IsRectEmpty(&r))
    r = { r.left, r.top, r.left + 1, r.top + 1 };
  return FromRect(r, flags);
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info)
{
  // The caller must set cbSize beforehand; it tells which of the two structures was passed and so
  // whether the device name may be written.
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA)))
    return FALSE;
  const std::vector<UiMonitor> list = Monitors();
  const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(monitor);
  // Handles run from 1 to the number of monitors, so null and positions no longer in the list are
  // refused.
  if (index == 0 || index > list.size())
    return FALSE;
  const UiMonitor& m = list[index - 1];
  info->rcMonitor = m.rect;
  info->rcWork = m.work;
  info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXA)) {
    MONITORINFOEXA* ex = static_cast<MONITORINFOEXA*>(info);
    std::strncpy(ex->szDevice, m.device.c_str(), CCHDEVICENAME - 1);
  }
  return TRUE;
}

BOOL EnumDisplayMonitors(HDC, const RECT* clip, MONITORENUMPROC proc, LPARAM data)
{
  if (!proc)
    return FALSE;
  const std::vector<UiMonitor> list = Monitors();
  for (std::size_t i = 0; i < list.size(); ++i) {
    RECT r = list[i].rect;
    // The callback receives the part of the monitor inside clip; monitors wholly outside it are
    // skipped.
    if (clip && !IntersectRect(&r, &r, clip))
      continue;
    // A callback returning zero ends the walk, yet the function still reports success.
    if (!proc(HandleOf(int(i)), nullptr, &r, data))
      break;
  }
  return TRUE;
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode)
{
  if (!mode)
    return FALSE;
  const std::vector<UiMonitor> list = Monitors();
  const int index = IndexOfDevice(list, deviceName);
  if (index < 0)
    return FALSE;
  UiDisplayMode m;
  if (modeNumber == ENUM_CURRENT_SETTINGS) {
    const RECT& r = list[std::size_t(index)].rect;
    m = { int(r.right - r.left), int(r.bottom - r.top), 32, 60 };
  } else if (modeNumber == ENUM_REGISTRY_SETTINGS) {
    m = RegistryModes()[std::size_t(index)];
  } else {
    // Callers list modes by counting modeNumber up from 0 until FALSE comes back.
    const std::vector<UiDisplayMode> modes = ui_backend().DisplayModes(index);
    if (modeNumber >= modes.size())
      return FALSE;
    m = modes[modeNumber];
  }
  *mode = DEVMODEA {};
  // The structure was zeroed just before, so a name cut to this length still ends in a zero.
  std::strncpy(mode->dmDeviceName, list[std::size_t(index)].device.c_str(), CCHDEVICENAME - 1);
  mode->dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY | DM_POSITION;
  mode->dmPelsWidth = DWORD(m.width);
  mode->dmPelsHeight = DWORD(m.height);
  mode->dmBitsPerPel = DWORD(m.bitsPerPixel);
  mode->dmDisplayFrequency = DWORD(m.frequency);
  mode->dmPosition = { list[std::size_t(index)].rect.left, list[std::size_t(index)].rect.top };
  return TRUE;
}

LONG ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND, DWORD flags, LPVOID)
{
  const std::vector<UiMonitor> list = Monitors();
  if (!mode) {
    // Back to the modes the monitors had at start.
    for (std::size_t i = 0; i < list.size() && i < RegistryModes().size(); ++i) {
      const RECT& r = list[i].rect;
      const UiDisplayMode& m = RegistryModes()[i];
      // Only monitors whose size differs are switched back. The first failure ends the loop,
      // leaving earlier monitors restored and later ones untouched.
      if (m.width != r.right - r.left || m.height != r.bottom - r.top)
        if (!ui_backend().SetDisplayMode(int(i), m))
          return DISP_CHANGE_FAILED;
    }
    return DISP_CHANGE_SUCCESSFUL;
  }
  const int index = IndexOfDevice(list, deviceName);
  if (index < 0)
    return DISP_CHANGE_BADPARAM;
  // The first mode that agrees with every field flagged in dmFields is used; fields not flagged
  // are not compared.
  for (const UiDisplayMode& m : ui_backend().DisplayModes(index)) {
    if ((mode->dmFields & DM_PELSWIDTH) && DWORD(m.width) != mode->dmPelsWidth)
      continue;
    if ((mode->dmFields & DM_PELSHEIGHT) && DWORD(m.height) != mode->dmPelsHeight)
      continue;
    if ((mode->dmFields & DM_BITSPERPEL) && DWORD(m.bitsPerPixel) != mode->dmBitsPerPel)
      continue;
    // A frequency of 0 or 1 asks for the hardware default, so any rate matches.
    if ((mode->dmFields & DM_DISPLAYFREQUENCY) && mode->dmDisplayFrequency > 1 && DWORD(m.frequency) != mode->dmDisplayFrequency)
      continue;
    // A test request stops here, once a match is known and before anything changes.
    if (flags & CDS_TEST)
      return DISP_CHANGE_SUCCESSFUL;
    return ui_backend().SetDisplayMode(index, m) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
  }
  return DISP_CHANGE_BADMODE;
}

// The null device name selects the primary monitor, but a null mode restores them all.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) { return ChangeDisplaySettingsExA(nullptr, mode, nullptr, flags, nullptr); }

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
  // Only numeric ids are supported; a name given as a string yields null.
  if (!IS_INTRESOURCE(name))
    return nullptr;
  const std::uintptr_t id = reinterpret_cast<std::uintptr_t>(name);
  // The predefined cursors by their ids; any other id is one of the program's own.
  if (instance || id < IDC_ARROW_ID || id > IDC_APPSTARTING_ID)
    return ui_program_cursor(UINT(id));
  // An id of 0x7F00 gives the handle 0x107F00.
  return reinterpret_cast<HCURSOR>(kCursorBase + id);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
  if (!IS_INTRESOURCE(name))
    return nullptr;
  const std::uintptr_t id = reinterpret_cast<std::uintptr_t>(name);
  // The program's own icons come from the resource table; the system's by their ids.
  if (ui_find_image(UiResourceType::Icon, UINT(id)))
    return ui_icon_handle(UINT(id), 0);
  // Reached only when the resource table has no icon with this id, so a program icon takes
  // precedence over a system one of the same number.
  if (!instance && id >= IDI_APPLICATION_ID && id <= IDI_INFORMATION_ID)
    return ui_icon_handle(UINT(id), 0);
  return nullptr;
}

// Releases nothing; the result only tells whether the handle was non-null.
BOOL DestroyIcon(HICON icon) { return icon ? TRUE : FALSE; }

void MessageBeep(UINT) {}
