/*
 * Gives the window back once: clearing m_window turns a later Restore, the destructor's included,
 * into nothing.
 */
#include "system/modules/window/LWindowShower.h"

#include "platform/ui/framework/CWnd.h"

void LWindowShower::Restore()
{
  if (!m_window)
    return;
  if (m_window->GetSafeHwnd()) {
    m_window->EnableWindow(TRUE);
    m_window->ShowWindow(SW_SHOWNORMAL);
  }
  m_window = nullptr;
}
