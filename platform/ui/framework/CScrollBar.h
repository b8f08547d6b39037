#pragma once
// The framework's scroll-bar control, and the control object that the scroll messages' handlers
// (WM_HSCROLL, WM_VSCROLL) receive: a track bar or up-down control arrives as this type too,
// so handlers compare it by handle or id. UI thread only.

#include "platform/ui/framework/CWnd.h"
#include "platform/ui/core/WinCtrl.h"

class CScrollBar : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(WC_SCROLLBARA, nullptr, style, rect, parent, id); }
  int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
  int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
  void GetScrollRange(LPINT min, LPINT max) const { ::GetScrollRange(m_hWnd, SB_CTL, min, max); }
  void SetScrollRange(int min, int max, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, min, max, redraw); }
  BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE)
  {
    ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw);
    return TRUE;
  }
  BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) const
  {
    info->fMask = mask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, info);
  }
  int GetScrollLimit() const
  {
    SCROLLINFO si;
    if (!GetScrollInfo(&si, SIF_RANGE | SIF_PAGE))
      return 0;
    const int limit = si.nMax - int(si.nPage > 0 ? si.nPage - 1 : 0);
    return limit > si.nMin ? limit : si.nMin;
  }
  BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH) { return ::EnableScrollBar(m_hWnd, SB_CTL, arrows); }
  void ShowScrollBar(BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, SB_CTL, show); }
};
