/*
 * Keeps windows and monitors as records in memory, so window code runs without a display. Creating
 * a window yields a made-up handle mapped to its HWND; raising looks that handle up and logs the
 * HWND, and destroying drops the entry. A mode change rewrites the monitor's rectangles, which
 * later monitor queries return.
 */
#include "platform/ui/backend/headless/HeadlessBackend.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kTaskBar = 40;

const UiDisplayMode kModes[] = {
  { 1920, 1080, 32, 60 }, { 1680, 1050, 32, 60 }, { 1280, 1024, 32, 60 }, { 1280, 720, 32, 60 },
  { 1024, 768, 32, 60 }, { 800, 600, 32, 60 }, { 640, 480, 32, 60 },
};

} // namespace

HeadlessBackend::HeadlessBackend()
{
  UiMonitor m;
  m.rect = { 0, 0, kScreenWidth, kScreenHeight };
  m.work = { 0, 0, kScreenWidth, kScreenHeight - kTaskBar };
  m.primary = true;
  m.device = "\\\\.\\DISPLAY1";
  m_monitors.push_back(m);
}

void* HeadlessBackend::CreateNative(HWND hwnd, const RECT&, DWORD, DWORD, const char*)
{
  ++m_natives;
  // The handle is only a map key, never dereferenced here: first 0x1010, then 0x1020, with no
  // reuse after a destroy.
  m_nextNative += 0x10;
  void* native = reinterpret_cast<void*>(m_nextNative);
  m_windows[native] = hwnd;
  return native;
}

void HeadlessBackend::DestroyNative(void* native)
{
  --m_natives;
  m_windows.erase(native);
}

void HeadlessBackend::RaiseNative(void* native)
{
  auto it = m_windows.find(native);
  if (it != m_windows.end())
    m_raised.push_back(it->second);
}

void HeadlessBackend::Present(void*, const GdiRaster&) { ++m_presents; }

std::vector<UiDisplayMode> HeadlessBackend::DisplayModes(int monitor)
{
  if (monitor < 0 || monitor >= int(m_monitors.size()))
    return {};
  return std::vector<UiDisplayMode>(std::begin(kModes), std::end(kModes));
}

bool HeadlessBackend::SetDisplayMode(int monitor, const UiDisplayMode& mode)
{
  if (monitor < 0 || monitor >= int(m_monitors.size()))
    return false;
  UiMonitor& m = m_monitors[std::size_t(monitor)];
  // Measured before the rectangles change, so the bar keeps its height: 1080 - 1040 = 40, and
  // 800x600 then gets a work area 560 high.
  const int taskBar = (m.rect.bottom - m.rect.top) - (m.work.bottom - m.work.top);
  m.rect.right = m.rect.left + mode.width;
  m.rect.bottom = m.rect.top + mode.height;
  m.work = m.rect;
  m.work.bottom -= taskBar;
  return true;
}

HeadlessBackend* ui_use_headless()
{
  UiBackend& backend = ui_use_backend_unless_installed([]() -> std::unique_ptr<UiBackend> { return std::make_unique<HeadlessBackend>(); });
  // The cast tests whichever backend came back, so one that was already headless is returned too.
  return dynamic_cast<HeadlessBackend*>(&backend);
}
