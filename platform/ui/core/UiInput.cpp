// Input routing: mouse and keyboard events become queued Win32 input messages of the window
// under the pointer (or the capture, or the focus), with key state, double clicks, mouse-leave
// tracking and the non-client moving and sizing of windows.

#include <algorithm>
#include <cstdlib>

#include "platform/base/Clock.h"
#include "platform/base/CodePage1252.h"
#include "platform/ui/core/UiBackend.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/UiInternal.h"
#include "platform/ui/core/UiProgramCursor.h"

namespace {

constexpr UINT kDefaultDoubleClickMs = 500;
constexpr int kDoubleClickCx = 4;
constexpr int kDoubleClickCy = 4;

// All guarded by ui_lock. g_keys follows the input as it arrives (GetAsyncKeyState); g_syncKeys
// follows the input messages as the thread takes them from its queue (GetKeyState), so that a
// handler sees the modifiers as they were when its message was made.
BYTE g_keys[256] {};
BYTE g_syncKeys[256] {};
POINT g_cursor { 0, 0 };
UINT g_doubleClickMs = kDefaultDoubleClickMs;
int g_cursorCount = 0;
HCURSOR g_currentCursor = nullptr;

struct LastClick {
  HWND hwnd { nullptr };
  int button { -1 };
  std::uint64_t timeUs { 0 };
  POINT pt {};
  bool consumed { true };
} g_lastClick;

HWND g_tracking = nullptr; // window waiting for WM_MOUSELEAVE

// Printable characters come from ui_input_text rather than from the key codes.
bool g_textInput = false;

// Follows the key messages as the thread takes them: Alt went down and nothing else was pressed
// before it came up, in the same window (a tap of Alt selects the menu bar; Alt pressed in a
// window that then lost the keyboard comes up in another one, and is no tap there). A press
// taken by another window than the one it arrived in is no tap either: the keyboard moved on
// before the thread took the press, as when the desktop closes the window on Alt+F4 (the F4
// never reaches the program) and the close is handled first on a busy machine.
bool g_altAlone = false;
HWND g_altWindow = nullptr;
bool g_altTapped = false;

struct NcDrag {
  HWND hwnd { nullptr };
  int hit { 0 };
  POINT start {};
  RECT startRect {};
} g_drag;

const UINT kDown[3] = { WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN };
const UINT kUp[3] = { WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP };
const UINT kDbl[3] = { WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK };
const UINT kNcDown[3] = { WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN, WM_NCMBUTTONDOWN };
const UINT kNcUp[3] = { WM_NCLBUTTONUP, WM_NCRBUTTONUP, WM_NCMBUTTONUP };
const int kButtonVk[3] = { VK_LBUTTON, VK_RBUTTON, VK_MBUTTON };

WPARAM MouseKeyState()
{
  WPARAM k = 0;
  if (g_keys[VK_LBUTTON] & 0x80)
    k |= MK_LBUTTON;
  if (g_keys[VK_RBUTTON] & 0x80)
    k |= MK_RBUTTON;
  if (g_keys[VK_MBUTTON] & 0x80)
    k |= MK_MBUTTON;
  if (g_keys[VK_SHIFT] & 0x80)
    k |= MK_SHIFT;
  if (g_keys[VK_CONTROL] & 0x80)
    k |= MK_CONTROL;
  return k;
}

void Queue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  UiQueue* q;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return;
    q = &ui_queue(w->threadId);
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = ui_now_ms();
    m.pt = g_cursor;
    // Consecutive mouse moves to one window collapse into the newest.
    if (message == WM_MOUSEMOVE && !q->input.empty() && q->input.back().message == WM_MOUSEMOVE && q->input.back().hwnd == hwnd)
      q->input.back() = m;
    else
      q->input.push_back(m);
  }
  ui_signal_queue(*q);
}

LPARAM PointParam(POINT p) { return MAKELPARAM(WORD(std::int16_t(p.x)), WORD(std::int16_t(p.y))); }

void EndTracking()
{
  HWND t = g_tracking;
  g_tracking = nullptr;
  if (t)
    PostMessageA(t, WM_MOUSELEAVE, 0, 0);
}

bool TopLevelDisabled(HWND hwnd)
{
  HWND top = ui_top_level_of(hwnd);
  return !IsWindowEnabled(top);
}

void DragTo(POINT pt)
{
  const int dx = pt.x - g_drag.start.x, dy = pt.y - g_drag.start.y;
  RECT r = g_drag.startRect;
  switch (g_drag.hit) {
  case HTCAPTION:
    OffsetRect(&r, dx, dy);
    break;
  case HTLEFT:
    r.left += dx;
    break;
  case HTRIGHT:
    r.right += dx;
    break;
  case HTTOP:
    r.top += dy;
    break;
  case HTBOTTOM:
    r.bottom += dy;
    break;
  case HTTOPLEFT:
    r.left += dx;
    r.top += dy;
    break;
  case HTTOPRIGHT:
    r.right += dx;
    r.top += dy;
    break;
  case HTBOTTOMLEFT:
    r.left += dx;
    r.bottom += dy;
    break;
  case HTBOTTOMRIGHT:
    r.right += dx;
    r.bottom += dy;
    break;
  default:
    return;
  }
  if (g_drag.hit != HTCAPTION) {
    const MINMAXINFO mmi = ui_track_limits(g_drag.hwnd);
    const int w = std::clamp<int>(r.right - r.left, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    const int h = std::clamp<int>(r.bottom - r.top, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
    if (r.left != g_drag.startRect.left)
      r.left = r.right - w;
    else
      r.right = r.left + w;
    if (r.top != g_drag.startRect.top)
      r.top = r.bottom - h;
    else
      r.bottom = r.top + h;
  }
  HWND parent = GetAncestor(g_drag.hwnd, GA_PARENT);
  if (parent) {
    POINT o {};
    ClientToScreen(parent, &o);
    OffsetRect(&r, -o.x, -o.y);
  }
  SetWindowPos(g_drag.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

} // namespace

void ui_begin_nc_drag(HWND hwnd, int hit, POINT screen)
{
  if (!IsWindow(hwnd) || !(g_keys[VK_LBUTTON] & 0x80))
    return;
  g_drag.hwnd = hwnd;
  g_drag.hit = hit;
  g_drag.start = screen;
  GetWindowRect(hwnd, &g_drag.startRect);
  SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
}

void ui_input_window_destroyed(HWND hwnd)
{
  if (g_tracking == hwnd)
    g_tracking = nullptr;
  if (g_drag.hwnd == hwnd)
    g_drag = NcDrag {};
  if (g_lastClick.hwnd == hwnd)
    g_lastClick = LastClick {};
}

void ui_input_mouse_move(POINT pt)
{
  g_cursor = pt;
  if (g_drag.hwnd) {
    DragTo(pt);
    return;
  }
  HWND capture = GetCapture();
  if (capture) {
    POINT c = pt;
    ScreenToClient(capture, &c);
    if (g_tracking && g_tracking != capture)
      EndTracking();
    Queue(capture, WM_MOUSEMOVE, MouseKeyState(), PointParam(c));
    return;
  }
  HWND target = WindowFromPoint(pt);
  if (!target) {
    EndTracking();
    return;
  }
  if (TopLevelDisabled(target))
    return;
  const int hit = int(SendMessageA(target, WM_NCHITTEST, 0, PointParam(pt)));
  if (g_tracking && (g_tracking != target || hit != HTCLIENT))
    EndTracking();
  SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(WORD(hit), WORD(WM_MOUSEMOVE)));
  if (hit == HTCLIENT) {
    POINT c = pt;
    ScreenToClient(target, &c);
    Queue(target, WM_MOUSEMOVE, MouseKeyState(), PointParam(c));
  } else if (hit != HTNOWHERE && hit != HTTRANSPARENT && hit != HTERROR) {
    Queue(target, WM_NCMOUSEMOVE, WPARAM(hit), PointParam(pt));
  }
}

void ui_input_mouse_button(UiMouseButton button, bool down, POINT pt)
{
  const int b = int(button);
  if (b < 0 || b > 2)
    return;
  g_cursor = pt;
  if (down)
    g_keys[kButtonVk[b]] |= 0x80;
  else
    g_keys[kButtonVk[b]] &= BYTE(~0x80);
  if (g_drag.hwnd) {
    if (!down && b == 0) {
      HWND h = g_drag.hwnd;
      g_drag = NcDrag {};
      SendMessageA(h, WM_EXITSIZEMOVE, 0, 0);
    }
    return;
  }
  HWND target = GetCapture();
  int hit = HTCLIENT;
  if (!target) {
    target = WindowFromPoint(pt);
    if (!target || TopLevelDisabled(target)) {
      if (target)
        MessageBeep(0);
      return;
    }
    hit = int(SendMessageA(target, WM_NCHITTEST, 0, PointParam(pt)));
    if (hit == HTNOWHERE || hit == HTTRANSPARENT || hit == HTERROR)
      return;
  }
  if (down) {
    HWND top = ui_top_level_of(target);
    if (top && GetActiveWindow() != top && !(GetWindowLongPtrA(top, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
      SetActiveWindow(top);
  }
  if (hit != HTCLIENT) {
    Queue(target, down ? kNcDown[b] : kNcUp[b], WPARAM(hit), PointParam(pt));
    return;
  }
  POINT c = pt;
  ScreenToClient(target, &c);
  UINT message = down ? kDown[b] : kUp[b];
  if (down) {
    const std::uint64_t now = clock_now_us();
    const bool dblClass = (GetClassLongPtrA(target, GCL_STYLE) & CS_DBLCLKS) != 0;
    const bool again = !g_lastClick.consumed && g_lastClick.hwnd == target && g_lastClick.button == b &&
                       now - g_lastClick.timeUs <= std::uint64_t(g_doubleClickMs) * 1000 &&
                       std::abs(pt.x - g_lastClick.pt.x) <= kDoubleClickCx / 2 &&
                       std::abs(pt.y - g_lastClick.pt.y) <= kDoubleClickCy / 2;
    if (again && dblClass) {
      message = kDbl[b];
      g_lastClick.consumed = true; // a third click starts a new pair
    } else {
      g_lastClick = LastClick { target, b, now, pt, false };
    }
  }
  Queue(target, message, MouseKeyState(), PointParam(c));
}

void ui_input_mouse_wheel(int delta, POINT pt)
{
  g_cursor = pt;
  HWND target = GetFocus();
  if (!target)
    target = GetActiveWindow();
  if (!target || TopLevelDisabled(target))
    return;
  Queue(target, WM_MOUSEWHEEL, MAKEWPARAM(WORD(MouseKeyState()), WORD(std::int16_t(delta))), PointParam(pt));
}

void ui_input_mouse_left() { EndTracking(); }

void ui_input_key(int vk, bool down)
{
  if (vk <= 0 || vk > 255)
    return;
  const bool wasDown = (g_keys[vk] & 0x80) != 0;
  auto set = [&](int key) {
    if (down) {
      if (!(g_keys[key] & 0x80))
        g_keys[key] ^= 1; // toggle state flips on each press
      g_keys[key] |= 0x80;
    } else {
      g_keys[key] &= BYTE(~0x80);
    }
  };
  set(vk);
  if (vk == VK_LSHIFT || vk == VK_RSHIFT)
    set(VK_SHIFT);
  if (vk == VK_LCONTROL || vk == VK_RCONTROL)
    set(VK_CONTROL);
  if (vk == VK_LMENU || vk == VK_RMENU)
    set(VK_MENU);
  HWND focus = GetFocus();
  HWND target = focus ? focus : GetActiveWindow();
  if (!target || TopLevelDisabled(target))
    return;
  // Alt makes system keys, unless Ctrl is held with it (AltGr, or Ctrl+Alt: plain keys).
  const bool alt = ((g_keys[VK_MENU] & 0x80) || vk == VK_MENU) && !(g_keys[VK_CONTROL] & 0x80);
  const bool sys = alt || vk == VK_F10 || !focus;
  const bool altContext = (g_keys[VK_MENU] & 0x80) != 0;
  LPARAM lParam = 1;
  if (altContext)
    lParam |= LPARAM(1) << 29;
  if (wasDown || !down)
    lParam |= LPARAM(1) << 30;
  if (!down)
    lParam |= LPARAM(1u << 31);
  UINT message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  if (!down && vk == VK_MENU)
    message = WM_SYSKEYUP;
  Queue(target, message, WPARAM(vk), lParam);
}

namespace {

// Held, not pressed: the toggle state stays.
void Hold(BYTE* keys, int vk)
{
  keys[vk] |= 0x80;
  if (vk == VK_LSHIFT || vk == VK_RSHIFT)
    keys[VK_SHIFT] |= 0x80;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL)
    keys[VK_CONTROL] |= 0x80;
  if (vk == VK_LMENU || vk == VK_RMENU)
    keys[VK_MENU] |= 0x80;
}

} // namespace

void ui_input_key_held(int vk)
{
  if (vk <= 0 || vk > 255)
    return;
  UiQueue* q;
  {
    UiGuard lock(ui_lock());
    Hold(g_keys, vk);
    // What GetKeyState reads changes in the order of the thread's key messages: once the thread
    // has taken those that came before (the release of the same key in the window that lost the
    // keyboard, for one), through an entry of the input queue that is no message.
    q = &ui_current_queue();
    MSG m {};
    m.message = WM_NULL;
    m.wParam = WPARAM(vk);
    m.time = ui_now_ms();
    m.pt = g_cursor;
    q->input.push_back(m);
  }
  ui_signal_queue(*q);
}

namespace {

// The next code point of a UTF-8 text, advancing p; -1 for a malformed sequence (its first byte
// is skipped), 0 at the end.
long NextCodePoint(const unsigned char*& p)
{
  const unsigned char b = *p;
  if (!b)
    return 0;
  ++p;
  if (b < 0x80)
    return b;
  int extra = 0;
  long cp = 0;
  if ((b & 0xE0) == 0xC0) {
    extra = 1;
    cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
    cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
    cp = b & 0x07;
  } else {
    return -1;
  }
  const unsigned char* q = p;
  for (int i = 0; i < extra; ++i, ++q) {
    if ((*q & 0xC0) != 0x80)
      return -1; // stops at the terminator too
    cp = (cp << 6) | (*q & 0x3F);
  }
  static constexpr long kLeast[4] = { 0, 0x80, 0x800, 0x10000 };
  if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return -1; // overlong, out of range or a surrogate
  p = q;
  return cp;
}

} // namespace

void ui_input_text(const char* utf8)
{
  if (!utf8)
    return;
  const bool alt = (g_keys[VK_MENU] & 0x80) != 0, ctrl = (g_keys[VK_CONTROL] & 0x80) != 0;
  if (alt != ctrl)
    return;
  // Without a focus window the keys make WM_SYSCHAR themselves, as they do with Alt.
  HWND target = GetFocus();
  if (!target || TopLevelDisabled(target))
    return;
  // Bounded by the text: every step consumes at least one byte.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p;) {
    const long cp = NextCodePoint(p);
    // Control characters come from their keys; C1 controls go.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0))
      continue;
    const int byte = cp > 0xFFFF ? -1 : unicode_to_cp1252(char16_t(cp));
    if (byte >= 0) {
      Queue(target, WM_CHAR, WPARAM(byte), 1);
      continue;
    }
    // A letter the code page lacks arrives as its carried form, a WM_CHAR for each byte, so
    // that a name typed into an edit reaches the file it names.
    std::string carried;
    cp1252_append_carried(carried, char32_t(cp));
    for (char c : carried)
      Queue(target, WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 1);
  }
}

void ui_input_set_text_input(bool on) { g_textInput = on; }
bool ui_input_text_input() { return g_textInput; }

bool ui_input_alt_tapped() { return g_altTapped; }

void ui_input_native_rect(HWND hwnd, const RECT& rect) { ui_apply_native_rect(hwnd, rect); }

void ui_input_native_state(HWND hwnd, UiWindowState state) { ui_apply_native_state(hwnd, state); }

void ui_input_native_close(HWND hwnd) { PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); }

void ui_input_native_activate(HWND hwnd)
{
  // A pop-up (drop-down list, menu, tool tip) never takes activation, whatever the desktop says.
  if (IsWindow(hwnd) && IsWindowEnabled(hwnd) && GetActiveWindow() != hwnd &&
      !(GetWindowLongPtrA(hwnd, GWL_EXSTYLE) & WS_EX_NOACTIVATE))
    ui_activate_from_desktop(hwnd);
}

void ui_input_reset()
{
  UiGuard lock(ui_lock());
  std::fill(std::begin(g_keys), std::end(g_keys), BYTE(0));
  std::fill(std::begin(g_syncKeys), std::end(g_syncKeys), BYTE(0));
  g_lastClick = LastClick {};
  g_drag = NcDrag {};
  g_tracking = nullptr;
  g_altAlone = false;
  g_altWindow = nullptr;
  g_altTapped = false;
}

void ui_input_message_taken(const MSG& m, HWND arrivedAt)
{
  if (ui_is_key_state_entry(m)) {
    Hold(g_syncKeys, int(m.wParam & 0xFF));
    return;
  }
  auto set = [](int key, bool down) {
    if (down) {
      if (!(g_syncKeys[key] & 0x80))
        g_syncKeys[key] ^= 1;
      g_syncKeys[key] |= 0x80;
    } else {
      g_syncKeys[key] &= BYTE(~0x80);
    }
  };
  if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN || m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
    const int vk = int(m.wParam & 0xFF);
    const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
    const bool alt = vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU;
    g_altTapped = false;
    if (down && alt) {
      if (!(m.lParam & (LPARAM(1) << 30))) { // a first press, not a repeat
        g_altAlone = !(g_syncKeys[VK_CONTROL] & 0x80) && !(g_syncKeys[VK_SHIFT] & 0x80) && m.hwnd == arrivedAt;
        g_altWindow = m.hwnd;
      }
    } else if (down) {
      g_altAlone = false;
    } else if (alt) {
      g_altTapped = g_altAlone && m.hwnd == g_altWindow;
      g_altAlone = false;
    }
    set(vk, down);
    if (vk == VK_LSHIFT || vk == VK_RSHIFT)
      set(VK_SHIFT, down);
    if (vk == VK_LCONTROL || vk == VK_RCONTROL)
      set(VK_CONTROL, down);
    if (vk == VK_LMENU || vk == VK_RMENU)
      set(VK_MENU, down);
  } else if (m.message >= WM_MOUSEFIRST && m.message <= WM_MBUTTONDBLCLK) {
    if (m.message != WM_MOUSEMOVE)
      g_altAlone = false; // Alt with a click is no tap
    const WPARAM k = m.wParam;
    auto button = [](int key, bool down) {
      g_syncKeys[key] = BYTE(down ? (g_syncKeys[key] | 0x80) : (g_syncKeys[key] & ~0x80));
    };
    button(VK_LBUTTON, k & MK_LBUTTON);
    button(VK_RBUTTON, k & MK_RBUTTON);
    button(VK_MBUTTON, k & MK_MBUTTON);
  }
}

SHORT GetKeyState(int vk)
{
  if (vk <= 0 || vk > 255)
    return 0;
  const BYTE k = g_syncKeys[vk];
  return SHORT(((k & 0x80) ? 0x8000 : 0) | (k & 1));
}

SHORT GetAsyncKeyState(int vk)
{
  if (vk <= 0 || vk > 255)
    return 0;
  return SHORT((g_keys[vk] & 0x80) ? 0x8000 : 0);
}

UINT GetDoubleClickTime() { return g_doubleClickMs; }

BOOL SetDoubleClickTime(UINT ms)
{
  g_doubleClickMs = ms ? ms : kDefaultDoubleClickMs;
  return TRUE;
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track)
{
  if (!track || track->cbSize < sizeof(TRACKMOUSEEVENT))
    return FALSE;
  if (track->dwFlags & TME_CANCEL) {
    if ((track->dwFlags & TME_LEAVE) && g_tracking == track->hwndTrack)
      g_tracking = nullptr;
    return TRUE;
  }
  if (!(track->dwFlags & TME_LEAVE) || !IsWindow(track->hwndTrack))
    return FALSE;
  // Already outside: the leave comes at once.
  POINT c = g_cursor;
  ScreenToClient(track->hwndTrack, &c);
  RECT client;
  GetClientRect(track->hwndTrack, &client);
  const bool over = GetCapture() == track->hwndTrack || (WindowFromPoint(g_cursor) == track->hwndTrack && PtInRect(&client, c));
  if (!over) {
    PostMessageA(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
    return TRUE;
  }
  if (g_tracking && g_tracking != track->hwndTrack)
    EndTracking();
  g_tracking = track->hwndTrack;
  return TRUE;
}

int ShowCursor(BOOL show)
{
  const int before = g_cursorCount;
  g_cursorCount += show ? 1 : -1;
  if ((before >= 0) != (g_cursorCount >= 0))
    ui_backend().SetCursorVisible(g_cursorCount >= 0);
  return g_cursorCount;
}

BOOL GetCursorPos(LPPOINT point)
{
  if (!point)
    return FALSE;
  *point = g_cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
  ui_backend().WarpMouse(POINT { x, y });
  ui_input_mouse_move(POINT { x, y });
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor)
{
  HCURSOR old = g_currentCursor;
  g_currentCursor = cursor;
  const std::uintptr_t v = reinterpret_cast<std::uintptr_t>(cursor);
  if (cursor != old && !ui_show_program_cursor(cursor) && v > 0x100000 && v < 0x110000)
    ui_backend().SetCursorShape(WORD(v - 0x100000));
  return old;
}

HCURSOR GetCursor() { return g_currentCursor; }
