#pragma once
// LWindowDisabler: disables the top-level window of a given window for the guard's lifetime (a
// long flow runs with the main window disabled) and ends with that window enabled, also when it
// was disabled already when the guard was made. UI thread only.

#include "platform/ui/core/WinUser.h"

class CWnd;

class LWindowDisabler {
public:
  // Walks from the window up through its parents to the top-level window, keeps it, notes
  // whether it is enabled, then disables it. A null window (or one without a window handle):
  // nothing.
  explicit LWindowDisabler(CWnd* window);
  ~LWindowDisabler() { Enable(); }
  LWindowDisabler(const LWindowDisabler&) = delete;
  LWindowDisabler& operator=(const LWindowDisabler&) = delete;

  // When enabled and a window is held: disables it.
  void Disable();
  // When not enabled and a window is held: enables it.
  void Enable();

  // The top-level window held. Kept as a handle: the framework object found by walking up may
  // be a temporary one, which the flow's own message pumps free when they go idle.
  HWND Window() const { return m_window; }
  bool IsEnabled() const { return m_enabled; }

private:
  HWND m_window { nullptr };
  bool m_enabled { false };
};
