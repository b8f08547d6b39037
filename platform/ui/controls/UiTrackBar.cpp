// The track bar class ("msctls_trackbar32"): a thumb on a channel between a minimum and a
// maximum. The mouse drags the thumb or pages by clicking the channel, the arrow, page, Home
// and End keys step it; each change reaches the parent as WM_HSCROLL (WM_VSCROLL with
// TBS_VERT) with a TB_ code and the bar's handle, and the end of a drag or of a key press as
// TB_ENDTRACK. Positions set by messages notify nobody. UI thread only.

#include <algorithm>

#include "platform/ui/controls/UiControls.h"
#include "platform/ui/core/UiScale.h"

namespace {

// Lengths given through ui_scale() are read afresh on each use, so every rectangle is computed on
// demand and none is stored.
int ThumbLength() { return ui_scale(11); } // along the channel
int ThumbBreadth() { return ui_scale(20); } // across it, at most
int ChannelBreadth() { return ui_scale(4); }
constexpr int kMargin = 2;
int TickLength() { return ui_scale(3); }

// Keeps the position as a number and derives all geometry from it: Channel() gives the axis,
// PixelOf() and PosOf() convert along it, and Thumb() builds on both. SetPos() and RangeChanged()
// are the places that write m_pos, and both clamp it. User input calls SetPos() before Send(), so
// a parent that asks for TBM_GETPOS inside its handler already gets the new value.
class UiTrackBar : public UiCtl {
public:
  int m_min { 0 };
  int m_max { 100 };
  int m_pos { 0 };
  int m_line { 1 };
  int m_page { 20 };
  int m_ticFreq { 1 };
  // At most one of m_dragging and m_paging is set by a press; either one means that a TB_ENDTRACK
  // is still owed to the parent.
  bool m_dragging { false };
  bool m_paging { false };
  int m_grab { 0 }; // pixel offset of the press within the thumb

  bool Vertical() const { return (Style() & TBS_VERT) != 0; }

  // The channel along which the thumb's centre travels, in client coordinates.
  RECT Channel() const
  {
    RECT c;
    GetClientRect(m_hwnd, &c);
    const int len = Vertical() ? c.bottom : c.right, cross = Vertical() ? c.right : c.bottom;
    // The ends are inset by half a thumb so that the thumb stays inside the margin at both limits.
    // With a thumb length of 11 and a width of 200 the channel runs from 2 + 5 = 7 to 200 - 2 - 5
    // = 193, and at the minimum the thumb's left edge is 7 - 5 = 2. In a window too small for
    // this, end falls back to start and the channel has no length.
    const int start = kMargin + ThumbLength() / 2, end = std::max(start, len - kMargin - ThumbLength() / 2);
    // The channel moves off centre by half a tick length to leave room for the ticks on its far
    // side.
    const int mid = cross / 2 - ((Style() & TBS_NOTICKS) ? 0 : TickLength() / 2);
    RECT r;
    if (Vertical())
      r = { mid - ChannelBreadth() / 2, start, mid + ChannelBreadth() / 2, end };
    else
      r = { start, mid - ChannelBreadth() / 2, end, mid + ChannelBreadth() / 2 };
    return r;
  }
  // Zero for an empty or reversed range; callers that divide by it must test for that first.
  int Span() const { return std::max(0, m_max - m_min); }
  // Pixel on the channel's axis of a position.
  int PixelOf(int pos) const
  {
    const RECT ch = Channel();
    const int a = Vertical() ? ch.top : ch.left, b = Vertical() ? ch.bottom : ch.right;
    if (Span() == 0)
      return a;
    // The product is formed in 64 bits because a wide range times the channel length can exceed an
    // int.
    return a + int((long long)(pos - m_min) * (b - a) / Span());
  }
  // The inverse of PixelOf(), rounded to the nearest position by adding half the divisor. With a
  // channel from 7 to 107 and a range of 0 to 10, pixel 48 gives (41 * 10 + 50) / 100 = 4 and
  // pixel 52 gives (45 * 10 + 50) / 100 = 5. Pixels beyond either end give the limit there.
  int PosOf(int pixel) const
  {
    const RECT ch = Channel();
    const int a = Vertical() ? ch.top : ch.left, b = Vertical() ? ch.bottom : ch.right;
    if (b <= a)
      return m_min;
    const long long p = m_min + ((long long)(pixel - a) * Span() + (b - a) / 2) / (b - a);
    return Clamp(int(std::clamp<long long>(p, m_min, m_max)));
  }
  RECT Thumb() const
  {
    RECT c;
    GetClientRect(m_hwnd, &c);
    const RECT ch = Channel();
    const int at = PixelOf(m_pos);
    const int cross = Vertical() ? c.right : c.bottom;
    // The thumb shrinks in a narrow bar but not below 4 pixels: with ticks 3 long, a bar 20 across
    // leaves 20 - 4 - 3 = 13.
    const int breadth = std::min(ThumbBreadth(), std::max(4, cross - 2 * kMargin - ((Style() & TBS_NOTICKS) ? 0 : TickLength())));
    RECT r;
    if (Vertical()) {
      const int mid = (ch.left + ch.right) / 2;
      // The far edge is the near edge plus the full size, not the centre plus half, so an odd size
      // loses no pixel to the division.
      r = { mid - breadth / 2, at - ThumbLength() / 2, mid - breadth / 2 + breadth, at - ThumbLength() / 2 + ThumbLength() };
    } else {
      const int mid = (ch.top + ch.bottom) / 2;
      r = { at - ThumbLength() / 2, mid - breadth / 2, at - ThumbLength() / 2 + ThumbLength(), mid - breadth / 2 + breadth };
    }
    return r;
  }
  // The upper bound is raised to m_min when the range is reversed, because std::clamp needs
  // ordered bounds; the result is then m_min.
  int Clamp(int pos) const { return std::clamp(pos, m_min, std::max(m_min, m_max)); }

  // Moves the thumb silently; callers acting for the user follow it with Send().
  void SetPos(int pos, bool redraw)
  {
    pos = Clamp(pos);
    if (pos == m_pos)
      return;
    m_pos = pos;
    if (redraw)
      InvalidateRect(m_hwnd, nullptr, TRUE);
  }

  void Send(WORD code) const
  {
    HWND parent = GetParent(m_hwnd);
    if (!parent)
      return;
    // Just these two codes carry a position, cut to its low 16 bits. A parent with a larger range
    // has to ask for TBM_GETPOS.
    const WORD pos = (code == TB_THUMBTRACK || code == TB_THUMBPOSITION) ? WORD(m_pos) : WORD(0);
    SendMessageA(parent, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(m_hwnd));
  }

  // A user step: moves the thumb and tells the parent.
  void Step(WORD code)
  {
    int pos = m_pos;
    switch (code) {
    case TB_LINEUP: pos -= m_line; break;
    case TB_LINEDOWN: pos += m_line; break;
    case TB_PAGEUP: pos -= m_page; break;
    case TB_PAGEDOWN: pos += m_page; break;
    case TB_TOP: pos = m_min; break;
    case TB_BOTTOM: pos = m_max; break;
    default: break;
    }
    // The parent is told even when clamping left the position where it was, for instance on a line
    // step at the end of the range.
    SetPos(pos, true);
    Send(code);
  }

  int Axis(LPARAM lParam) const { return Vertical() ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam); }

  LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    LRESULT r = 0;
    // Messages that Common() reports as handled never reach the switch below.
    if (Common(message, wParam, lParam, r))
      return r;
    switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_GETDLGCODE:
      // Without this a dialog would use the arrow keys to move between its controls.
      return DLGC_WANTARROWS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return 0;
    case TBM_GETPOS:
      return m_pos;
    case TBM_GETRANGEMIN:
      return m_min;
    case TBM_GETRANGEMAX:
      return m_max;
    case TBM_SETPOS:
      SetPos(int(lParam), wParam != 0);
      return 0;
    case TBM_SETRANGE:
      // Both limits are signed 16-bit halves: an lParam of 0x0064FFF6 sets -10 to 100. Limits
      // beyond that need the two separate messages below.
      m_min = short(LOWORD(DWORD(lParam)));
      m_max = short(HIWORD(DWORD(lParam)));
      RangeChanged(wParam != 0);
      return 0;
    case TBM_SETRANGEMIN:
      m_min = int(lParam);
      RangeChanged(wParam != 0);
      return 0;
    case TBM_SETRANGEMAX:
      m_max = int(lParam);
      RangeChanged(wParam != 0);
      return 0;
    case TBM_SETTICFREQ:
      // The tick loop advances by this value and would not end with a step of zero or less.
      m_ticFreq = std::max(1, int(wParam));
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return 0;
    case TBM_SETPAGESIZE: {
      const int old = m_page;
      m_page = int(lParam);
      return old;
    }
    case TBM_GETPAGESIZE:
      return m_page;
    case TBM_SETLINESIZE: {
      const int old = m_line;
      m_line = int(lParam);
      return old;
    }
    case TBM_GETLINESIZE:
      return m_line;
    case TBM_GETTHUMBRECT:
      if (RECT* out = reinterpret_cast<RECT*>(lParam))
        *out = Thumb();
      return 0;
    case TBM_GETCHANNELRECT:
      if (RECT* out = reinterpret_cast<RECT*>(lParam))
        *out = Channel();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (GetFocus() != m_hwnd)
        SetFocus(m_hwnd);
      const POINT p { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
      const RECT thumb = Thumb();
      // Captures the mouse so that moves and the release arrive even when the pointer leaves the
      // bar.
      SetCapture(m_hwnd);
      if (PtInRect(&thumb, p) && !(Style() & TBS_NOTHUMB)) {
        m_dragging = true;
        // Remembers how far from the thumb's centre the press fell, so the thumb doesn't jump to
        // the pointer. Centre 47 pressed at 50 gives 3, and a move to 60 then counts as pixel 57.
        m_grab = Axis(lParam) - PixelOf(m_pos);
        InvalidateRect(m_hwnd, nullptr, TRUE);
      } else {
        // A click on the channel pages towards the click.
        m_paging = true;
        Step(Axis(lParam) < PixelOf(m_pos) ? TB_PAGEUP : TB_PAGEDOWN);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m_dragging) {
        const int pos = PosOf(Axis(lParam) - m_grab);
        // Several pixels can map to one position; the parent hears of a move just when the
        // position changes.
        if (pos != m_pos) {
          SetPos(pos, true);
          Send(TB_THUMBTRACK);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (m_dragging || m_paging) {
        const bool dragged = m_dragging;
        // Cleared before the capture is released, because ReleaseCapture() sends WM_CAPTURECHANGED
        // at once and that case would send a second TB_ENDTRACK.
        m_dragging = m_paging = false;
        if (GetCapture() == m_hwnd)
          ReleaseCapture();
        if (dragged)
          Send(TB_THUMBPOSITION);
        Send(TB_ENDTRACK);
        InvalidateRect(m_hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Reached with a flag set when the capture is lost in mid-press, say to another window. The
      // drag ends at the position it had reached, without TB_THUMBPOSITION.
      if (m_dragging || m_paging) {
        m_dragging = m_paging = false;
        Send(TB_ENDTRACK);
        InvalidateRect(m_hwnd, nullptr, TRUE);
      }
      return 0;
    case WM_KEYDOWN:
      switch (int(wParam)) {
      case VK_LEFT:
      // Up steps towards the minimum because a vertical bar has its minimum at the top.
      case VK_UP: Step(TB_LINEUP); break;
      case VK_RIGHT:
      case VK_DOWN: Step(TB_LINEDOWN); break;
      case VK_PRIOR: Step(TB_PAGEUP); break;
      case VK_NEXT: Step(TB_PAGEDOWN); break;
      case VK_HOME: Step(TB_TOP); break;
      case VK_END: Step(TB_BOTTOM); break;
      default: return Default(message, wParam, lParam);
      }
      return 0;
    case WM_KEYUP:
      switch (int(wParam)) {
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT:
      case VK_HOME:
      case VK_END:
        // A held key repeats WM_KEYDOWN, so many steps can come before this single end.
        Send(TB_ENDTRACK);
        return 0;
      default:
        return Default(message, wParam, lParam);
      }
    default:
      return Default(message, wParam, lParam);
    }
  }

  // Pulls the position into the new limits. Without the redraw flag the old picture stays until
  // the next paint.
  void RangeChanged(bool redraw)
  {
    m_pos = Clamp(m_pos);
    if (redraw)
      InvalidateRect(m_hwnd, nullptr, TRUE);
  }

  void Paint()
  {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT c;
    GetClientRect(m_hwnd, &c);
    HBRUSH bg = CtlColor(dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &c, bg ? bg : GetSysColorBrush(COLOR_BTNFACE));
    const RECT ch = Channel();
    ui_fill(dc, ch, COLOR_WINDOW);
    ui_frame(dc, ch, COLOR_BTNSHADOW);
    if (!(Style() & TBS_NOTICKS))
      PaintTicks(dc, ch);
    // The thumb is painted after the channel and ticks so that it covers them.
    if (!(Style() & TBS_NOTHUMB)) {
      const RECT thumb = Thumb();
      ui_fill(dc, thumb, m_dragging ? COLOR_BTNSHADOW : COLOR_BTNFACE);
      ui_frame(dc, thumb, Enabled() ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
      RECT inner = thumb;
      InflateRect(&inner, -1, -1);
      if (!m_dragging) {
        RECT hi { inner.left, inner.top, inner.right, inner.top + 1 };
        ui_fill(dc, hi, COLOR_BTNHIGHLIGHT);
      }
    }
    if (Focused()) {
      RECT f = c;
      InflateRect(&f, -1, -1);
      DrawFocusRect(dc, &f);
    }
    EndPaint(m_hwnd, &ps);
  }

  void PaintTicks(HDC dc, const RECT& ch)
  {
    const int from = Vertical() ? ch.right + 3 : ch.bottom + 3;
    auto tick = [&](int pos) {
      const int at = PixelOf(pos);
      RECT t = Vertical() ? RECT { from, at, from + TickLength(), at + 1 } : RECT { at, from, at + 1, from + TickLength() };
      ui_fill(dc, t, Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    };
    // The two end ticks are drawn in any case; the ones between need TBS_AUTOTICKS and enough
    // room.
    tick(m_min);
    tick(m_max);
    if (!(Style() & TBS_AUTOTICKS) || Span() == 0)
      return;
    // Ticks closer than three pixels would merge: every such tick is left out.
    const int len = Vertical() ? ch.bottom - ch.top : ch.right - ch.left;
    // Compares len * freq / span with 3 without dividing. A channel of 186 pixels over 0 to 100
    // gives 186 < 300 at a frequency of 1, so no inner ticks; a frequency of 2 gives 372 and draws
    // 2, 4 and so on to 98.
    if ((long long)len * m_ticFreq < 3LL * Span())
      return;
    // Counts in 64 bits so that the last addition cannot overflow when m_max is near the int
    // limit.
    for (long long p = (long long)m_min + m_ticFreq; p < m_max; p += m_ticFreq)
      tick(int(p));
  }
};

} // namespace

LRESULT ui_trackbar_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return ui_ctl_proc<UiTrackBar>(hwnd, message, wParam, lParam);
}
