/*
 * Wraps a list box in typed calls: methods send LB_ messages and cast the replies, while the
 * items, their data and the selection stay in the control. Indices are zero-based, and a negative
 * reply (LB_ERR) means failure or no selection, so results need checking before use as an index.
 * Inserting or deleting an item shifts the indices after it.
 */
#pragma once
// The framework's list box. UI thread only.

#include <string>

#include "platform/ui/framework/CWnd.h"
#include "platform/ui/core/WinCtrl.h"

class CListBox : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(WC_LISTBOXA, "", style, rect, parent, id); }
  int GetCount() const { return int(SendMessage(LB_GETCOUNT)); }
  // Returns the index the item received, which in a sorted list need not be the last.
  int AddString(LPCSTR text) { return int(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, LPCSTR text) { return int(SendMessage(LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text))); }
  int DeleteString(UINT index) { return int(SendMessage(LB_DELETESTRING, index)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  // Meant for single-selection lists; multiple selections are read with GetSelCount and
  // GetSelItems.
  int GetCurSel() const { return int(SendMessage(LB_GETCURSEL)); }
  int SetCurSel(int index) { return int(SendMessage(LB_SETCURSEL, WPARAM(index))); }
  int GetSel(int index) const { return int(SendMessage(LB_GETSEL, WPARAM(index))); }
  // The message takes the flag first and the index second. It applies to multiple-selection lists,
  // where index -1 means every item.
  int SetSel(int index, BOOL select = TRUE) { return int(SendMessage(LB_SETSEL, WPARAM(select), LPARAM(index))); }
  int GetSelCount() const { return int(SendMessage(LB_GETSELCOUNT)); }
  // max counts ints, not bytes, and items must have room for that many.
  int GetSelItems(int max, LPINT items) const { return int(SendMessage(LB_GETSELITEMS, WPARAM(max), reinterpret_cast<LPARAM>(items))); }
  // No size is passed on, so buffer must hold GetTextLen(index) + 1 characters.
  int GetText(int index, LPSTR buffer) const { return int(SendMessage(LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer))); }
  std::string GetText(int index) const
  {
    const int n = GetTextLen(index);
    // A bad index gives a negative length; converted to size_t it would ask for a huge string.
    if (n < 0)
      return {};
    // The extra character is room for the terminator the control writes, and resize drops it
    // again: "abc" needs 4 characters and ends as 3.
    std::string s(std::size_t(n) + 1, '\0');
    GetText(index, s.data());
    s.resize(std::size_t(n));
    return s;
  }
  int GetTextLen(int index) const { return int(SendMessage(LB_GETTEXTLEN, WPARAM(index))); }
  // Matches a prefix, starting after startAfter and wrapping round to the top; -1 searches from
  // the first item. FindStringExact searches the same way but needs the whole text to match.
  int FindString(int startAfter, LPCSTR text) const { return int(SendMessage(LB_FINDSTRING, WPARAM(startAfter), reinterpret_cast<LPARAM>(text))); }
  int FindStringExact(int startAfter, LPCSTR text) const
  {
    return int(SendMessage(LB_FINDSTRINGEXACT, WPARAM(startAfter), reinterpret_cast<LPARAM>(text)));
  }
  int SelectString(int startAfter, LPCSTR text) { return int(SendMessage(LB_SELECTSTRING, WPARAM(startAfter), reinterpret_cast<LPARAM>(text))); }
  DWORD_PTR GetItemData(int index) const { return DWORD_PTR(SendMessage(LB_GETITEMDATA, WPARAM(index))); }
  int SetItemData(int index, DWORD_PTR data) { return int(SendMessage(LB_SETITEMDATA, WPARAM(index), LPARAM(data))); }
  int GetTopIndex() const { return int(SendMessage(LB_GETTOPINDEX)); }
  int SetTopIndex(int index) { return int(SendMessage(LB_SETTOPINDEX, WPARAM(index))); }
  int GetItemRect(int index, LPRECT rect) const { return int(SendMessage(LB_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(rect))); }
  int GetItemHeight(int) const { return int(SendMessage(LB_GETITEMHEIGHT)); }
  UINT ItemFromPoint(CPoint pt, BOOL& outside) const
  {
    // pt is in client coordinates, each cut to 16 bits. The reply packs the nearest item's index
    // in the low word and the outside flag in the high word: 0x00010004 means item 4, with the
    // point outside the client area.
    const DWORD r = DWORD(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(WORD(pt.x), WORD(pt.y))));
    outside = HIWORD(r) ? TRUE : FALSE;
    return LOWORD(r);
  }
};
