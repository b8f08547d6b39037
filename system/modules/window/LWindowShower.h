#pragma once
// LWindowShower: enables and shows a window again when released (a flow that hid or disabled a
// window gives it back on every path). UI thread only.

class CWnd;

class LWindowShower {
public:
  // The window object must outlive the guard (it is the caller's own window).
  explicit LWindowShower(CWnd* window) : m_window(window) {}
  ~LWindowShower() { Restore(); }
  LWindowShower(const LWindowShower&) = delete;
  LWindowShower& operator=(const LWindowShower&) = delete;

  // When a window is held: enables it, shows it normally (SW_SHOWNORMAL) and forgets it.
  void Restore();

private:
  CWnd* m_window { nullptr }; // not owned
};
