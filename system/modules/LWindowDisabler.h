#pragma once
// LWindowDisabler: disables the top-level window of a given window for the guard's lifetime (a
// long flow runs with the main window disabled) and ends with that window enabled, also when it
// was disabled already when the guard was made. Windows are reached through SysWindowOps; with
// none installed the guard holds no window.

class CWnd;

class LWindowDisabler {
public:
  // Walks from the window up through its parents to the top-level window, keeps it, notes
  // whether it is enabled, then disables it. A null window: nothing.
  explicit LWindowDisabler(CWnd* window);
  ~LWindowDisabler() { Enable(); }
  LWindowDisabler(const LWindowDisabler&) = delete;
  LWindowDisabler& operator=(const LWindowDisabler&) = delete;

  // When enabled and a window is held: disables it.
  void Disable();
  // When not enabled and a window is held: enables it.
  void Enable();

  CWnd* Window() const { return m_window; }
  bool IsEnabled() const { return m_enabled; }

private:
  CWnd* m_window { nullptr }; // not owned
  bool m_enabled { false };
};
