#pragma once
// Helpers for the tests of the visualisation window: a headless screen whose display-mode changes
// are counted, real GL through SDL2's offscreen driver, the registry store and the clock made
// safe for the whole program, a plain parent window, a message pump and a listener that records
// the status notices.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "beamscape/dialogs/LBeamscapeStatusCallback.h"
#include "platform/base/Clock.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/framework/CWnd.h"
#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "tests/platform/ui/PinDriverLibraries.h"
#include "tests/system/fs/TempTree.h"

// The headless backend, counting the display modes the program sets.
class CountingBackend : public HeadlessBackend {
public:
  bool SetDisplayMode(int monitor, const UiDisplayMode& mode) override
  {
    ++modeChanges;
    return HeadlessBackend::SetDisplayMode(monitor, mode);
  }
  int modeChanges { 0 };
};

inline CountingBackend*& TestBackend()
{
  static CountingBackend* backend = nullptr;
  return backend;
}

// For the whole program: windows in memory with GL from the offscreen driver, settings and the
// local application data (the fog cache) in a temporary folder, and the virtual clock, which moves only when a test steps it.
class BeamscapeEnvironment : public testing::Environment {
public:
  void SetUp() override
  {
    ASSERT_TRUE(m_tree.Ok());
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("NZQ_REGISTRY_DIR", m_tree.Path("settings").c_str(), 1);
    // The fog cache below the local application data folder goes to the temporary tree too.
    setenv("XDG_DATA_HOME", m_tree.Path("data").c_str(), 1);
    RegistryStore::Instance().ForgetLoaded();
    TestBackend() = new CountingBackend();
    // One monitor of 1920 x 1080 with a task bar, whatever the backend's own default.
    UiMonitor monitor;
    monitor.rect = { 0, 0, 1920, 1080 };
    monitor.work = { 0, 0, 1920, 1040 };
    monitor.primary = true;
    monitor.device = "\\\\.\\DISPLAY1";
    TestBackend()->SetMonitors({ monitor });
    ui_set_backend(TestBackend());
    clock_set_virtual(clock_now_us());
  }
  void TearDown() override
  {
    // Exit handlers join tasks with time-outs: they must run on the real clock.
    clock_set_real();
    pin_driver_libraries();
    RegistryStore::Instance().ForgetLoaded();
    unsetenv("NZQ_REGISTRY_DIR");
    unsetenv("XDG_DATA_HOME");
    // Exit handlers join tasks that sleep on the clock.
    clock_set_real();
  }

private:
  TempTree m_tree;
};

// A visible top-level window to hold the visualisation as a child.
class ParentWindow : public CWnd {
public:
  ParentWindow()
  {
    CreateEx(0, nullptr, "Parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 100, 50, 640, 480, nullptr, nullptr);
  }
  ~ParentWindow() override
  {
    if (m_hWnd)
      DestroyWindow();
  }
};

// Handles what is queued, at most max messages.
inline void PumpMessages(int max = 200)
{
  MSG msg;
  for (int i = 0; i < max && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Steps the virtual clock and handles what falls due.
inline void PassMs(int ms)
{
  clock_advance_us(std::uint64_t(ms) * 1000);
  PumpMessages();
}

// Every notice as a line of text, in arrival order.
class RecordingStatus : public LBeamscapeStatusCallback {
public:
  void OnStatusTitle(const XAString<char>& title) override { calls.push_back(std::string("title ") + title.CStr()); }
  void OnStatusState(int state, bool severalEntries, bool fileOpen) override
  {
    calls.push_back("state " + std::to_string(state) + (severalEntries ? " several" : "") + (fileOpen ? " open" : ""));
  }
  void OnStatusPlaylistPosition(int index, int count, bool wrapped) override
  {
    calls.push_back("playlist " + std::to_string(index) + "/" + std::to_string(count) + (wrapped ? " wrapped" : ""));
  }
  void OnStatusPosition(float position, float playable) override
  {
    calls.push_back("position " + std::to_string(position) + " " + std::to_string(playable));
  }
  void OnStatusMuted(bool muted) override { calls.push_back(muted ? "muted" : "unmuted"); }

  std::vector<std::string> Take()
  {
    std::vector<std::string> taken;
    taken.swap(calls);
    return taken;
  }

  std::vector<std::string> calls;
};
