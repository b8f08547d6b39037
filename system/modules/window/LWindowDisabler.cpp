/*
 * Climbs the GetParent chain once, then lets m_enabled decide whether Disable or Enable has
 * anything to do.
 */
#include "system/modules/window/LWindowDisabler.h"

#include "platform/ui/framework/CWnd.h"

LWindowDisabler::LWindowDisabler(CWnd* window)
{
  HWND hwnd = window ? window->GetSafeHwnd() : nullptr;
  if (!hwnd)
    return;
  while (HWND parent = ::GetParent(hwnd))
    hwnd = parent;
  m_window = hwnd;
  // For a window already disabled this is false, so Disable skips it while the destructor still
  // enables it.
  m_enabled = ::IsWindowEnabled(hwnd) != FALSE;
  Disable();
}

void LWindowDisabler::Disable()
{
  if (!m_enabled || !m_window)
    return;
  m_enabled = false;
  ::EnableWindow(m_window, FALSE);
}

void LWindowDisabler::Enable()
{
  if (m_enabled || !m_window)
    return;
  m_enabled = true;
  ::EnableWindow(m_window, TRUE);
}
