#pragma once
// The framework's tool tip control ("tooltips_class32"). A tool is either a rectangle of a
// window with an id (id non-zero) or a whole window (id 0: the tool is the window itself, its
// parent hears the text requests). The owner relays its mouse messages with RelayEvent.
// UI thread only.

#include <string>

#include "platform/ui/framework/CWnd.h"
#include "platform/ui/core/WinCtrl.h"

class CToolTipCtrl : public CWnd {
public:
  BOOL Create(CWnd* parent, DWORD style = 0)
  {
    return CreateEx(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP | style, 0, 0, 0, 0, parent ? parent->m_hWnd : nullptr, nullptr);
  }
  // text may be LPSTR_TEXTCALLBACKA: the tool's window is asked each time the tip shows.
  BOOL AddTool(CWnd* wnd, LPCSTR text = LPSTR_TEXTCALLBACKA, LPCRECT rect = nullptr, UINT_PTR id = 0)
  {
    TOOLINFOA ti = Info(wnd, id);
    if (rect)
      ti.rect = *rect;
    ti.lpszText = const_cast<LPSTR>(text);
    return BOOL(SendMessage(TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
  }
  BOOL AddTool(CWnd* wnd, UINT textId, LPCRECT rect = nullptr, UINT_PTR id = 0)
  {
    return AddTool(wnd, MAKEINTRESOURCEA(WORD(textId)), rect, id);
  }
  void DelTool(CWnd* wnd, UINT_PTR id = 0)
  {
    TOOLINFOA ti = Info(wnd, id);
    SendMessage(TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  void UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR id = 0)
  {
    TOOLINFOA ti = Info(wnd, id);
    ti.lpszText = const_cast<LPSTR>(text);
    SendMessage(TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  void SetToolRect(CWnd* wnd, UINT_PTR id, LPCRECT rect)
  {
    TOOLINFOA ti = Info(wnd, id);
    if (rect)
      ti.rect = *rect;
    SendMessage(TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  BOOL GetToolInfo(TOOLINFOA& ti, CWnd* wnd, UINT_PTR id = 0) const
  {
    ti = Info(wnd, id);
    return BOOL(SendMessage(TTM_GETTOOLINFOA, 0, reinterpret_cast<LPARAM>(&ti)));
  }
  // The text of a tool (at most 79 characters), empty for one that asks its window.
  std::string GetText(CWnd* wnd, UINT_PTR id = 0) const
  {
    char buffer[80] = {};
    TOOLINFOA ti = Info(wnd, id);
    ti.lpszText = buffer;
    SendMessage(TTM_GETTEXTA, 0, reinterpret_cast<LPARAM>(&ti));
    return buffer;
  }
  void RelayEvent(LPMSG msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
  void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, WPARAM(activate)); }
  void SetDelayTime(UINT ms) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, MAKELPARAM(WORD(ms), 0)); }
  void SetDelayTime(DWORD which, int ms) { SendMessage(TTM_SETDELAYTIME, which, MAKELPARAM(WORD(ms), 0)); }
  int GetToolCount() const { return int(SendMessage(TTM_GETTOOLCOUNT)); }
  int SetMaxTipWidth(int width) { return int(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
  void Pop() { SendMessage(TTM_POP); }

private:
  static TOOLINFOA Info(CWnd* wnd, UINT_PTR id)
  {
    TOOLINFOA ti;
    HWND h = wnd ? wnd->m_hWnd : nullptr;
    if (id == 0) {
      ti.hwnd = ::GetParent(h);
      ti.uFlags = TTF_IDISHWND;
      ti.uId = reinterpret_cast<UINT_PTR>(h);
    } else {
      ti.hwnd = h;
      ti.uId = id;
    }
    return ti;
  }
};
