#include "production/DialogMessagePump.h"

#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/WinCtrl.h"
#include "system/modules/SysTime.h"

namespace {

// The application object's pre-translation; without one (a tool or a test that has windows but
// no application object) the framework windows from the message's window up take their turn,
// as the application would ask them.
bool PreTranslate(MSG* msg)
{
  if (CWinApp* app = AfxGetApp())
    return app->PreTranslateMessage(msg) != FALSE;
  for (HWND h = msg->hwnd; h; h = ::GetParent(h))
    if (CWnd* wnd = CWnd::FromHandlePermanent(h))
      if (wnd->PreTranslateMessage(msg))
        return true;
  return false;
}

// The distance of two tick readings of the wrapping 32-bit tick counter.
std::int64_t TickDistance(std::uint32_t a, std::uint32_t b)
{
  const std::int64_t d = std::int32_t(a - b);
  return d < 0 ? -d : d;
}

} // namespace

bool pump_dialog_messages(HWND window, bool allWindows, std::int32_t limitTicks)
{
  const std::uint32_t start = GetSysTicks();
  MSG msg;
  while (window && ::IsWindow(window)) {
    if (!::PeekMessageA(&msg, allWindows ? nullptr : window, 0, 0, PM_REMOVE))
      return true;
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(int(msg.wParam));
      return false;
    }
    if (!::IsDialogMessageA(window, &msg) && !PreTranslate(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
    if (TickDistance(GetSysTicks(), start) >= limitTicks)
      return true;
  }
  return true;
}
