// The tool tip class ("tooltips_class32"): a small top-level window that shows the text of the
// tool under the mouse. Tools are rectangles of a window (or whole windows, TTF_IDISHWND); the
// owner passes its mouse messages in with TTM_RELAYEVENT. When the mouse has rested on a tool for
// the initial delay the tip appears below the cursor, and goes after the auto-pop delay, when the
// mouse leaves the tool or a button is pressed. A tool whose text is LPSTR_TEXTCALLBACKA asks its
// window for the text with WM_NOTIFY TTN_GETDISPINFOA each time it shows. Delays run on the window
// timers, so on the process clock. The tip never takes the mouse or the activation. UI thread only.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/controls/UiControls.h"

namespace {

// Tracks which registered tool the mouse is on and shows or hides one popup for it. Relayed mouse
// messages change the current tool and start the show timer; when it fires, the text is fetched,
// measured and placed, and a second timer hides the tip again. Hide tells the current tool that
// its tip has gone, so it has to run before the current index changes or the tool is erased.
// Window messages to a tool's owner can call back into this class, so Show works on a copy of the
// tool.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
// The other default delays derive from this: 5000 ms until the tip goes and 100 ms when moving on
// from a visible tip.
constexpr UINT kDefaultInitialMs = 500;
constexpr int kPadding = 3;
constexpr int kCursorGap = 20; // the tip's top below the cursor's hot spot

// A registered tool, identified by its window and id together. It holds a copy of literal text, so
// the caller's string may go away.
struct Tool {
  UINT flags { 0 };
  HWND hwnd { nullptr };
  // A number chosen by the owner, or the handle of the tool's window when flags has TTF_IDISHWND.
  UINT_PTR id { 0 };
  RECT rect {};
  bool callback { false };
  std::string text;
  // Module that string resource ids are loaded from.
  HINSTANCE hinst { nullptr };
  LPARAM lParam { 0 };
};

// One tip window with its tools. At most one tool is current, and the window is reused for all of
// them.
class UiToolTip : public UiCtl {
public:
  std::vector<Tool> m_tools;
  bool m_active { true };
  int m_current { -1 }; // the tool under the mouse, -1 none
  bool m_suppressed { false }; // a button was pressed on the current tool: no tip until it changes
  bool m_shown { false };
  // Kept from Show for Paint, so repainting does not ask the owner for the text again.
  std::string m_shownText;
  UINT m_initialMs { kDefaultInitialMs };
  UINT m_autoPopMs { kDefaultInitialMs * 10 };
  UINT m_reshowMs { kDefaultInitialMs / 5 };
  // At 0 or below the text stays on one line; a positive value is the width at which it wraps.
  int m_maxWidth { -1 };

  int Find(HWND hwnd, UINT_PTR id) const
  {
    for (std::size_t i = 0; i < m_tools.size(); ++i)
      if (m_tools[i].hwnd == hwnd && m_tools[i].id == id)
        return int(i);
    return -1;
  }
  // A null pointer gives -1, so callers that check the index need no null test of their own.
  int Find(const TOOLINFOA* ti) const { return ti ? Find(ti->hwnd, ti->uId) : -1; }

  static void Fill(Tool& t, const TOOLINFOA& ti, bool withText)
  {
    t.flags = ti.uFlags;
    t.hwnd = ti.hwnd;
    t.id = ti.uId;
    t.rect = ti.rect;
    t.hinst = ti.hinst;
    t.lParam = ti.lParam;
    if (withText)
      SetText(t, ti.lpszText);
  }
  // Takes the marker for callbacks, a string resource id or a plain string; null leaves the text
  // empty. The tool's hinst has to be set before, because a resource is loaded from it here, once.
  static void SetText(Tool& t, LPCSTR text)
  {
    // The marker is a special pointer value and not a string, so it is compared before anything
    // reads through it.
    t.callback = text == LPSTR_TEXTCALLBACKA;
    t.text.clear();
    if (t.callback || !text)
      return;
    if (IS_INTRESOURCE(text)) {
      // Zeroed, so a failed load leaves an empty text.
      char buffer[256] = {};
      LoadStringA(t.hinst, UINT(reinterpret_cast<std::uintptr_t>(text)), buffer, int(sizeof(buffer)));
      t.text = buffer;
    } else {
      t.text = text;
    }
  }

  // The tool under a point of a window's client area, or -1.
  int ToolAt(HWND hwnd, POINT client) const
  {
    // The first match wins, so of two overlapping rectangles the tool added earlier is found.
    for (std::size_t i = 0; i < m_tools.size(); ++i) {
      const Tool& t = m_tools[i];
      if (t.flags & TTF_IDISHWND) {
        // A whole-window tool matches by the handle in its id, and its rectangle is ignored.
        if (reinterpret_cast<HWND>(t.id) == hwnd)
          return int(i);
      } else if (t.hwnd == hwnd && PtInRect(&t.rect, client)) {
        return int(i);
      }
    }
    return -1;
  }

  // The text to show now: callbacks ask the tool's window each time.
  std::string TextOf(const Tool& t) const
  {
    if (!t.callback)
      return t.text;
    NMTTDISPINFOA info;
    info.hdr.hwndFrom = m_hwnd;
    info.hdr.idFrom = t.id;
    info.hdr.code = TTN_GETDISPINFOA;
    info.uFlags = t.flags;
    info.lParam = t.lParam;
    info.hinst = t.hinst;
    if (t.hwnd)
      SendMessageA(t.hwnd, WM_NOTIFY, WPARAM(t.id), reinterpret_cast<LPARAM>(&info));
    // A handler may fill the buffer to its last byte, so the end is forced before it is read as a
    // string.
    info.szText[sizeof(info.szText) - 1] = '\0';
    if (!info.lpszText || info.lpszText == info.szText)
      return info.szText;
    // The marker as an answer means there is still no text, and Show then shows nothing.
    if (info.lpszText == LPSTR_TEXTCALLBACKA)
      return std::string();
    if (IS_INTRESOURCE(info.lpszText)) {
      char buffer[256] = {};
      // Uses the module in info, which the handler may have changed from the tool's own.
      LoadStringA(info.hinst, UINT(reinterpret_cast<std::uintptr_t>(info.lpszText)), buffer, int(sizeof(buffer)));
      return buffer;
    }
    return info.lpszText;
  }

  // Stops the hide timer even when nothing is visible, then takes the tip down and sends TTN_POP
  // to the current tool.
  void Hide()
  {
    KillTimer(m_hwnd, kPopTimer);
    if (!m_shown)
      return;
    // Cleared before the notification, so a handler that makes the tip hide again finds nothing to
    // do.
    m_shown = false;
    ShowWindow(m_hwnd, SW_HIDE);
    if (m_current >= 0 && m_current < int(m_tools.size()))
      NotifyTool(m_tools[std::size_t(m_current)], TTN_POP);
  }

  // Tools without a window are not notified, and the answer is ignored.
  void NotifyTool(const Tool& t, UINT code) const
  {
    if (!t.hwnd)
      return;
    NMHDR hdr;
    hdr.hwndFrom = m_hwnd;
    hdr.idFrom = t.id;
    hdr.code = code;
    SendMessageA(t.hwnd, WM_NOTIFY, WPARAM(t.id), reinterpret_cast<LPARAM>(&hdr));
  }

  void Show()
  {
    KillTimer(m_hwnd, kShowTimer);
    if (!m_active || m_current < 0 || m_current >= int(m_tools.size()))
      return;
    // A copy, because the owner may add or delete tools while it handles the text request, and a
    // reference could then dangle.
    const Tool tool = m_tools[std::size_t(m_current)];
    const std::string text = TextOf(tool);
    // Empty text means no tip, and the owner may have destroyed this window during the request.
    if (text.empty() || !IsWindow(m_hwnd))
      return;
    m_shownText = text;
    SetWindowTextA(m_hwnd, text.c_str());
    HDC dc = GetDC(m_hwnd);
    HGDIOBJ old = SelectObject(dc, Font());
    // DT_CALCRECT shrinks this to the text. The 4000 is a generous starting width for a single
    // line.
    RECT box { 0, 0, m_maxWidth > 0 ? m_maxWidth : 4000, 0 };
    // Prefix signs are taken out before measuring, so they do not add to the width.
    const std::string shown = (Style() & TTS_NOPREFIX) ? text : ui_strip_prefix(text);
    DrawTextA(dc, shown.c_str(), int(shown.size()), &box, DT_CALCRECT | DT_NOPREFIX | (m_maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
    ReleaseDC(m_hwnd, dc);
    POINT cursor;
    GetCursorPos(&cursor);
    // Text of 60 by 13 gives a window of 68 by 19. Paint takes off 3 on each side and 1 more on
    // the left, which leaves 61 by 13 for the text.
    const int w = box.right - box.left + 2 * kPadding + 2, h = box.bottom - box.top + 2 * kPadding;
    SetWindowPos(m_hwnd, HWND_TOPMOST, cursor.x, cursor.y + kCursorGap, w, h, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(m_hwnd, nullptr, TRUE);
    m_shown = true;
    NotifyTool(tool, TTN_SHOW);
    // With a delay of 0 no hide timer starts, and the tip stays until something else hides it.
    if (m_autoPopMs)
      SetTimer(m_hwnd, kPopTimer, m_autoPopMs, nullptr);
  }

  void Relay(const MSG& msg)
  {
    switch (msg.message) {
    case WM_MOUSEMOVE: {
      const int tool = ToolAt(msg.hwnd, POINT { GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam) });
      // Moves within one tool change nothing, so the show delay counts from entering it, and a
      // suppressed tip stays away.
      if (tool == m_current)
        return;
      // Read before Hide clears it. Coming from a visible tip the short delay applies, by default
      // 100 ms instead of 500.
      const bool wasShown = m_shown;
      Hide();
      m_current = tool;
      m_suppressed = false;
      KillTimer(m_hwnd, kShowTimer);
      // A timer is set even for a delay of 0, with 1 ms as the minimum.
      if (tool >= 0 && m_active)
        SetTimer(m_hwnd, kShowTimer, std::max<UINT>(1, wasShown ? m_reshowMs : m_initialMs), nullptr);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_NCMOUSEMOVE:
    case WM_MOUSELEAVE:
      KillTimer(m_hwnd, kShowTimer);
      Hide();
      // Leaving forgets the tool, so coming back starts the delay afresh. A button press keeps it
      // current but suppressed, so the tip waits for another tool.
      if (msg.message == WM_NCMOUSEMOVE || msg.message == WM_MOUSELEAVE)
        m_current = -1;
      else
        m_suppressed = true;
      return;
    default:
      return;
    }
  }

  LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    LRESULT r = 0;
    if (Common(message, wParam, lParam, r))
      return r;
    switch (message) {
    case WM_NCCREATE:
      // A tip is a tool window that neither activates nor takes the mouse.
      SetWindowLongPtrA(m_hwnd, GWL_EXSTYLE,
        GetWindowLongPtrA(m_hwnd, GWL_EXSTYLE) | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_TOPMOST);
      return Default(message, wParam, lParam);
    case WM_NCHITTEST:
      // Mouse hits pass through to the window below the tip.
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return 3; // MA_NOACTIVATE
    case WM_PAINT:
      Paint();
      return 0;
    case WM_TIMER:
      if (wParam == kShowTimer) {
        // Window timers repeat, so it is stopped to fire just once for each tool entered.
        KillTimer(m_hwnd, kShowTimer);
        if (!m_suppressed)
          Show();
        return 0;
      }
      if (wParam == kPopTimer) {
        Hide();
        // After its time is up the tip stays away until the mouse goes to another tool.
        m_suppressed = true;
        return 0;
      }
      return Default(message, wParam, lParam);
    case TTM_ACTIVATE:
      m_active = wParam != 0;
      if (!m_active) {
        KillTimer(m_hwnd, kShowTimer);
        Hide();
      }
      return 0;
    case TTM_SETDELAYTIME: {
      // Read as a signed 16-bit value: 0xFFFF becomes -1, and a negative delay restores the
      // default.
      const int ms = short(LOWORD(DWORD(lParam)));
      switch (DWORD(wParam)) {
      case TTDT_AUTOMATIC: {
        // A base of 200 gives 200 ms to show, 2000 ms until it goes and 40 ms to show again.
        const UINT base = ms < 0 ? kDefaultInitialMs : UINT(ms);
        m_initialMs = base;
        m_autoPopMs = base * 10;
        m_reshowMs = base / 5;
        break;
      }
      case TTDT_INITIAL: m_initialMs = ms < 0 ? kDefaultInitialMs : UINT(ms); break;
      case TTDT_AUTOPOP: m_autoPopMs = ms < 0 ? kDefaultInitialMs * 10 : UINT(ms); break;
      case TTDT_RESHOW: m_reshowMs = ms < 0 ? kDefaultInitialMs / 5 : UINT(ms); break;
      default: break;
      }
      return 0;
    }
    case TTM_ADDTOOLA: {
      const TOOLINFOA* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
      if (!ti)
        return FALSE;
      Tool t;
      Fill(t, *ti, true);
      // Adding a window and id that are already known replaces the tool in its place, so indices
      // stay valid and owners can add again to update.
      const int at = Find(ti);
      if (at >= 0)
        m_tools[std::size_t(at)] = t;
      else
        m_tools.push_back(t);
      return TRUE;
    }
    case TTM_DELTOOLA: {
      const int at = Find(reinterpret_cast<const TOOLINFOA*>(lParam));
      if (at < 0)
        return 0;
      // The tip is hidden while the tool still exists, so that its owner gets TTN_POP.
      if (at == m_current) {
        KillTimer(m_hwnd, kShowTimer);
        Hide();
        m_current = -1;
      } else if (at < m_current) {
        // The tools after the erased one move down: with tool 5 current, deleting tool 2 makes it
        // 4.
        --m_current;
      }
      m_tools.erase(m_tools.begin() + at);
      return 0;
    }
    case TTM_NEWTOOLRECTA: {
      const TOOLINFOA* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
      const int at = Find(ti);
      // Just the stored rectangle changes; a visible tip stays where it is.
      if (at >= 0)
        m_tools[std::size_t(at)].rect = ti->rect;
      return 0;
    }
    case TTM_GETTOOLINFOA: {
      TOOLINFOA* ti = reinterpret_cast<TOOLINFOA*>(lParam);
      const int at = Find(ti);
      if (at < 0)
        return FALSE;
      const Tool& t = m_tools[std::size_t(at)];
      ti->uFlags = t.flags;
      ti->rect = t.rect;
      ti->hinst = t.hinst;
      ti->lParam = t.lParam;
      // The text pointer is written just for callback tools; stored text is read with
      // TTM_GETTEXTA.
      if (t.callback)
        ti->lpszText = LPSTR_TEXTCALLBACKA;
      return TRUE;
    }
    case TTM_SETTOOLINFOA: {
      const TOOLINFOA* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
      const int at = Find(ti);
      if (at >= 0)
        Fill(m_tools[std::size_t(at)], *ti, true);
      return 0;
    }
    case TTM_UPDATETIPTEXTA: {
      const TOOLINFOA* ti = reinterpret_cast<const TOOLINFOA*>(lParam);
      const int at = Find(ti);
      if (at < 0)
        return 0;
      Tool& t = m_tools[std::size_t(at)];
      // Set before the text, since a resource id is loaded from this module.
      t.hinst = ti->hinst;
      SetText(t, ti->lpszText);
      // Showing again fetches the text, fits the window to it and restarts the hide timer.
      if (m_shown && at == m_current)
        Show();
      return 0;
    }
    case TTM_GETTEXTA: {
      // The caller's buffer holds at least 80 characters, as the platform requires.
      TOOLINFOA* ti = reinterpret_cast<TOOLINFOA*>(lParam);
      const int at = Find(ti);
      // The marker is not a buffer that can be written to, so it is turned away like null.
      if (!ti || !ti->lpszText || ti->lpszText == LPSTR_TEXTCALLBACKA)
        return 0;
      // Unknown tools give an empty string, and so do callback tools, whose text is not stored.
      const std::string text = at >= 0 ? m_tools[std::size_t(at)].text : std::string();
      const std::size_t n = std::min<std::size_t>(text.size(), 79);
      std::memcpy(ti->lpszText, text.data(), n);
      ti->lpszText[n] = '\0';
      return LRESULT(n);
    }
    case TTM_GETTOOLCOUNT:
      return LRESULT(m_tools.size());
    case TTM_SETMAXTIPWIDTH: {
      const int old = m_maxWidth;
      m_maxWidth = int(lParam);
      return old;
    }
    case TTM_POP:
      // The current tool is kept, so the tip does not come back until the mouse changes tools.
      KillTimer(m_hwnd, kShowTimer);
      Hide();
      return 0;
    case TTM_RELAYEVENT:
      if (const MSG* msg = reinterpret_cast<const MSG*>(lParam))
        Relay(*msg);
      return 0;
    default:
      return Default(message, wParam, lParam);
    }
  }

  // Draws the text saved by Show in the system's tip colours, using the same wrap and prefix
  // choices that measured it.
  void Paint()
  {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT c;
    GetClientRect(m_hwnd, &c);
    ui_fill(dc, c, COLOR_INFOBK);
    ui_frame(dc, c, COLOR_3DDKSHADOW);
    RECT t = c;
    InflateRect(&t, -kPadding, -kPadding);
    t.left += 1;
    SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
    ui_text(dc, Font(), m_shownText, t,
      (m_maxWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE) | ((Style() & TTS_NOPREFIX) ? UINT(DT_NOPREFIX) : 0u), true);
    EndPaint(m_hwnd, &ps);
  }
};

} // namespace

// Entry point for the window class; ui_ctl_proc ties the window to its UiToolTip.
LRESULT ui_tooltip_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return ui_ctl_proc<UiToolTip>(hwnd, message, wParam, lParam);
}
