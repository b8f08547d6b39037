// The progress bar class ("msctls_progress32"): a sunken box filled in proportion to a position
// within a range, continuously (PBS_SMOOTH) or in blocks, left to right or bottom to top
// (PBS_VERTICAL). It takes no input and notifies nobody. UI thread only.

#include <algorithm>
#include <cstdint>

#include "platform/ui/controls/UiControls.h"

namespace {

// Keeps a range, a position and two colours per control and redraws them as a filled bar. Messages
// arrive through ui_progress_proc and reach Proc, where the ones that move the bar go through
// SetPos or SetRange; both clamp the position, so Paint can rely on it lying within the range.
// State changes draw nothing themselves: they invalidate the window, and the next WM_PAINT works
// out the filled length afresh.
constexpr int kBlockGap = 2;

class UiProgressBar : public UiCtl {
public:
  int m_min { 0 };
  int m_max { 100 };
  int m_pos { 0 };
  int m_step { 10 };
  // CLR_DEFAULT is resolved to a system colour at paint time, not when it is set.
  COLORREF m_bar { CLR_DEFAULT };
  COLORREF m_back { CLR_DEFAULT };

  // The limits are ordered first because std::clamp needs low <= high, and SetRange accepts them
  // in either order.
  int Clamp(int pos) const { return std::clamp(pos, std::min(m_min, m_max), std::max(m_min, m_max)); }

  LRESULT SetPos(int pos)
  {
    const int old = m_pos;
    m_pos = Clamp(pos);
    // Compared after clamping, so pushing further against a limit causes no repaint.
    if (m_pos != old)
      InvalidateRect(m_hwnd, nullptr, TRUE);
    return old;
  }

  LRESULT SetRange(int low, int high)
  {
    // The packed result holds only the low 16 bits of each limit: a high of 100000 comes back as
    // 34464. PBM_GETRANGE gives the full values.
    const LRESULT old = MAKELONG(WORD(m_min), WORD(m_max));
    m_min = low;
    m_max = high;
    m_pos = Clamp(m_pos);
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return old;
  }

  LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    LRESULT r = 0;
    // Messages that Common handles never reach the switch below.
    if (Common(message, wParam, lParam, r))
      return r;
    switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_NCHITTEST:
      return HTCLIENT;
    case PBM_SETRANGE:
      // Both words are unsigned, so limits here run from 0 to 65535; negative or larger ones need
      // PBM_SETRANGE32.
      return SetRange(LOWORD(DWORD(lParam)), HIWORD(DWORD(lParam)));
    case PBM_SETRANGE32:
      return SetRange(int(wParam), int(lParam));
    case PBM_GETRANGE:
      if (PBRANGE* out = reinterpret_cast<PBRANGE*>(lParam)) {
        out->iLow = m_min;
        out->iHigh = m_max;
      }
      return wParam ? m_min : m_max;
    case PBM_SETPOS:
      return SetPos(int(wParam));
    case PBM_DELTAPOS:
      return SetPos(int((long long)m_pos + int(wParam)));
    case PBM_GETPOS:
      return m_pos;
    case PBM_SETSTEP: {
      const int old = m_step;
      m_step = int(wParam);
      return old;
    }
    case PBM_STEPIT: {
      // Past the end the bar starts over from the beginning.
      long long next = (long long)m_pos + m_step;
      const long long span = (long long)m_max - m_min;
      // With range 0 to 100, position 95 and step 10, next is 105 and wraps to 5. Landing exactly
      // on 100 does not wrap, so the full bar is shown. The span test also prevents a modulo by
      // zero.
      if (span > 0 && next > m_max)
        next = m_min + (next - m_min) % span;
      else if (span > 0 && next < m_min)
        next = m_max - (m_min - next) % span;
      return SetPos(int(std::clamp<long long>(next, INT32_MIN, INT32_MAX)));
    }
    case PBM_SETBARCOLOR: {
      const COLORREF old = m_bar;
      m_bar = COLORREF(lParam);
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return LRESULT(old);
    }
    case PBM_SETBKCOLOR: {
      const COLORREF old = m_back;
      m_back = COLORREF(lParam);
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return LRESULT(old);
    }
    default:
      return Default(message, wParam, lParam);
    }
  }

  void Paint()
  {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT c;
    GetClientRect(m_hwnd, &c);
    if (m_back == CLR_DEFAULT)
      ui_fill(dc, c, COLOR_BTNFACE);
    else
      ui_fill_color(dc, c, m_back);
    ui_frame(dc, c, COLOR_BTNSHADOW);
    RECT inner = c;
    InflateRect(&inner, -2, -2);
    const bool vertical = (Style() & PBS_VERTICAL) != 0;
    const long long span = (long long)m_max - m_min;
    const int length = vertical ? inner.bottom - inner.top : inner.right - inner.left;
    int filled = 0;
    if (span > 0 && length > 0)
      filled = int(((long long)m_pos - m_min) * length / span);
    // The product is formed in 64 bits, since a wide range times the pixel length can exceed an
    // int. An empty or reversed range leaves filled at 0.
    const COLORREF bar = m_bar == CLR_DEFAULT ? GetSysColor(COLOR_HIGHLIGHT) : m_bar;
    if (Style() & PBS_SMOOTH) {
      RECT f = inner;
      if (vertical)
        f.top = f.bottom - filled;
      else
        f.right = f.left + filled;
      if (filled > 0)
        ui_fill_color(dc, f, bar);
    } else {
      // Blocks two thirds as long as the bar is thick, a gap between them; a block is drawn
      // once the filled length reaches into it.
      const int thick = vertical ? inner.right - inner.left : inner.bottom - inner.top;
      const int block = std::max(2, thick * 2 / 3);
      for (int at = 0; at < filled; at += block + kBlockGap) {
        // Cut at the full length, not at filled, so the last block is drawn whole. With thick 16,
        // blocks are 10 long and start every 12 pixels; filled 25 draws those at 0, 12 and 24, the
        // last reaching 34.
        const int end = std::min(at + block, length);
        RECT b = inner;
        if (vertical) {
          b.bottom = inner.bottom - at;
          b.top = inner.bottom - end;
        } else {
          b.left = inner.left + at;
          b.right = inner.left + end;
        }
        ui_fill_color(dc, b, bar);
      }
    }
    EndPaint(m_hwnd, &ps);
  }
};

} // namespace

LRESULT ui_progress_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return ui_ctl_proc<UiProgressBar>(hwnd, message, wParam, lParam);
}
