/*
 * Wraps the track bar's TBM_ messages in typed calls; position, range, page size and line size
 * live in the control, so the object adds no state and the calls after Create need a live window.
 */
#pragma once
// The framework's track bar control ("msctls_trackbar32"). Its changes reach the parent as
// WM_HSCROLL (WM_VSCROLL for TBS_VERT) with this control as the scroll bar. UI thread only.

#include "platform/ui/framework/CWnd.h"
#include "platform/ui/core/WinCtrl.h"

class CSliderCtrl : public CWnd {
public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) { return CWnd::Create(TRACKBAR_CLASSA, nullptr, style, rect, parent, id); }
  int GetPos() const { return int(SendMessage(TBM_GETPOS)); }
  // TRUE makes the control redraw the thumb at its new position.
  void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
  int GetRangeMin() const { return int(SendMessage(TBM_GETRANGEMIN)); }
  int GetRangeMax() const { return int(SendMessage(TBM_GETRANGEMAX)); }
  void GetRange(int& min, int& max) const
  {
    min = GetRangeMin();
    max = GetRangeMax();
  }
  void SetRangeMin(int min, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, WPARAM(redraw), min); }
  void SetRangeMax(int max, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, WPARAM(redraw), max); }
  void SetRange(int min, int max, BOOL redraw = FALSE)
  {
    // The lower limit goes in without a redraw, so the bar repaints at most once, after both
    // limits are set.
    SetRangeMin(min, FALSE);
    SetRangeMax(max, redraw);
  }
  void SetTicFreq(int freq) { SendMessage(TBM_SETTICFREQ, WPARAM(freq)); }
  // Returns the previous page size, as SetLineSize returns the previous line size.
  int SetPageSize(int size) { return int(SendMessage(TBM_SETPAGESIZE, 0, size)); }
  int GetPageSize() const { return int(SendMessage(TBM_GETPAGESIZE)); }
  int SetLineSize(int size) { return int(SendMessage(TBM_SETLINESIZE, 0, size)); }
  int GetLineSize() const { return int(SendMessage(TBM_GETLINESIZE)); }
  void GetThumbRect(LPRECT rect) const { SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(rect)); }
  void GetChannelRect(LPRECT rect) const { SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(rect)); }
};
