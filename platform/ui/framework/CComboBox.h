/*
 * Wraps the system combo box: each method sends one CB_ message to the window and casts the reply,
 * so the control itself holds all the state. Failures come back as the control's negative codes.
 */
#pragma once
// The framework's combo box. UI thread only.

#include <string>

#include "platform/ui/framework/CWnd.h"
#include "platform/ui/core/WinCtrl.h"

class CComboBox : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(WC_COMBOBOXA, "", style, rect, parent, id); }
  int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
  int AddString(LPCSTR text) { return int(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, LPCSTR text) { return int(SendMessage(CB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text))); }
  int DeleteString(UINT index) { return int(SendMessage(CB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
  // An index of -1 clears the selection, and the reply is then -1 as well.
  int SetCurSel(int index) { return int(SendMessage(CB_SETCURSEL, WPARAM(index))); }
  // The buffer must hold GetLBTextLen(index) + 1 characters, as no size is passed.
  int GetLBText(int index, LPSTR buffer) const { return int(SendMessage(CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer))); }
  std::string GetLBText(int index) const
  {
    const int n = GetLBTextLen(index);
    // A bad index gives -1, which must be caught before it is converted to a size.
    if (n < 0)
      return {};
    // Room for the terminator the control writes: a text of 3 needs 4 bytes, and the resize below
    // trims it back to 3.
    std::string s(std::size_t(n) + 1, '\0');
    GetLBText(index, s.data());
    s.resize(std::size_t(n));
    return s;
  }
  int GetLBTextLen(int index) const { return int(SendMessage(CB_GETLBTEXTLEN, WPARAM(index))); }
  // The search begins after startAfter and wraps round; -1 searches from the top.
  int FindString(int startAfter, LPCSTR text) const { return int(SendMessage(CB_FINDSTRING, WPARAM(startAfter), reinterpret_cast<LPARAM>(text))); }
  int FindStringExact(int startAfter, LPCSTR text) const
  {
    return int(SendMessage(CB_FINDSTRINGEXACT, WPARAM(startAfter), reinterpret_cast<LPARAM>(text)));
  }
  int SelectString(int startAfter, LPCSTR text) { return int(SendMessage(CB_SELECTSTRING, WPARAM(startAfter), reinterpret_cast<LPARAM>(text))); }
  DWORD_PTR GetItemData(int index) const { return DWORD_PTR(SendMessage(CB_GETITEMDATA, WPARAM(index))); }
  int SetItemData(int index, DWORD_PTR data) { return int(SendMessage(CB_SETITEMDATA, WPARAM(index), LPARAM(data))); }
  void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, WPARAM(show)); }
  BOOL GetDroppedState() const { return BOOL(SendMessage(CB_GETDROPPEDSTATE)); }
  BOOL LimitText(int chars) { return BOOL(SendMessage(CB_LIMITTEXT, WPARAM(chars))); }
  DWORD GetEditSel() const { return DWORD(SendMessage(CB_GETEDITSEL)); }
  // Packs both ends into 16-bit words: 2 and 5 become 0x00050002.
  BOOL SetEditSel(int start, int end) { return BOOL(SendMessage(CB_SETEDITSEL, 0, MAKELPARAM(WORD(start), WORD(end)))); }
};
