#pragma once
// How the system library's window guards (LWindowDisabler, LWindowShower) reach windows. The
// window layer installs its functions once at start-up; until then there are no windows, and the
// guards hold none, as in a process without windows. Tests install functions over fake windows.

class CWnd; // the framework's window class (window layer)

struct SysWindowOps {
  CWnd* (*parent)(CWnd* window) { nullptr };            // null for a top-level window
  bool (*isEnabled)(CWnd* window) { nullptr };
  void (*enable)(CWnd* window, bool enable) { nullptr };
  void (*showNormal)(CWnd* window) { nullptr };         // shows it as SW_SHOWNORMAL does
};

// Installs the functions (the record must outlive every guard); null uninstalls them.
void sys_window_ops_install(const SysWindowOps* ops);
// The installed functions, or null.
const SysWindowOps* sys_window_ops();
