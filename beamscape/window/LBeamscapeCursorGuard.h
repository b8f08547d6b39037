#pragma once
// LBeamscapeCursorGuard: keeps the visualisation window's mouse cursor visible while it lives
// (a popup menu, a dialog, a long flow). Guards nest through the window's cursorHideSuspend
// count; the cursor may hide again only once the last one is gone. UI thread only.

#include "beamscape/window/LBeamscape.h"

class LBeamscapeCursorGuard {
public:
  // window may be null; then the guard does nothing. Not owned: it must outlive the guard.
  explicit LBeamscapeCursorGuard(LBeamscape* window) : m_window(window)
  {
    if (!m_window)
      return;
    ++m_window->cursorHideSuspend;
    m_window->ShowCursorForAWhile();
  }
  ~LBeamscapeCursorGuard()
  {
    if (m_window && m_window->cursorHideSuspend > 0)
      --m_window->cursorHideSuspend;
  }
  LBeamscapeCursorGuard(const LBeamscapeCursorGuard&) = delete;
  LBeamscapeCursorGuard& operator=(const LBeamscapeCursorGuard&) = delete;

private:
  LBeamscape* m_window;
};
