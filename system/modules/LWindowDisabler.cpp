/*
 * Follows parents to the top-level window and toggles it through the installed operations, with
 * m_enabled making repeated calls do nothing.
 */
#include "system/modules/LWindowDisabler.h"

#include "system/modules/SysWindowOps.h"

LWindowDisabler::LWindowDisabler(CWnd* window)
{
  const SysWindowOps* ops = sys_window_ops();
  if (!window || !ops)
    return;
  if (ops->parent) {
    while (CWnd* parent = ops->parent(window))
      window = parent;
  }
  m_window = window;
  // Without an isEnabled operation this stays false: Disable then skips the window, while the
  // destructor still enables it.
  m_enabled = ops->isEnabled && ops->isEnabled(window);
  Disable();
}

void LWindowDisabler::Disable()
{
  const SysWindowOps* ops = sys_window_ops();
  if (!m_enabled || !m_window)
    return;
  m_enabled = false;
  if (ops && ops->enable)
    ops->enable(m_window, false);
}

void LWindowDisabler::Enable()
{
  const SysWindowOps* ops = sys_window_ops();
  if (m_enabled || !m_window)
    return;
  m_enabled = true;
  if (ops && ops->enable)
    ops->enable(m_window, true);
}
