// The non-client parts that the standard layer adds to windows: the menu bar (UiMenu.cpp) and
// the window scroll bars (WS_HSCROLL, WS_VSCROLL) with their scroll information, hit tests,
// painting and mouse tracking; and the "ScrollBar" control, which draws and tracks the same way.

#include <algorithm>
#include <map>

#include "platform/base/Clock.h"
#include "platform/ui/core/UiCtl.h"
#include "platform/ui/core/UiInternal.h"
#include "platform/ui/core/UiScale.h"
#include "platform/ui/core/WinMenu.h"

namespace {

int BarThickness() { return ui_scale(17); }      // thickness, as SM_CXVSCROLL
// Lower bound on the thumb length; a track no longer than this gets no thumb at all, see Thumb.
int MinThumb() { return ui_scale(8); }

// One bar's scroll state, used both for window bars (in Bars, under ui_lock) and inside the
// control. Range ends are inclusive, so 0 to 99 holds 100 units. A page of 0 means no page size
// was given.
struct BarInfo {
  int min { 0 };
  int max { 100 };
  UINT page { 0 };
  int pos { 0 };
  // Position under a thumb being dragged. It is kept apart from pos because dragging reports a
  // position without moving the bar; the owner does that by setting pos.
  int trackPos { 0 };
  bool disabled { false };
  bool keepWhenUseless { false }; // SIF_DISABLENOSCROLL
};

struct WindowBars {
  BarInfo bars[2]; // SB_HORZ, SB_VERT
};

// Guarded by ui_lock; entries go when their window is destroyed.
std::map<HWND, WindowBars>& Bars()
{
  // Built on first use, so it does not depend on the order in which statics are initialized.
  static std::map<HWND, WindowBars> bars;
  return bars;
}

// The highest position at which the last page still ends at max: range 0 to 99 with page 25 gives
// 99 - 24 = 75. Pages 0 and 1 both give max. The result is never below min, so it can serve as the
// upper bound of std::clamp.
int MaxPos(const BarInfo& b) { return std::max(b.min, b.max - std::max(int(b.page) - 1, 0)); }
// True when there is nothing to scroll: the range is empty or a single unit, or one page covers
// all of it. With 0 to 99, page 100 is useless, while page 99 still leaves positions 0 and 1.
bool Useless(const BarInfo& b) { return b.max <= b.min || int(b.page) > b.max - b.min; }

// The geometry of a bar of length len (arrows at both ends): thumb start and size.
void Thumb(const BarInfo& b, int len, int thickness, int& start, int& size)
{
  // With length 234 and arrows of 17 the track is 200. For range 0 to 99, page 25 and pos 30, the
  // thumb is 200 * 25 / 100 = 50 long (if the minimum is smaller) and starts at 17 + 150 * 30 / 75
  // = 77.
  const int track = std::max(len - 2 * thickness, 0);
  const int range = b.max - b.min + 1;
  // A size of 0 tells callers that there is no thumb to draw or hit; start still gets a defined
  // value, the end of the first arrow.
  if (Useless(b) || track <= MinThumb()) {
    start = thickness;
    size = 0;
    return;
  }
  // The product is taken in 64 bits because a large page times the track can exceed an int.
  // Without a page the thumb is as long as an arrow.
  size = b.page ? std::max(MinThumb(), int(std::int64_t(track) * int(b.page) / range)) : thickness;
  size = std::min(size, track);
  const int span = MaxPos(b) - b.min;
  // The thumb travels over track - size, not the whole track, so at the last position its end
  // touches the second arrow.
  start = thickness + (span > 0 ? int(std::int64_t(track - size) * (b.pos - b.min) / span) : 0);
}

void DrawBar(HDC dc, RECT r, bool vertical, const BarInfo& b, bool enabled)
{
  ui_fill(dc, r, COLOR_3DLIGHT);
  const int len = vertical ? r.bottom - r.top : r.right - r.left;
  const int thick = vertical ? r.right - r.left : r.bottom - r.top;
  // On a bar too short for two full arrows, each takes half: length 20 and thickness 17 give 10
  // each. PartAt and PosFromThumb use the same formula, so what is drawn and what is hit agree.
  const int arrowLen = std::min(thick, len / 2);
  RECT a1 = r, a2 = r;
  if (vertical) {
    a1.bottom = a1.top + arrowLen;
    a2.top = a2.bottom - arrowLen;
  } else {
    a1.right = a1.left + arrowLen;
    a2.left = a2.right - arrowLen;
  }
  const bool active = enabled && !b.disabled && !Useless(b);
  const COLORREF arrow = GetSysColor(active ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  ui_arrow(dc, a1, vertical ? 0 : 2, arrow);
  ui_arrow(dc, a2, vertical ? 1 : 3, arrow);
  // An inactive bar shows only its background and grayed arrows, without a thumb.
  if (!active)
    return;
  int start = 0, size = 0;
  Thumb(b, len, arrowLen, start, size);
  if (size <= 0)
    return;
  RECT t = r;
  if (vertical) {
    t.top = r.top + start;
    t.bottom = t.top + size;
  } else {
    t.left = r.left + start;
    t.right = t.left + size;
  }
  // Narrows the thumb across the bar only. Its length stays as computed, so the painted ends match
  // those PartAt tests.
  InflateRect(&t, vertical ? -2 : 0, vertical ? 0 : -2);
  ui_fill(dc, t, COLOR_BTNSHADOW);
}

// Where a point (along the bar, from its start) falls: the scroll code, or SB_THUMBTRACK for
// the thumb.
int PartAt(const BarInfo& b, int len, int thick, int along)
{
  const int arrowLen = std::min(thick, len / 2);
  // The arrows are tested first. The same codes serve horizontal bars, since SB_LINELEFT and
  // SB_PAGELEFT and their opposites have the same values as the vertical names.
  if (along < arrowLen)
    return SB_LINEUP;
  if (along >= len - arrowLen)
    return SB_LINEDOWN;
  int start = 0, size = 0;
  Thumb(b, len, arrowLen, start, size);
  if (size > 0 && along >= start && along < start + size)
    return SB_THUMBTRACK;
  // If the track is too short for a thumb, start equals arrowLen, so whatever remains between the
  // arrows counts as page down.
  return along < start ? SB_PAGEUP : SB_PAGEDOWN;
}

int PosFromThumb(const BarInfo& b, int len, int thick, int thumbStart)
{
  const int arrowLen = std::min(thick, len / 2);
  int start = 0, size = 0;
  Thumb(b, len, arrowLen, start, size);
  // The inverse of Thumb: the pixels the thumb can travel stand for the span of positions. No
  // travel means no choice of position, hence min.
  const int track = len - 2 * arrowLen - size;
  if (track <= 0)
    return b.min;
  const int span = MaxPos(b) - b.min;
  // Adding track / 2 rounds to the nearest position. With the travel of 150, span 75 and arrows of
  // 17, a thumb start of 77 gives (60 * 75 + 75) / 150 = 30. The clamp handles a pointer dragged
  // beyond either end.
  return std::clamp(b.min + int((std::int64_t(thumbStart - arrowLen) * span + track / 2) / track), b.min, MaxPos(b));
}

BarInfo* WindowBar(HWND hwnd, int bar)
{
  if (bar != SB_HORZ && bar != SB_VERT)
    return nullptr;
  // Indexing creates a default entry (0 to 100, no page) for a window not seen before. The pointer
  // leads into the shared map, so callers must hold ui_lock for as long as they use it.
  return &Bars()[hwnd].bars[bar];
}

// Rectangles of the window bars in screen coordinates.
bool BarRect(HWND hwnd, int bar, RECT& out)
{
  // The style bit alone decides whether a bar exists; out is left untouched when it does not.
  const DWORD style = DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE));
  if (!(style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)))
    return false;
  RECT client;
  GetClientRect(hwnd, &client);
  POINT o { 0, 0 };
  ClientToScreen(hwnd, &o);
  // Bars lie just outside the client area, along its right and bottom edges, in the space that
  // ui_nonclient_insets reserves. The two must use the same thickness.
  if (bar == SB_VERT)
    out = { o.x + client.right, o.y, o.x + client.right + BarThickness(), o.y + client.bottom };
  else
    out = { o.x, o.y + client.bottom, o.x + client.right, o.y + client.bottom + BarThickness() };
  return true;
}

// Shows or hides a window bar as its information asks; true when the frame changed.
void ApplyVisibility(HWND hwnd, int bar, const BarInfo& b)
{
  const DWORD flag = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  const DWORD style = DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE));
  const bool want = !Useless(b) || b.keepWhenUseless;
  // Leaves early when the style already matches, so routine position updates do not cause a frame
  // recalculation.
  if (want == ((style & flag) != 0))
    return;
  SetWindowLongPtrA(hwnd, GWL_STYLE, LONG_PTR(want ? (style | flag) : (style & ~flag)));
  // A style bit alone does not resize the client area; SWP_FRAMECHANGED makes the window recompute
  // its frame with or without the bar.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Tracks a press on a window bar until the button is released: arrows and page areas repeat,
// the thumb sends SB_THUMBTRACK and a final SB_THUMBPOSITION.
void TrackWindowBar(HWND hwnd, int bar, POINT screen)
{
  RECT r;
  if (!BarRect(hwnd, bar, r))
    return;
  const bool vertical = bar == SB_VERT;
  const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
  const int len = vertical ? r.bottom - r.top : r.right - r.left;
  const int thick = vertical ? r.right - r.left : r.bottom - r.top;
  BarInfo info;
  {
    // Works on a copy so that the lock is not held while messages are sent. The whole drag is then
    // measured against the range, page and position found at the press, even if a handler changes
    // them.
    UiGuard lock(ui_lock());
    info = *WindowBar(hwnd, bar);
  }
  if (info.disabled || Useless(info) || !IsWindowEnabled(hwnd))
    return;
  const int along0 = vertical ? screen.y - r.top : screen.x - r.left;
  const int part = PartAt(info, len, thick, along0);
  int thumbStart = 0, thumbSize = 0;
  Thumb(info, len, std::min(thick, len / 2), thumbStart, thumbSize);
  // Where inside the thumb the press landed. Subtracting it from later pointer positions keeps the
  // thumb from jumping so that its start meets the pointer.
  const int grab = along0 - thumbStart;
  if (part != SB_THUMBTRACK)
    SendMessageA(hwnd, message, MAKEWPARAM(WORD(part), 0), 0);
  SetCapture(hwnd);
  int lastPos = info.pos;
  MSG msg;
  // Bounded only by the button: the user holds it; the loop ends at its release.
  while (GetCapture() == hwnd) {
    // The release may have come before the capture was taken (it is then queued already).
    if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000) && !PeekMessageA(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE) &&
        !PeekMessageA(&msg, nullptr, WM_NCMOUSEMOVE, WM_NCMBUTTONUP, PM_NOREMOVE))
      break;
    // GetMessageA returns 0 for WM_QUIT. It is posted again so that the outer message loop also
    // sees it and ends.
    if (!GetMessageA(&msg, nullptr, 0, 0)) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP)
      break;
    if (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCMBUTTONUP)
      continue;
    if (msg.message == WM_MOUSEMOVE && part == SB_THUMBTRACK) {
      POINT p { GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam) };
      // Mouse messages carry coordinates relative to their own window, while r is in screen
      // coordinates.
      ClientToScreen(msg.hwnd, &p);
      const int along = vertical ? p.y - r.top : p.x - r.left;
      const int pos = PosFromThumb(info, len, thick, along - grab);
      // Moves that stay within the same position send nothing.
      if (pos != lastPos) {
        lastPos = pos;
        {
          UiGuard lock(ui_lock());
          // The message has only 16 bits for the position: 70000 would arrive as 4464. Storing the
          // full value first lets the handler read it through GetScrollInfo with SIF_TRACKPOS.
          WindowBar(hwnd, bar)->trackPos = pos;
        }
        SendMessageA(hwnd, message, MAKEWPARAM(SB_THUMBTRACK, WORD(pos)), 0);
      }
      continue;
    }
    // Other mouse input is swallowed during tracking; the rest, such as paint and timer messages,
    // is dispatched below so that windows stay live.
    if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST)
      continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (GetCapture() == hwnd)
    ReleaseCapture();
  // Handlers run during the loop may have destroyed the window, so it is checked before each
  // closing message. Without any movement, lastPos is still the position at the press.
  if (part == SB_THUMBTRACK && IsWindow(hwnd))
    SendMessageA(hwnd, message, MAKEWPARAM(SB_THUMBPOSITION, WORD(lastPos)), 0);
  if (IsWindow(hwnd))
    SendMessageA(hwnd, message, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
}

// ---- the scroll-bar control

class UiScrollBar : public UiCtl {
public:
  // Belongs to this control alone and is not in Bars, so the methods here use it without ui_lock.
  BarInfo m_info;
  int m_part { -1 }; // while the mouse is held
  // Offset of the press from the thumb start, as in TrackWindowBar.
  int m_grab { 0 };

  bool Vertical() const { return (Style() & SBS_VERT) != 0; }

  // Notifies the parent, passing the control's handle in lParam. Messages from window bars carry 0
  // there, which is how a handler tells the two apart.
  void Send(WORD code, WORD pos)
  {
    if (HWND parent = GetParent(m_hwnd))
      SendMessageA(parent, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(m_hwnd));
  }

  LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    LRESULT r = 0;
    if (Common(message, wParam, lParam, r))
      return r;
    RECT c;
    GetClientRect(m_hwnd, &c);
    const int len = Vertical() ? c.bottom : c.right, thick = Vertical() ? c.right : c.bottom;
    switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(m_hwnd, &ps);
      CtlColor(dc, WM_CTLCOLORSCROLLBAR);
      DrawBar(dc, c, Vertical(), m_info, Enabled());
      EndPaint(m_hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (m_info.disabled || Useless(m_info))
        return 0;
      const int along = Vertical() ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
      // Unlike TrackWindowBar, the control runs no loop of its own: m_part carries the press over
      // to the later move, release and capture messages.
      m_part = PartAt(m_info, len, thick, along);
      int start = 0, size = 0;
      Thumb(m_info, len, std::min(thick, len / 2), start, size);
      m_grab = along - start;
      // Starting from the current position means that a release without movement reports that
      // position, and that a move is reported only once it changes something.
      m_info.trackPos = m_info.pos;
      SetCapture(m_hwnd);
      if (m_part != SB_THUMBTRACK)
        Send(WORD(m_part), 0);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m_part == SB_THUMBTRACK) {
        const int along = Vertical() ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
        const int pos = PosFromThumb(m_info, len, thick, along - m_grab);
        if (pos != m_info.trackPos) {
          m_info.trackPos = pos;
          Send(SB_THUMBTRACK, WORD(pos));
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (m_part >= 0) {
        const int part = m_part;
        // Copied and cleared before the release, because ReleaseCapture brings WM_CAPTURECHANGED,
        // which resets m_part as well; the copy still tells whether a final SB_THUMBPOSITION is
        // due.
        m_part = -1;
        if (GetCapture() == m_hwnd)
          ReleaseCapture();
        if (part == SB_THUMBTRACK)
          Send(SB_THUMBPOSITION, WORD(m_info.trackPos));
        Send(SB_ENDSCROLL, 0);
      }
      return 0;
    // If another window takes the capture, the drag ends here without closing messages to the
    // parent.
    case WM_CAPTURECHANGED:
      m_part = -1;
      return 0;
    case SBM_SETPOS: {
      const int old = m_info.pos;
      m_info.pos = std::clamp(int(wParam), m_info.min, MaxPos(m_info));
      if (lParam)
        InvalidateRect(m_hwnd, nullptr, FALSE);
      return old;
    }
    case SBM_GETPOS:
      return m_info.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
      m_info.min = int(wParam);
      m_info.max = int(lParam);
      m_info.pos = std::clamp(m_info.pos, m_info.min, MaxPos(m_info));
      InvalidateRect(m_hwnd, nullptr, FALSE);
      return m_info.pos;
    case SBM_GETRANGE:
      if (wParam)
        *reinterpret_cast<int*>(wParam) = m_info.min;
      if (lParam)
        *reinterpret_cast<int*>(lParam) = m_info.max;
      return 0;
    case SBM_ENABLE_ARROWS:
      // Only disabling both arrows disables the bar; a request for a single arrow leaves it
      // enabled.
      m_info.disabled = wParam == ESB_DISABLE_BOTH;
      InvalidateRect(m_hwnd, nullptr, FALSE);
      return TRUE;
    case SBM_SETSCROLLINFO: {
      const SCROLLINFO* si = reinterpret_cast<const SCROLLINFO*>(lParam);
      if (!si)
        return m_info.pos;
      if (si->fMask & SIF_RANGE) {
        m_info.min = si->nMin;
        m_info.max = si->nMax;
      }
      if (si->fMask & SIF_PAGE)
        m_info.page = si->nPage;
      if (si->fMask & SIF_POS)
        m_info.pos = si->nPos;
      // Clamped after all fields are stored, so the position is judged by the new range and page:
      // 0 to 99 with page 25 turns a requested 90 into 75.
      m_info.pos = std::clamp(m_info.pos, m_info.min, MaxPos(m_info));
      if (wParam)
        InvalidateRect(m_hwnd, nullptr, FALSE);
      return m_info.pos;
    }
    case SBM_GETSCROLLINFO: {
      SCROLLINFO* si = reinterpret_cast<SCROLLINFO*>(lParam);
      if (!si)
        return FALSE;
      if (si->fMask & SIF_RANGE) {
        si->nMin = m_info.min;
        si->nMax = m_info.max;
      }
      if (si->fMask & SIF_PAGE)
        si->nPage = m_info.page;
      if (si->fMask & SIF_POS)
        si->nPos = m_info.pos;
      // Outside a thumb drag trackPos may be left over from an earlier one, so pos is reported
      // instead.
      if (si->fMask & SIF_TRACKPOS)
        si->nTrackPos = m_part == SB_THUMBTRACK ? m_info.trackPos : m_info.pos;
      return TRUE;
    }
    default:
      return Default(message, wParam, lParam);
    }
  }
};

} // namespace

LRESULT ui_scrollbar_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return ui_ctl_proc<UiScrollBar>(hwnd, message, wParam, lParam);
}

// ---- hooks of the window layer

RECT ui_nonclient_insets(const UiWindow& w)
{
  // The space the frame must leave around the client area: the menu bar on top, scroll bars at the
  // right and bottom.
  RECT r {};
  r.top = ui_menu_bar_height(w);
  if (w.style & WS_VSCROLL)
    r.right = BarThickness();
  if (w.style & WS_HSCROLL)
    r.bottom = BarThickness();
  return r;
}

int ui_nonclient_hit_test(HWND hwnd, POINT screen)
{
  RECT r;
  if (BarRect(hwnd, SB_VERT, r) && PtInRect(&r, screen))
    return HTVSCROLL;
  if (BarRect(hwnd, SB_HORZ, r) && PtInRect(&r, screen))
    return HTHSCROLL;
  return ui_menu_hit_test(hwnd, screen);
}

bool ui_nonclient_button_down(HWND hwnd, int hit, POINT screen)
{
  if (hit == HTVSCROLL || hit == HTHSCROLL) {
    // Returns only when tracking has ended, normally at the release of the button.
    TrackWindowBar(hwnd, hit == HTVSCROLL ? SB_VERT : SB_HORZ, screen);
    return true;
  }
  return ui_menu_button_down(hwnd, hit, screen);
}

void ui_nonclient_paint(HWND hwnd)
{
  ui_menu_paint(hwnd);
  const DWORD style = DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE));
  if (!(style & (WS_VSCROLL | WS_HSCROLL)))
    return;
  HDC dc = GetWindowDC(hwnd);
  RECT wr;
  GetWindowRect(hwnd, &wr);
  const bool enabled = IsWindowEnabled(hwnd) != FALSE;
  for (int bar : { SB_VERT, SB_HORZ }) {
    RECT r;
    if (!BarRect(hwnd, bar, r))
      continue;
    // BarRect gives screen coordinates, but a window DC has its origin at the window's top left
    // corner.
    OffsetRect(&r, -wr.left, -wr.top);
    BarInfo info;
    {
      UiGuard lock(ui_lock());
      info = *WindowBar(hwnd, bar);
    }
    DrawBar(dc, r, bar == SB_VERT, info, enabled);
  }
  // With both bars shown, neither covers the square where they meet, so it is filled separately.
  if ((style & WS_VSCROLL) && (style & WS_HSCROLL)) {
    RECT v, h;
    BarRect(hwnd, SB_VERT, v);
    BarRect(hwnd, SB_HORZ, h);
    RECT corner { v.left, h.top, v.right, h.bottom };
    OffsetRect(&corner, -wr.left, -wr.top);
    ui_fill(dc, corner, COLOR_BTNFACE);
  }
  ReleaseDC(hwnd, dc);
}

void ui_nonclient_window_destroyed(HWND hwnd)
{
  {
    UiGuard lock(ui_lock());
    // Without this, a new window that received the same handle value would inherit the old scroll
    // state.
    Bars().erase(hwnd);
  }
  ui_menu_window_destroyed(hwnd);
}

// ---- the scroll-bar API

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw)
{
  if (!info || !IsWindow(hwnd))
    return 0;
  if (bar == SB_CTL)
    return int(SendMessageA(hwnd, SBM_SETSCROLLINFO, WPARAM(redraw), reinterpret_cast<LPARAM>(info)));
  BarInfo b;
  {
    UiGuard lock(ui_lock());
    BarInfo* p = WindowBar(hwnd, bar);
    if (!p)
      return 0;
    if (info->fMask & SIF_RANGE) {
      p->min = info->nMin;
      p->max = info->nMax;
    }
    // A page is limited to the number of units in the range: for 0 to 99, a page of 500 becomes
    // 100, which makes the bar useless and so hides it unless SIF_DISABLENOSCROLL is given.
    if (info->fMask & SIF_PAGE)
      p->page = std::min<UINT>(info->nPage, UINT(std::max(p->max - p->min + 1, 0)));
    if (info->fMask & SIF_POS)
      p->pos = info->nPos;
    // Set anew by each call, so a call without SIF_DISABLENOSCROLL clears the flag.
    p->keepWhenUseless = (info->fMask & SIF_DISABLENOSCROLL) != 0;
    p->pos = std::clamp(p->pos, p->min, MaxPos(*p));
    b = *p;
  }
  // Runs on the copy after the lock is released, since changing the frame sends messages to the
  // window. It happens even when redraw is false.
  ApplyVisibility(hwnd, bar, b);
  // Redrawing the bar must not cancel a pending erase of the client area: a window that
  // scrolls and then sets its bar still has the strip that scrolled in to clear.
  if (redraw)
    RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  return b.pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info)
{
  if (!info || !IsWindow(hwnd))
    return FALSE;
  if (bar == SB_CTL)
    return BOOL(SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  UiGuard lock(ui_lock());
  BarInfo* p = WindowBar(hwnd, bar);
  if (!p)
    return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = p->min;
    info->nMax = p->max;
  }
  if (info->fMask & SIF_PAGE)
    info->nPage = p->page;
  if (info->fMask & SIF_POS)
    info->nPos = p->pos;
  if (info->fMask & SIF_TRACKPOS)
    info->nTrackPos = p->trackPos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw)
{
  SCROLLINFO si;
  si.fMask = SIF_POS;
  // Read before the write, because SetScrollInfo returns the new position, not the old one.
  GetScrollInfo(hwnd, bar, &si);
  const int old = si.nPos;
  si.fMask = SIF_POS;
  si.nPos = pos;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar)
{
  SCROLLINFO si;
  si.fMask = SIF_POS;
  // A failure also yields 0, which callers cannot tell from a real position 0.
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw)
{
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = min;
  si.nMax = max;
  // Page and position are not passed, but SetScrollInfo still clamps the stored position to the
  // new range and may show or hide the bar.
  SetScrollInfo(hwnd, bar, &si, redraw);
  return IsWindow(hwnd);
}

BOOL GetScrollRange(HWND hwnd, int bar, LPINT min, LPINT max)
{
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  if (!GetScrollInfo(hwnd, bar, &si))
    return FALSE;
  if (min)
    *min = si.nMin;
  if (max)
    *max = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show)
{
  if (!IsWindow(hwnd))
    return FALSE;
  if (bar == SB_CTL)
    return ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE), TRUE;
  // Only the style changes here, not the stored scroll information, so the next SetScrollInfo
  // decides the visibility again from range and page.
  DWORD flags = bar == SB_BOTH ? DWORD(WS_VSCROLL | WS_HSCROLL) : bar == SB_VERT ? DWORD(WS_VSCROLL) : DWORD(WS_HSCROLL);
  const DWORD style = DWORD(GetWindowLongPtrA(hwnd, GWL_STYLE));
  const DWORD next = show ? (style | flags) : (style & ~flags);
  if (next != style) {
    SetWindowLongPtrA(hwnd, GWL_STYLE, LONG_PTR(next));
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  return TRUE;
}

BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows)
{
  if (!IsWindow(hwnd))
    return FALSE;
  if (bar == SB_CTL)
    return BOOL(SendMessageA(hwnd, SBM_ENABLE_ARROWS, arrows, 0));
  {
    UiGuard lock(ui_lock());
    for (int b : { SB_HORZ, SB_VERT })
      if (bar == UINT(b) || bar == SB_BOTH)
        WindowBar(hwnd, b)->disabled = arrows == ESB_DISABLE_BOTH;
  }
  RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
  return TRUE;
}
