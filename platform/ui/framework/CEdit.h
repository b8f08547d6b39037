/*
 * Wraps an edit control in typed calls: each method packs its arguments into one or two window
 * messages and casts the reply. Text, selection, limit and undo state stay in the control, so the
 * class adds no fields that could go stale. Character positions and line numbers are zero-based.
 */
#pragma once
// The framework's edit control. UI thread only.

#include "platform/ui/framework/CWnd.h"
#include "platform/ui/core/WinCtrl.h"

class CEdit : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(WC_EDITA, "", style, rect, parent, id); }
  // A start of 0 with an end of -1 selects all the text. EM_SETSEL does not move the view, so the
  // caret is scrolled into sight separately unless noScroll is set.
  void SetSel(int start, int end, BOOL noScroll = FALSE)
  {
    SendMessage(EM_SETSEL, WPARAM(start), LPARAM(end));
    if (!noScroll)
      SendMessage(EM_SCROLLCARET);
  }
  // Start is in the low word and end in the high word. Both are sign-extended so that 0xFFFF0000
  // becomes (0, -1), select all; a position above 32767 would turn negative here.
  void SetSel(DWORD selection, BOOL noScroll = FALSE) { SetSel(int(std::int16_t(LOWORD(selection))), int(std::int16_t(HIWORD(selection))), noScroll); }
  void GetSel(int& start, int& end) const
  {
    // The control fills two full DWORDs, whereas the packed reply used by the other overload has
    // only 16 bits for each end.
    DWORD s = 0, e = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = int(s);
    end = int(e);
  }
  DWORD GetSel() const { return DWORD(SendMessage(EM_GETSEL)); }
  void ReplaceSel(LPCSTR text, BOOL canUndo = FALSE) { SendMessage(EM_REPLACESEL, WPARAM(canUndo), reinterpret_cast<LPARAM>(text)); }
  void LimitText(int chars = 0) { SendMessage(EM_LIMITTEXT, WPARAM(chars)); }
  void SetLimitText(UINT chars) { SendMessage(EM_SETLIMITTEXT, chars); }
  UINT GetLimitText() const { return UINT(SendMessage(EM_GETLIMITTEXT)); }
  BOOL SetReadOnly(BOOL readOnly = TRUE) { return BOOL(SendMessage(EM_SETREADONLY, WPARAM(readOnly))); }
  BOOL GetModify() const { return BOOL(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, WPARAM(modified)); }
  int GetLineCount() const { return int(SendMessage(EM_GETLINECOUNT)); }
  int LineIndex(int line = -1) const { return int(SendMessage(EM_LINEINDEX, WPARAM(line))); }
  int LineFromChar(int index = -1) const { return int(SendMessage(EM_LINEFROMCHAR, WPARAM(index))); }
  int LineLength(int index = -1) const { return int(SendMessage(EM_LINELENGTH, WPARAM(index))); }
  int GetFirstVisibleLine() const { return int(SendMessage(EM_GETFIRSTVISIBLELINE)); }
  // The message wants the horizontal amount first, the reverse of this parameter order.
  void LineScroll(int lines, int chars = 0) { SendMessage(EM_LINESCROLL, WPARAM(chars), LPARAM(lines)); }
  BOOL CanUndo() const { return BOOL(SendMessage(EM_CANUNDO)); }
  BOOL Undo() { return BOOL(SendMessage(EM_UNDO)); }
  void Cut() { SendMessage(WM_CUT); }
  void Copy() { SendMessage(WM_COPY); }
  void Paste() { SendMessage(WM_PASTE); }
  void Clear() { SendMessage(WM_CLEAR); }
};
