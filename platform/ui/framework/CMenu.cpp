#include "platform/ui/framework/CMenu.h"

#include <map>
#include <memory>

namespace {

// Menus that have an object attached, and the temporary objects of the others (this thread's).
thread_local std::map<HMENU, CMenu*> t_attached;
thread_local std::map<HMENU, std::unique_ptr<CMenu>> t_temporary;

} // namespace

CMenu* afx_menu_from_handle(HMENU menu) { return CMenu::FromHandle(menu); }

CMenu* CMenu::FromHandle(HMENU menu)
{
  if (!menu)
    return nullptr;
  auto it = t_attached.find(menu);
  if (it != t_attached.end())
    return it->second;
  // Temporaries of menus destroyed since go first, so the map stays as small as the live menus.
  for (auto t = t_temporary.begin(); t != t_temporary.end();) {
    if (!::IsMenu(t->first)) {
      t->second->m_hMenu = nullptr;
      t = t_temporary.erase(t);
    } else {
      ++t;
    }
  }
  std::unique_ptr<CMenu>& temp = t_temporary[menu];
  if (!temp) {
    temp = std::make_unique<CMenu>();
    temp->m_hMenu = menu;
    temp->m_temporary = true;
  }
  return temp.get();
}

BOOL CMenu::Attach(HMENU menu)
{
  if (!menu || m_hMenu || t_attached.count(menu))
    return FALSE;
  m_hMenu = menu;
  t_attached[menu] = this;
  auto temp = t_temporary.find(menu);
  if (temp != t_temporary.end()) {
    temp->second->m_hMenu = nullptr;
    t_temporary.erase(temp);
  }
  return TRUE;
}

HMENU CMenu::Detach()
{
  HMENU h = m_hMenu;
  if (h && !m_temporary) {
    auto it = t_attached.find(h);
    if (it != t_attached.end() && it->second == this)
      t_attached.erase(it);
  }
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::DestroyMenu()
{
  if (!m_hMenu || m_temporary)
    return FALSE;
  return ::DestroyMenu(Detach());
}

std::string CMenu::GetMenuString(UINT item, UINT flags) const
{
  char text[512] = {};
  const int n = ::GetMenuStringA(m_hMenu, item, text, int(sizeof(text)), flags);
  return std::string(text, std::size_t(n > 0 ? n : 0));
}

void CMenuCmdUI::Enable(BOOL on)
{
  CCmdUI::Enable(on);
  if (m_pMenu)
    m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}

void CMenuCmdUI::SetCheck(int check)
{
  CCmdUI::SetCheck(check);
  if (m_pMenu && int(m_pMenu->GetMenuItemID(int(m_nIndex))) != -1)
    m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}

void CMenuCmdUI::SetRadio(BOOL on) { SetCheck(on ? 1 : 0); }

void CMenuCmdUI::SetText(LPCSTR text)
{
  CCmdUI::SetText(text);
  if (!m_pMenu || int(m_pMenu->GetMenuItemID(int(m_nIndex))) == -1)
    return; // a sub-menu keeps its caption
  const UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
  m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, text);
}

void AfxUpdateMenuPopup(CCmdTarget* target, CMenu* popup, BOOL disableIfNoHandler)
{
  if (!target || !popup || !::IsMenu(popup->m_hMenu))
    return;
  CMenuCmdUI state;
  state.m_pMenu = popup;
  // Handlers may remove items: the count is read again after every item.
  for (UINT index = 0; index < popup->GetMenuItemCount(); ++index) {
    UINT id = popup->GetMenuItemID(int(index));
    if (id == 0)
      continue; // a separator
    if (id == UINT(-1)) {
      CMenu* sub = popup->GetSubMenu(int(index));
      if (!sub || sub->GetMenuItemCount() == 0)
        continue;
      id = sub->GetMenuItemID(0);
      if (id == 0 || id == UINT(-1))
        continue;
      // A sub-menu is never greyed for want of a handler: its own items decide when it opens.
      state.m_nIndex = index;
      state.m_nID = id;
      state.DoUpdate(target, FALSE);
      continue;
    }
    state.m_nIndex = index;
    state.m_nID = id;
    state.DoUpdate(target, disableIfNoHandler);
  }
}

// ---- the menu wrappers of CWnd

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

BOOL CWnd::SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr); }

void CWnd::DrawMenuBar() { ::DrawMenuBar(m_hWnd); }

CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }
