/*
 * Gives the window back once: clearing the pointer makes a second Restore do nothing, even without
 * installed operations.
 */
#include "system/modules/LWindowShower.h"

#include "system/modules/SysWindowOps.h"

void LWindowShower::Restore()
{
  if (!m_window)
    return;
  if (const SysWindowOps* ops = sys_window_ops()) {
    if (ops->enable)
      ops->enable(m_window, true);
    if (ops->showNormal)
      ops->showNormal(m_window);
  }
  m_window = nullptr;
}
