#pragma once
// A headless window layer on the virtual clock, a window class that records what it receives,
// and a bounded pump.

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Clock.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/WinUser.h"

struct LoggedMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

class UiTest : public ::testing::Test {
public:
  static std::vector<LoggedMessage>& Log()
  {
    static std::vector<LoggedMessage> log;
    return log;
  }
  // Per-window handlers that run before the default procedure; returning true ends handling.
  using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT&)>;
  static std::map<HWND, Handler>& Handlers()
  {
    static std::map<HWND, Handler> handlers;
    return handlers;
  }
  static Handler& NextHandler()
  {
    static Handler next;
    return next;
  }

  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
  {
    if (message == WM_NCCREATE && NextHandler()) {
      Handlers()[hwnd] = NextHandler();
      NextHandler() = nullptr;
    }
    Log().push_back({ hwnd, message, wParam, lParam });
    auto it = Handlers().find(hwnd);
    if (it != Handlers().end()) {
      Handler h = it->second;
      LRESULT result = 0;
      if (h(hwnd, message, wParam, lParam, result))
        return result;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }

protected:
  static constexpr std::uint64_t kStartUs = 5'000'000'000ull;

  void SetUp() override
  {
    m_backend = ui_use_headless();
    ASSERT_NE(m_backend, nullptr);
    // The mode and time found come back at the end, for programs whose environment keeps the
    // clock virtual for every test.
    m_clockWasVirtual = clock_is_virtual();
    m_clockFoundUs = clock_now_us();
    clock_set_virtual(kStartUs);
    ui_input_reset();
    static bool registered = false;
    if (!registered) {
      registered = true;
      WNDCLASSA wc;
      wc.lpfnWndProc = &UiTest::Proc;
      wc.hbrBackground = reinterpret_cast<HBRUSH>(std::uintptr_t(COLOR_WINDOW + 1));
      wc.lpszClassName = "UiTestWnd";
      ASSERT_NE(RegisterClassA(&wc), 0);
      wc.style = CS_DBLCLKS;
      wc.lpszClassName = "UiTestDbl";
      ASSERT_NE(RegisterClassA(&wc), 0);
    }
    Log().clear();
  }

  void TearDown() override
  {
    for (HWND h : m_created)
      if (IsWindow(h))
        DestroyWindow(h);
    Pump();
    Handlers().clear();
    NextHandler() = nullptr;
    Log().clear();
    if (m_clockWasVirtual)
      clock_set_virtual(m_clockFoundUs > clock_now_us() ? m_clockFoundUs : clock_now_us());
    else
      clock_set_real();
  }

  HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, const char* cls = "UiTestWnd",
    Handler handler = nullptr, DWORD exStyle = 0)
  {
    NextHandler() = std::move(handler);
    HWND hwnd = CreateWindowExA(exStyle, cls, "test", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    if (hwnd && !parent)
      m_created.push_back(hwnd);
    return hwnd;
  }

  // Dispatches everything the queue has now; bounded so that a fault cannot spin forever.
  static int Pump(int limit = 10000)
  {
    MSG msg;
    int n = 0;
    while (n < limit && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      ++n;
    }
    return n;
  }

  static std::vector<UINT> Messages(HWND hwnd, const std::vector<UINT>& only)
  {
    std::vector<UINT> out;
    for (const LoggedMessage& m : Log())
      if ((!hwnd || m.hwnd == hwnd) && (only.empty() || std::find(only.begin(), only.end(), m.message) != only.end()))
        out.push_back(m.message);
    return out;
  }

  static std::vector<LoggedMessage> Of(UINT message)
  {
    std::vector<LoggedMessage> out;
    for (const LoggedMessage& m : Log())
      if (m.message == message)
        out.push_back(m);
    return out;
  }

  HeadlessBackend* m_backend { nullptr };
  bool m_clockWasVirtual { false };
  std::uint64_t m_clockFoundUs { 0 };
  std::vector<HWND> m_created;
};

// A dialog of the given style and size (dialog units) in 8-point MS Sans Serif, holding items.
template <std::size_t N>
UiDialogTemplate TestDialog(DWORD style, short cx, short cy, LPCSTR caption, const UiDialogItem (&items)[N])
{
  UiDialogTemplate t;
  t.style = style;
  t.cx = cx;
  t.cy = cy;
  t.caption = caption;
  t.fontFace = "MS Sans Serif";
  t.fontPoints = 8;
  t.items = items;
  t.itemCount = int(N);
  return t;
}

// A dialog procedure that lets the default focus be and handles nothing else.
inline INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }
