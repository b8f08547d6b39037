#pragma once
// LWindowShower: enables and shows a window again when released (a flow that hid or disabled a
// window gives it back on every path). Windows are reached through SysWindowOps.

class CWnd;

class LWindowShower {
public:
  explicit LWindowShower(CWnd* window) : m_window(window) {}
  ~LWindowShower() { Restore(); }
  LWindowShower(const LWindowShower&) = delete;
  LWindowShower& operator=(const LWindowShower&) = delete;

  // When a window is held: enables it, shows it normally and forgets it.
  void Restore();

private:
  CWnd* m_window { nullptr }; // not owned
};
