#pragma once
// The state (normal, maximised, minimised) the program last asked the desktop to show a
// top-level window in, until the desktop shows it so. The window manager carries out requests
// in their order, but its reports reach the program later: a "minimised" read after the program
// already restored the window (it minimised the window a moment before) is older than the
// restore. Until the desktop shows the requested state, a report of the state the request
// replaced is not taken; any other state is the user's own change on the desktop and ends the
// request.

#include "platform/ui/core/UiInput.h"

class SdlStateRequest {
public:
  // The program asks for state; shown is the state the desktop showed last. A request made
  // while another is still pending replaces what that one asked for.
  void Ask(UiWindowState state, UiWindowState shown)
  {
    m_replaced = m_pending ? m_asked : shown;
    m_asked = state;
    m_pending = true;
  }

  // The desktop shows the window in state: false when that is a report older than the pending
  // request, which the window layer is not to take.
  bool Take(UiWindowState state)
  {
    if (!m_pending)
      return true;
    if (state == m_replaced && state != m_asked)
      return false;
    m_pending = false;
    return true;
  }

  // The state the window is in once the desktop has carried out what the program asked for;
  // shown is the state the desktop showed last.
  UiWindowState Expected(UiWindowState shown) const { return m_pending ? m_asked : shown; }

private:
  bool m_pending { false };
  UiWindowState m_asked { UiWindowState::Normal };
  UiWindowState m_replaced { UiWindowState::Normal };
};
