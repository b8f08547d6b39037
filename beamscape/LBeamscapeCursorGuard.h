#pragma once
// LBeamscapeCursorGuard: keeps the mouse cursor of the visualisation window visible while it
// lives (a dialog, a menu or a long flow of the window runs); guards nest. UI thread only.

#include "beamscape/LBeamscape.h"

class LBeamscapeCursorGuard {
public:
  // window may be null; then the guard does nothing.
  explicit LBeamscapeCursorGuard(LBeamscape* window) : m_window(window)
  {
    if (m_window) {
      ++m_window->cursorHideSuspend;
      m_window->ShowCursorForAWhile();
    }
  }
  ~LBeamscapeCursorGuard()
  {
    if (m_window && m_window->cursorHideSuspend > 0)
      --m_window->cursorHideSuspend;
  }
  LBeamscapeCursorGuard(const LBeamscapeCursorGuard&) = delete;
  LBeamscapeCursorGuard& operator=(const LBeamscapeCursorGuard&) = delete;

private:
  LBeamscape* m_window; // not owned
};
