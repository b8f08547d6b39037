#pragma once
// The main frame made as the application makes it, on the headless backend with a real
// visualisation window (GL through SDL2's offscreen driver): the command line the test gives, an
// empty placement unless the test stores one, and a message pump that records the frame's
// private messages and close requests. A test that closes the frame for real lets the frame
// delete itself; otherwise the fixture destroys it. Also: a helper that acts on the modal dialog
// that a command opens, from inside the dialog's own loop.

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppResources.h"
#include "app/CSkinFrame.h"
#include "platform/registry/Registry.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/core/MessageBox.h"
#include "platform/ui/core/UiInput.h"
#include "system/modules/LRegistryKey.h"
#include "tests/app/AppTestSupport.h"

// The placement values, removed.
inline void ClearStoredPlacement()
{
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Quorvane\\VeziVI\\Nzq Creator\\Window", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return;
  for (const char* name : { "Maximized", "Left", "Top", "Right", "Bottom", "SkinMin" })
    RegDeleteValueA(key, name);
  RegCloseKey(key);
}

struct PostedMessage {
  UINT message;
  WPARAM wParam;
  bool operator==(const PostedMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PostedMessage& m)
{
  return out << "{0x" << std::hex << m.message << std::dec << ", " << m.wParam << "}";
}

class FrameTest : public testing::Test {
protected:
  void SetUp() override
  {
    register_app_resources();
    ClearStoredPlacement();
    ui_input_reset();
    message_box_take_log();
    m_backend = dynamic_cast<HeadlessBackend*>(&ui_backend());
    ASSERT_NE(m_backend, nullptr) << "the frame's tests run on the headless backend";
    SetArguments({ "/usr/bin/nzqcreator" });
  }

  void TearDown() override
  {
    if (m_frame && IsWindow(m_hwnd)) {
      if (LBeamscapeDsp* v = m_frame->View().Beamscape())
        v->busy = false;
      m_frame->DestroyWindow();
      delete m_frame;
    }
    m_frame = nullptr;
    AfxGetApp()->m_pMainWnd = nullptr;
    // Whatever the test left in the queue, the quit message of a close included.
    MSG msg;
    for (int i = 0; i < 1000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      if (msg.message != WM_QUIT && msg.message != WM_CLOSE)
        DispatchMessageA(&msg);
    }
    ui_input_reset();
    AfxGetApp()->m_argc = 0;
    AfxGetApp()->m_argv = nullptr;
  }

  void SetArguments(std::vector<std::string> args)
  {
    m_args = std::move(args);
    m_argv.clear();
    for (std::string& a : m_args)
      m_argv.push_back(a.data());
    m_argv.push_back(nullptr);
    AfxGetApp()->m_argc = int(m_args.size());
    AfxGetApp()->m_argv = m_argv.data();
  }

  // Makes the frame as the application does; the options' messages stay queued.
  CSkinFrame* Start(const RECT* rect = nullptr)
  {
    m_frame = new CSkinFrame;
    AfxGetApp()->m_pMainWnd = m_frame;
    if (!m_frame->CreateFrame(nullptr, rect)) {
      delete m_frame;
      m_frame = nullptr;
      AfxGetApp()->m_pMainWnd = nullptr;
      return nullptr;
    }
    m_hwnd = m_frame->m_hWnd;
    return m_frame;
  }

  // Handles what is queued (at most a bounded number of messages), as the application's loop
  // does. The frame's private messages and close requests are recorded; close requests are
  // handled only when closeForReal is set (the frame then deletes itself). The visualisation's
  // frame timer stays due while the live view runs, so a few of its ticks end the pump.
  void Pump(bool closeForReal = false)
  {
    MSG msg;
    int timers = 0;
    for (int i = 0; i < 2000 && timers < 3 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      if (msg.message == WM_TIMER)
        ++timers;
      if (msg.message == WM_QUIT) {
        m_quit = true;
        continue;
      }
      if (msg.hwnd == m_hwnd && ((msg.message >= WM_SKINFRAME_FULLSCREEN && msg.message <= WM_SKINFRAME_ENABLE) || msg.message == WM_CLOSE))
        m_posted.push_back({ msg.message, msg.wParam });
      if (msg.message == WM_CLOSE && !closeForReal)
        continue;
      if (!AfxGetApp()->PreTranslateMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
  }

  // A key pressed and released with modifiers held around it.
  void Press(int key, std::initializer_list<int> modifiers = {})
  {
    for (int m : modifiers)
      ui_input_key(m, true);
    ui_input_key(key, true);
    ui_input_key(key, false);
    for (int m : modifiers)
      ui_input_key(m, false);
    Pump();
  }

  bool Closed() const { return !IsWindow(m_hwnd); }

  LBeamscapeDsp* Visualisation() const { return m_frame ? m_frame->View().Beamscape() : nullptr; }

  RECT WindowRect(HWND hwnd) const
  {
    RECT r {};
    GetWindowRect(hwnd, &r);
    return r;
  }
  RECT ClientRect(HWND hwnd) const
  {
    RECT r {};
    GetClientRect(hwnd, &r);
    return r;
  }

  HeadlessBackend* m_backend { nullptr };
  CSkinFrame* m_frame { nullptr };
  HWND m_hwnd { nullptr };
  std::vector<PostedMessage> m_posted;
  bool m_quit { false };

private:
  std::vector<std::string> m_args;
  std::vector<char*> m_argv;
};

// Acts on the next modal window that opens (a dialog or a box) from a timer inside its loop:
// once it is the active window and visible, the action runs with its handle (and should end it).
class ModalAction {
public:
  explicit ModalAction(std::function<void(HWND)> action) : m_action(std::move(action))
  {
    WNDCLASSA wc;
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = "AppTestModalAction";
    RegisterClassA(&wc);
    m_hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, "AppTestModalAction", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    s_self = this;
    SetTimer(m_hwnd, 1, 20, nullptr);
  }
  ~ModalAction()
  {
    DestroyWindow(m_hwnd);
    s_self = nullptr;
  }
  bool ran { false };

private:
  static LRESULT Proc(HWND h, UINT m, WPARAM w, LPARAM l)
  {
    if (m == WM_TIMER && s_self) {
      HWND box = GetActiveWindow();
      const bool modal = box && box != h && IsWindowVisible(box) && IsWindowEnabled(box) && GetWindow(box, GW_OWNER) != nullptr;
      if (modal || ++s_self->m_tries >= 100) {
        KillTimer(h, 1);
        if (modal) {
          s_self->ran = true;
          s_self->m_action(box);
        }
      }
      return 0;
    }
    return DefWindowProcA(h, m, w, l);
  }

  std::function<void(HWND)> m_action;
  HWND m_hwnd { nullptr };
  int m_tries { 0 };
  static inline ModalAction* s_self = nullptr;
};
