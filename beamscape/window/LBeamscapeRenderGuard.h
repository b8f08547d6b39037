#pragma once
// LBeamscapeRenderGuard: holds the visualisation window's rendering while it lives (a long flow
// that closes or rewrites the file the window would draw). The frame loop draws nothing while
// the window's renderHeld is set. Guards nest: only the outermost one lets rendering go on
// again, and it repaints the whole window then. UI thread only.

#include "beamscape/window/LBeamscape.h"

class LBeamscapeRenderGuard {
public:
  // window may be null; then the guard does nothing. Not owned: it must outlive the guard.
  explicit LBeamscapeRenderGuard(LBeamscape* window) : m_window(window)
  {
    if (!m_window)
      return;
    m_saved = m_window->renderHeld;
    m_window->renderHeld = true;
  }
  ~LBeamscapeRenderGuard()
  {
    if (!m_window)
      return;
    if (m_window->renderHeld && !m_saved) {
      m_window->renderHeld = false;
      // The frame that was not drawn meanwhile; no erase, the next frame covers everything.
      if (m_window->m_hWnd && ::IsWindow(m_window->m_hWnd))
        ::InvalidateRect(m_window->m_hWnd, nullptr, FALSE);
    } else {
      m_window->renderHeld = m_saved;
    }
  }
  LBeamscapeRenderGuard(const LBeamscapeRenderGuard&) = delete;
  LBeamscapeRenderGuard& operator=(const LBeamscapeRenderGuard&) = delete;

private:
  LBeamscape* m_window;
  bool m_saved { false };
};
