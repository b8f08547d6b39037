#pragma once
// The user-interface state of one command (a menu item, a tool-bar button): update handlers
// enable, check or rename it. The menus and tool bars derive their own kinds that apply it.

#include <string>

#include "platform/ui/framework/CCmdTarget.h"

class CCmdUI {
public:
  virtual ~CCmdUI() = default;

  UINT m_nID { 0 };
  UINT m_nIndex { 0 };
  BOOL m_bEnableChanged { FALSE };
  BOOL m_bContinueRouting { FALSE };

  virtual void Enable(BOOL on = TRUE)
  {
    m_enabled = on;
    m_bEnableChanged = TRUE;
  }
  virtual void SetCheck(int check = 1) { m_check = check; }
  virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
  virtual void SetText(LPCSTR text) { m_text = text ? text : ""; }
  void ContinueRouting() { m_bContinueRouting = TRUE; }

  // Asks the target for the state; a command without any handler is disabled when asked to.
  BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
  {
    m_bEnableChanged = FALSE;
    const BOOL handled = target->OnCmdMsg(m_nID, int(CN_UPDATE_COMMAND_UI), this, nullptr);
    if (!handled && disableIfNoHandler && !m_bEnableChanged) {
      AFX_CMDHANDLERINFO info;
      if (!target->OnCmdMsg(m_nID, int(CN_COMMAND), this, &info))
        Enable(FALSE);
    }
    return handled;
  }

  // What the handlers set (for kinds that apply it later, and for tests).
  BOOL m_enabled { TRUE };
  int m_check { 0 };
  std::string m_text;
};
