#pragma once
// The framework's menu object over a menu handle. An attached menu is destroyed with its object
// (unless detached first); FromHandle gives temporary objects for menus owned elsewhere (a
// window's menu bar, a sub-menu), which live until their menu is gone. The update-UI helpers
// ask a command target (through its OnCmdMsg routing) for the state of every item of a pop-up
// before it opens. UI thread only.

#include <string>

#include "platform/ui/framework/CCmdUI.h"
#include "platform/ui/framework/CWnd.h"
#include "platform/ui/core/WinMenu.h"

class CMenu {
public:
  CMenu() = default;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;
  virtual ~CMenu() { DestroyMenu(); }

  HMENU m_hMenu { nullptr };

  operator HMENU() const { return m_hMenu; }
  HMENU GetSafeHmenu() const { return m_hMenu; }
  static CMenu* FromHandle(HMENU menu);

  BOOL Attach(HMENU menu);
  HMENU Detach();
  BOOL CreateMenu() { return Attach(::CreateMenu()); }
  BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
  BOOL LoadMenu(UINT id) { return Attach(::LoadMenuA(nullptr, MAKEINTRESOURCEA(WORD(id)))); }
  BOOL LoadMenu(LPCSTR name) { return Attach(::LoadMenuA(nullptr, name)); }
  BOOL DestroyMenu();

  UINT GetMenuItemCount() const { return UINT(::GetMenuItemCount(m_hMenu)); }
  UINT GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
  CMenu* GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
  UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
  int GetMenuString(UINT item, LPSTR text, int size, UINT flags) const { return ::GetMenuStringA(m_hMenu, item, text, size, flags); }
  std::string GetMenuString(UINT item, UINT flags) const;
  BOOL AppendMenu(UINT flags, UINT_PTR idOrPopup = 0, LPCSTR text = nullptr) { return ::AppendMenuA(m_hMenu, flags, idOrPopup, text); }
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCSTR text = nullptr)
  {
    return ::InsertMenuA(m_hMenu, position, flags, idOrPopup, text);
  }
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup = 0, LPCSTR text = nullptr)
  {
    return ::ModifyMenuA(m_hMenu, position, flags, idOrPopup, text);
  }
  BOOL DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
  BOOL RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
  UINT EnableMenuItem(UINT item, UINT flags) { return ::EnableMenuItem(m_hMenu, item, flags); }
  UINT CheckMenuItem(UINT item, UINT flags) { return UINT(::CheckMenuItem(m_hMenu, item, flags)); }
  BOOL CheckMenuRadioItem(UINT first, UINT last, UINT check, UINT flags) { return ::CheckMenuRadioItem(m_hMenu, first, last, check, flags); }
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr)
  {
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
  }

private:
  bool m_temporary { false };
};

// The update state of one item of a pop-up menu, applied to the item at once.
class CMenuCmdUI : public CCmdUI {
public:
  CMenu* m_pMenu { nullptr };
  void Enable(BOOL on = TRUE) override;
  void SetCheck(int check = 1) override;
  void SetRadio(BOOL on = TRUE) override;
  void SetText(LPCSTR text) override;
};

// Asks target for the state of every item of popup: a command item by its id, a sub-menu item
// through the first command of its sub-menu; separators are left alone. With disableIfNoHandler
// an item that no update handler and no command handler answers is greyed; otherwise it is
// left as it was.
void AfxUpdateMenuPopup(CCmdTarget* target, CMenu* popup, BOOL disableIfNoHandler);
