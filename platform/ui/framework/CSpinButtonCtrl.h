#pragma once
// The framework's up-down control ("msctls_updown32"), optionally showing its position in a
// buddy window. Its steps reach the parent as WM_NOTIFY UDN_DELTAPOS (which may refuse them)
// and WM_VSCROLL (WM_HSCROLL for UDS_HORZ). UI thread only.

#include "platform/ui/framework/CWnd.h"
#include "platform/ui/core/WinCtrl.h"

class CSpinButtonCtrl : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(UPDOWN_CLASSA, nullptr, style, rect, parent, id); }
  void SetRange(short lower, short upper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(WORD(upper), WORD(lower))); }
  void SetRange32(int lower, int upper) { SendMessage(UDM_SETRANGE32, WPARAM(lower), upper); }
  void GetRange(int& lower, int& upper) const
  {
    const DWORD r = DWORD(SendMessage(UDM_GETRANGE));
    lower = short(HIWORD(r));
    upper = short(LOWORD(r));
  }
  void GetRange32(int& lower, int& upper) const
  {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower), reinterpret_cast<LPARAM>(&upper));
  }
  // The previous position.
  int SetPos(int pos) { return int(short(LOWORD(DWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(WORD(pos), 0)))))); }
  int SetPos32(int pos) { return int(SendMessage(UDM_SETPOS32, 0, pos)); }
  // The position in the low word; the high word is non-zero when the buddy shows no number.
  int GetPos() const { return int(SendMessage(UDM_GETPOS)); }
  int GetPos32(BOOL* error = nullptr) const { return int(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(error))); }
  CWnd* SetBuddy(CWnd* buddy)
  {
    return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy ? buddy->m_hWnd : nullptr))));
  }
  CWnd* GetBuddy() const { return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY))); }
  int SetBase(int base) { return int(SendMessage(UDM_SETBASE, WPARAM(base))); }
  int GetBase() const { return int(SendMessage(UDM_GETBASE)); }
};
