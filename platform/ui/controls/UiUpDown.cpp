// The up-down class ("msctls_updown32"): two arrow buttons that step a position within a range,
// optionally showing it in a buddy window (UDS_SETBUDDYINT) placed beside it (UDS_ALIGNRIGHT,
// UDS_ALIGNLEFT). Every step asks the parent first (WM_NOTIFY UDN_DELTAPOS, a non-zero answer
// refuses it), then tells it with WM_VSCROLL (WM_HSCROLL with UDS_HORZ) SB_THUMBPOSITION, and
// SB_ENDSCROLL when the button is released. A held button repeats on the window timer.
// With UDS_ARROWKEYS the buddy's Up and Down keys step too. UI thread only.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/ui/controls/UiControls.h"

namespace {

constexpr UINT_PTR kRepeatTimer = 1;
// The first wait is longer so that a plain click makes one step; later steps follow at kRepeatMs.
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 100;
// Align() uses this as the least width, so a control created with no width still becomes visible
// beside its buddy.
constexpr int kDefaultWidth = 16;

// Buddies whose keys an up-down control handles: their own procedure and the control.
struct BuddyHook {
  // The procedure the buddy had before the hook; BuddyProc passes on to it whatever it doesn't
  // take itself.
  WNDPROC proc { nullptr };
  HWND updown { nullptr };
};
// Keyed by the buddy's handle, since that is all BuddyProc receives. A buddy has one entry at
// most, so one control at a time gets its keys.
std::map<HWND, BuddyHook>& BuddyHooks()
{
  static std::map<HWND, BuddyHook> hooks; // UI thread only
  return hooks;
}

LRESULT BuddyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Every step, from a button, the timer or a key, goes through Step(), which first takes over what
// the user typed in the buddy, then asks the parent, then stores, shows and reports the result.
// The range may run either way, so code that needs its ends in order takes the min and max of
// m_lower and m_upper.
class UiUpDown : public UiCtl {
public:
  int m_lower { 100 }; // the platform's default range runs from 100 down to 0
  int m_upper { 0 };
  int m_pos { 0 };
  int m_base { 10 };
  HWND m_buddy { nullptr };
  int m_held { 0 }; // +1 the up button, -1 the down button, 0 none
  // Whether the pointer is still on the button named by m_held; a press pauses while it is false.
  bool m_over { false };

  bool Horizontal() const { return (Style() & UDS_HORZ) != 0; }

  // Finds nothing to do when WM_DESTROY has already removed the hook.
  ~UiUpDown() override { Unhook(); }

  int Clamp(int pos) const { return std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper)); }

  void Unhook()
  {
    auto it = BuddyHooks().find(m_buddy);
    // The entry may belong to another control that shares this buddy; that one is left alone.
    if (it == BuddyHooks().end() || it->second.updown != m_hwnd)
      return;
    // The old procedure may be put back just while ours is the outermost; otherwise this would cut
    // out a subclass installed later.
    if (IsWindow(m_buddy) && reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_buddy, GWLP_WNDPROC)) == &BuddyProc)
      SetWindowLongPtrA(m_buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.proc));
    else
      return; // somebody subclassed the buddy after us: our procedure stays in its chain and passes through
    BuddyHooks().erase(it);
  }

  HWND SetBuddy(HWND buddy)
  {
    HWND old = m_buddy;
    // Must come before m_buddy changes, because Unhook() looks the entry up by the old handle.
    Unhook();
    m_buddy = IsWindow(buddy) ? buddy : nullptr;
    if (!m_buddy)
      return old;
    // A buddy that still has an entry isn't hooked again. The procedure read from it could be
    // BuddyProc, or one that leads back to it, and passing messages on would then never end.
    if ((Style() & UDS_ARROWKEYS) && !BuddyHooks().count(m_buddy)) {
      BuddyHook hook;
      hook.proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_buddy, GWLP_WNDPROC));
      hook.updown = m_hwnd;
      // Stored before the procedure is swapped, so that BuddyProc finds its entry from the first
      // message on.
      BuddyHooks()[m_buddy] = hook;
      SetWindowLongPtrA(m_buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProc));
    }
    Align();
    ShowInBuddy();
    return old;
  }

  // Places the control beside its buddy inside the buddy's old rectangle.
  void Align()
  {
    const DWORD style = Style();
    // Both windows are moved in the same parent's coordinates, so a buddy with another parent is
    // left in place.
    if (!m_buddy || !(style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) || GetParent(m_buddy) != GetParent(m_hwnd))
      return;
    RECT b;
    GetWindowRect(m_buddy, &b);
    POINT o { b.left, b.top };
    ScreenToClient(GetParent(m_hwnd), &o);
    const int bw = b.right - b.left, bh = b.bottom - b.top;
    RECT mine;
    GetWindowRect(m_hwnd, &mine);
    // At least the default width, but always a pixel less than the buddy so that something of it
    // remains. A buddy 100 wide and a control of width 0 give w = 16: aligned right, the buddy
    // becomes 84 wide and the control starts 84 pixels in.
    const int w = std::min(std::max(mine.right - mine.left, kDefaultWidth), std::max(0, bw - 1));
    if (style & UDS_ALIGNRIGHT) {
      MoveWindow(m_buddy, o.x, o.y, bw - w, bh, TRUE);
      MoveWindow(m_hwnd, o.x + bw - w, o.y, w, bh, TRUE);
    } else {
      MoveWindow(m_buddy, o.x + w, o.y, bw - w, bh, TRUE);
      MoveWindow(m_hwnd, o.x, o.y, w, bh, TRUE);
    }
  }

  std::string Format(int pos) const
  {
    char text[40];
    if (m_base == 16) {
      // Hexadecimal is shown unsigned with at least four digits: 255 becomes 0x00FF.
      std::snprintf(text, sizeof(text), "0x%04X", unsigned(pos));
      return text;
    }
    std::snprintf(text, sizeof(text), "%d", pos);
    std::string s = text;
    if (!(Style() & UDS_NOTHOUSANDS)) {
      const std::size_t digitsStart = (s[0] == '-') ? 1 : 0;
      // Inserts from the right so that the places still to come don't shift: 1234567 becomes
      // 1234,567 and then 1,234,567. The strict comparison keeps a comma from following the sign,
      // so -123 stays as it is.
      for (int i = int(s.size()) - 3; i > int(digitsStart); i -= 3)
        s.insert(std::size_t(i), 1, ',');
    }
    return s;
  }

  void ShowInBuddy()
  {
    if (m_buddy && (Style() & UDS_SETBUDDYINT))
      SetWindowTextA(m_buddy, Format(m_pos).c_str());
  }

  // The buddy's number, when it shows one; false when its text is no number.
  bool ReadBuddy(int* pos) const
  {
    if (!m_buddy || !(Style() & UDS_SETBUDDYINT))
      return false;
    char text[64] = {};
    GetWindowTextA(m_buddy, text, int(sizeof(text)));
    std::string digits;
    // Drops the separators that Format() inserts, so that 1,234 reads back as 1234.
    for (const char* p = text; *p; ++p)
      if (*p != ',' && *p != ' ')
        digits.push_back(*p);
    if (digits.empty())
      return false;
    char* end = nullptr;
    const long v = std::strtol(digits.c_str(), &end, m_base == 16 ? 16 : 10);
    // The whole text must be a number; 12a is refused and not read as 12.
    if (!end || *end)
      return false;
    *pos = Clamp(int(std::clamp<long>(v, INT32_MIN, INT32_MAX)));
    return true;
  }

  // Takes up a number typed into the buddy. Text that can't be read leaves the last known position
  // in force.
  void SyncFromBuddy()
  {
    int pos = 0;
    if (ReadBuddy(&pos))
      m_pos = pos;
  }

  // A step of the up (+1) or down (-1) button.
  void Step(int button)
  {
    SyncFromBuddy();
    // The up button moves towards the upper end of the range, whichever way round it is.
    const int delta = m_upper >= m_lower ? button : -button;
    // With the default range of 100 down to 0 the up button has a delta of -1 and leads from 50 to
    // 49.
    NMUPDOWN nm;
    nm.hdr.hwndFrom = m_hwnd;
    nm.hdr.idFrom = UINT_PTR(Id());
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = m_pos;
    nm.iDelta = delta;
    HWND parent = GetParent(m_hwnd);
    if (parent && SendMessageA(parent, WM_NOTIFY, WPARAM(Id()), reinterpret_cast<LPARAM>(&nm)))
      return; // refused
    // Read after the parent has answered, since its handler may have changed the range.
    const int lo = std::min(m_lower, m_upper), hi = std::max(m_lower, m_upper);
    // Uses the delta from the structure because the parent may have altered it; 64 bits keep a
    // large one from overflowing.
    long long next = (long long)m_pos + nm.iDelta;
    // Wrapping lands on the opposite end and doesn't carry the excess over: in 0 to 10, a step of
    // 5 from 8 gives 13 and so 0, not 3.
    if (next > hi)
      next = (Style() & UDS_WRAP) ? lo : hi;
    else if (next < lo)
      next = (Style() & UDS_WRAP) ? hi : lo;
    // At the end of the range without UDS_WRAP the parent gets the question but no scroll message.
    if (int(next) == m_pos)
      return;
    m_pos = int(next);
    ShowInBuddy();
    // The message holds the low 16 bits of the position; UDM_GETPOS32 returns all of it.
    if (parent)
      SendMessageA(parent, Horizontal() ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, WORD(m_pos)),
        reinterpret_cast<LPARAM>(m_hwnd));
  }

  void EndScroll()
  {
    if (HWND parent = GetParent(m_hwnd))
      SendMessageA(parent, Horizontal() ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(m_hwnd));
  }

  // +1 over the up (or right) button, -1 over the other.
  int ButtonAt(POINT p) const
  {
    RECT c;
    GetClientRect(m_hwnd, &c);
    if (Horizontal())
      return p.x >= c.right / 2 ? 1 : -1;
    return p.y < c.bottom / 2 ? 1 : -1;
  }

  LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    LRESULT r = 0;
    if (Common(message, wParam, lParam, r))
      return r;
    switch (message) {
    case WM_CREATE: {
      r = Default(message, wParam, lParam);
      // The buddy is the window just before this one in the Z order, usually the sibling created
      // before it.
      if (Style() & UDS_AUTOBUDDY)
        SetBuddy(GetWindow(m_hwnd, GW_HWNDPREV));
      return r;
    }
    case WM_DESTROY:
      KillTimer(m_hwnd, kRepeatTimer);
      Unhook();
      return Default(message, wParam, lParam);
    case WM_PAINT:
      Paint();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!Enabled())
        return 0;
      // Recorded before the capture is taken and the parent is called, so that losing the capture
      // during either finds a press to end.
      m_held = ButtonAt(POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
      m_over = true;
      SetCapture(m_hwnd);
      // The focus goes to the buddy, where the user can type, and not to the control.
      if (m_buddy && IsWindowVisible(m_buddy) && IsWindowEnabled(m_buddy))
        SetFocus(m_buddy);
      InvalidateRect(m_hwnd, nullptr, TRUE);
      Step(m_held);
      SetTimer(m_hwnd, kRepeatTimer, kFirstRepeatMs, nullptr);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m_held) {
        RECT c;
        GetClientRect(m_hwnd, &c);
        const POINT p { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
        // Sliding onto the other button doesn't press that one; it counts as having left.
        const bool over = PtInRect(&c, p) && ButtonAt(p) == m_held;
        if (over != m_over) {
          m_over = over;
          InvalidateRect(m_hwnd, nullptr, TRUE);
        }
      }
      return 0;
    case WM_TIMER:
      if (wParam == kRepeatTimer) {
        // The timer keeps running while the pointer is away, so stepping resumes when it returns.
        if (m_held && m_over)
          Step(m_held);
        // Setting a timer with the same id replaces it, which turns the first long wait into the
        // short one.
        SetTimer(m_hwnd, kRepeatTimer, kRepeatMs, nullptr);
        return 0;
      }
      return Default(message, wParam, lParam);
    case WM_LBUTTONUP:
      if (m_held) {
        if (GetCapture() == m_hwnd)
          ReleaseCapture(); // WM_CAPTURECHANGED ends the press
        else
          EndPress();
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (m_held)
        EndPress();
      return 0;
    case WM_KEYDOWN:
      // Serves the control's own keys and those BuddyProc forwards from the buddy.
      if ((Style() & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
        Step(wParam == VK_UP ? 1 : -1);
        return 0;
      }
      return Default(message, wParam, lParam);
    case WM_KEYUP:
      if ((Style() & UDS_ARROWKEYS) && (wParam == VK_UP || wParam == VK_DOWN)) {
        EndScroll();
        return 0;
      }
      return Default(message, wParam, lParam);
    case UDM_SETRANGE:
      // The upper end is in the low word, the reverse of the track bar's order: MAKELONG(100, 0)
      // means 0 to 100. UDM_SETRANGE32 takes the lower end first.
      m_upper = short(LOWORD(DWORD(lParam)));
      m_lower = short(HIWORD(DWORD(lParam)));
      m_pos = Clamp(m_pos);
      return 0;
    case UDM_GETRANGE:
      return MAKELONG(WORD(m_upper), WORD(m_lower));
    case UDM_SETRANGE32:
      m_lower = int(wParam);
      m_upper = int(lParam);
      m_pos = Clamp(m_pos);
      return 0;
    case UDM_GETRANGE32:
      if (int* lo = reinterpret_cast<int*>(wParam))
        *lo = m_lower;
      if (int* hi = reinterpret_cast<int*>(lParam))
        *hi = m_upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      // Read first so that the returned old position is the one the user sees, including a number
      // just typed.
      SyncFromBuddy();
      const int old = m_pos;
      m_pos = Clamp(message == UDM_SETPOS ? int(short(LOWORD(DWORD(lParam)))) : int(lParam));
      ShowInBuddy();
      return old;
    }
    case UDM_GETPOS: {
      // The low word is the position; the high word is set when the buddy shows no number.
      int pos = m_pos;
      const bool failed = m_buddy && (Style() & UDS_SETBUDDYINT) && !ReadBuddy(&pos);
      // On failure the last good position is kept and returned along with the error mark.
      if (!failed)
        m_pos = pos;
      return MAKELONG(WORD(m_pos), failed ? 1 : 0);
    }
    case UDM_GETPOS32: {
      int pos = m_pos;
      const bool failed = m_buddy && (Style() & UDS_SETBUDDYINT) && !ReadBuddy(&pos);
      if (!failed)
        m_pos = pos;
      if (BOOL* error = reinterpret_cast<BOOL*>(lParam))
        *error = failed ? TRUE : FALSE;
      return m_pos;
    }
    case UDM_SETBUDDY:
      return reinterpret_cast<LRESULT>(SetBuddy(reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(m_buddy);
    case UDM_SETBASE: {
      // Other bases are refused with 0, which can't be mistaken for an old base.
      if (wParam != 10 && wParam != 16)
        return 0;
      const int old = m_base;
      m_base = int(wParam);
      ShowInBuddy();
      return old;
    }
    case UDM_GETBASE:
      return m_base;
    default:
      return Default(message, wParam, lParam);
    }
  }

  // Ends a press, whether by release or by loss of the capture. m_held is cleared before the
  // parent is told, so nothing its handler sets off can end the same press twice.
  void EndPress()
  {
    KillTimer(m_hwnd, kRepeatTimer);
    m_held = 0;
    m_over = false;
    InvalidateRect(m_hwnd, nullptr, TRUE);
    EndScroll();
  }

  void Paint()
  {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT c;
    GetClientRect(m_hwnd, &c);
    RECT up = c, down = c;
    if (Horizontal()) {
      // The halves must meet where ButtonAt() divides them: in a width of 17, pixels 0 to 7 are
      // the down button and 8 to 16 the up button.
      down.right = c.right / 2;
      up.left = down.right;
    } else {
      up.bottom = c.bottom / 2;
      down.top = up.bottom;
    }
    const COLORREF arrow = GetSysColor(Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (int button : { 1, -1 }) {
      const RECT& b = button == 1 ? up : down;
      const bool pressed = m_held == button && m_over;
      ui_fill(dc, b, pressed ? COLOR_BTNSHADOW : COLOR_BTNFACE);
      ui_frame(dc, b, COLOR_BTNSHADOW);
      RECT a = b;
      if (pressed)
        OffsetRect(&a, 1, 1);
      ui_arrow(dc, a, Horizontal() ? (button == 1 ? 3 : 2) : (button == 1 ? 0 : 1), arrow);
    }
    EndPaint(m_hwnd, &ps);
  }
};

LRESULT BuddyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto it = BuddyHooks().find(hwnd);
  if (it == BuddyHooks().end())
    return DefWindowProcA(hwnd, message, wParam, lParam);
  // A copy, because the entry can be erased while a call below is running, and WM_NCDESTROY erases
  // it before the last call needs the procedure.
  const BuddyHook hook = it->second;
  // The buddy never sees these keys while its control exists; afterwards they pass through like
  // any other message.
  if ((message == WM_KEYDOWN || message == WM_KEYUP) && (wParam == VK_UP || wParam == VK_DOWN) && IsWindow(hook.updown))
    return SendMessageA(hook.updown, message, wParam, lParam);
  // Adds to the buddy's own answer, so that a dialog leaves the arrow keys to it.
  if (message == WM_GETDLGCODE)
    return CallWindowProcA(hook.proc, hwnd, message, wParam, lParam) | DLGC_WANTARROWS;
  // Handles are reused by the system, so an entry must not outlive its window.
  if (message == WM_NCDESTROY)
    BuddyHooks().erase(hwnd);
  // CallWindowProcA is needed here because the value read from a window may be a handle for a
  // procedure of the other character set and not a callable address.
  return CallWindowProcA(hook.proc, hwnd, message, wParam, lParam);
}

} // namespace

LRESULT ui_updown_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return ui_ctl_proc<UiUpDown>(hwnd, message, wParam, lParam);
}
