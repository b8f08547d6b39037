// The default window procedure.

#include <algorithm>
#include <cstring>

#include "platform/ui/core/UiBackend.h"
#include "platform/ui/core/UiCtl.h"
#include "platform/ui/core/UiInternal.h"

// Answers the messages a window leaves unhandled: it keeps text and icons in the window's record,
// maps screen points to frame parts, derives WM_MOVE and WM_SIZE from position changes, and turns
// Alt keys into system commands that it then carries out. The record is read and written only
// inside UiGuard scopes, while messages to windows are sent outside them. Keyboard commands go to
// the root window and come back here as WM_SYSCOMMAND if its procedure passes them on.
int ui_default_hit_test(HWND hwnd, POINT screen)
{
  RECT r;
  if (!GetWindowRect(hwnd, &r) || !PtInRect(&r, screen))
    return HTNOWHERE;
  DWORD style, exStyle;
  bool child;
  {
    // The fields are copied out so that the geometry calls below run without the lock.
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    style = w->style;
    exStyle = w->exStyle;
    child = w->parent != nullptr;
  }
  POINT c = screen;
  ScreenToClient(hwnd, &c);
  RECT client;
  GetClientRect(hwnd, &client);
  if (PtInRect(&client, c))
    return HTCLIENT;
  // WS_CAPTION is made of two bits, so both must be present; a window with WS_BORDER alone has no
  // caption.
  const bool captioned = !child && (style & WS_CAPTION) == WS_CAPTION;
  if (!captioned && (style & WS_THICKFRAME) && !(style & (WS_MINIMIZE | WS_MAXIMIZE))) {
    // The sizing band is 4 pixels deep and a corner reaches 16 pixels along each edge. With the
    // window's corner at (100, 100), the point (110, 102) gives HTTOPLEFT and (130, 102) gives
    // HTTOP. Points in the client area have already returned above.
    constexpr int kFrame = 4;
    constexpr int kCorner = 16;
    const bool left = screen.x < r.left + kFrame, right = screen.x >= r.right - kFrame;
    const bool top = screen.y < r.top + kFrame, bottom = screen.y >= r.bottom - kFrame;
    const bool nearLeft = screen.x < r.left + kCorner, nearRight = screen.x >= r.right - kCorner;
    const bool nearTop = screen.y < r.top + kCorner, nearBottom = screen.y >= r.bottom - kCorner;
    // Corners are tested before edges, because a corner point also satisfies an edge test.
    if ((top && nearLeft) || (left && nearTop))
      return HTTOPLEFT;
    if ((top && nearRight) || (right && nearTop))
      return HTTOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom))
      return HTBOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom))
      return HTBOTTOMRIGHT;
    if (left)
      return HTLEFT;
    if (right)
      return HTRIGHT;
    if (top)
      return HTTOP;
    if (bottom)
      return HTBOTTOM;
  }
  (void)exStyle;
  // Zero means that no non-client part claimed the point, and a plain border is reported instead.
  if (const int part = ui_nonclient_hit_test(hwnd, screen))
    return part;
  return HTBORDER;
}

LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (!IsWindow(hwnd))
    return 0;
  switch (message) {
  case WM_NCCREATE: {
    const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    // The creation text goes straight into the record, without a WM_SETTEXT.
    if (cs && cs->lpszName) {
      UiGuard lock(ui_lock());
      ui_window(hwnd)->text = cs->lpszName;
    }
    return TRUE;
  }
  case WM_CLOSE:
    DestroyWindow(hwnd);
    return 0;
  case WM_PAINT: {
    // The empty begin and end pair validates the update region; without it WM_PAINT would keep
    // coming back.
    PAINTSTRUCT ps;
    BeginPaint(hwnd, &ps);
    EndPaint(hwnd, &ps);
    return 0;
  }
  case WM_ERASEBKGND:
    return ui_default_erase(hwnd, reinterpret_cast<HDC>(wParam));
  case WM_NCPAINT:
    ui_default_ncpaint(hwnd);
    ui_nonclient_paint(hwnd);
    return 0;
  case WM_NCHITTEST:
    // The macros keep the sign, which matters for monitors left of or above the primary one.
    return ui_default_hit_test(hwnd, POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
  case WM_NCACTIVATE:
    return TRUE;
  case WM_NCLBUTTONDOWN: {
    const int hit = int(wParam);
    // Non-client parts get the click first; only a click they refuse can start a move or resize
    // drag.
    if (ui_nonclient_button_down(hwnd, hit, POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) }))
      return 0;
    if (hit == HTCAPTION || (hit >= HTLEFT && hit <= HTBOTTOMRIGHT))
      ui_begin_nc_drag(hwnd, hit, POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
    return 0;
  }
  case WM_SETTEXT: {
    const char* text = reinterpret_cast<const char*>(lParam);
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    w->text = text ? text : "";
    // The title is passed on while the lock is held, so the string cannot change during the call.
    if (w->native)
      ui_backend().SetNativeTitle(w->native, w->text.c_str());
    return TRUE;
  }
  case WM_GETTEXT: {
    char* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer || wParam == 0)
      return 0;
    UiGuard lock(ui_lock());
    const std::string& text = ui_window(hwnd)->text;
    // wParam counts the terminator: with a size of 5, "Dialog" is copied as "Dial" and 4 is
    // returned.
    const std::size_t n = std::min<std::size_t>(text.size(), std::size_t(wParam) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return LRESULT(n);
  }
  case WM_GETTEXTLENGTH: {
    UiGuard lock(ui_lock());
    return LRESULT(ui_window(hwnd)->text.size());
  }
  case WM_WINDOWPOSCHANGED: {
    const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    if (!pos)
      return 0;
    // WM_MOVE and WM_SIZE come from here, so a window that handles WM_WINDOWPOSCHANGED without
    // passing it on does not get them by this path.
    if (!(pos->flags & SWP_NOMOVE)) {
      RECT r;
      GetWindowRect(hwnd, &r);
      POINT origin { 0, 0 };
      ClientToScreen(hwnd, &origin);
      if (HWND parent = GetAncestor(hwnd, GA_PARENT))
        ScreenToClient(parent, &origin);
      // The casts keep negative positions intact: -5 travels as 0xFFFB and GET_X_LPARAM reads it
      // back as -5.
      SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(WORD(std::int16_t(origin.x)), WORD(std::int16_t(origin.y))));
    }
    if (!(pos->flags & SWP_NOSIZE)) {
      RECT c;
      GetClientRect(hwnd, &c);
      const WPARAM kind = IsIconic(hwnd) ? SIZE_MINIMIZED : IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
      SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(WORD(c.right), WORD(c.bottom)));
    }
    return 0;
  }
  case WM_ACTIVATE:
    // The high word is set for a minimized window, which should not take the focus.
    if (LOWORD(DWORD(wParam)) != WA_INACTIVE && !HIWORD(DWORD(wParam)))
      SetFocus(hwnd);
    return 0;
  case WM_MOUSEWHEEL:
  case WM_CONTEXTMENU:
    // Each parent that also leaves the message to this procedure passes it further up, until one
    // handles it or no parent remains.
    if (HWND parent = GetAncestor(hwnd, GA_PARENT))
      return SendMessageA(parent, message, wParam, lParam);
    return 0;
  case WM_SETCURSOR: {
    // Sign-extended because some hit codes, such as HTERROR, are negative.
    const int hit = int(std::int16_t(LOWORD(DWORD(lParam))));
    const char* shape = nullptr;
    switch (hit) {
    case HTLEFT:
    case HTRIGHT:
      shape = IDC_SIZEWE;
      break;
    case HTTOP:
    case HTBOTTOM:
      shape = IDC_SIZENS;
      break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
      shape = IDC_SIZENWSE;
      break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
      shape = IDC_SIZENESW;
      break;
    case HTCLIENT: {
      HCURSOR c = reinterpret_cast<HCURSOR>(GetClassLongPtrA(hwnd, GCLP_HCURSOR));
      // A class without a cursor returns FALSE and leaves the current cursor as it is.
      if (c) {
        SetCursor(c);
        return TRUE;
      }
      return FALSE;
    }
    default:
      shape = IDC_ARROW;
      break;
    }
    SetCursor(LoadCursorA(nullptr, shape));
    return TRUE;
  }
  case WM_SYSKEYDOWN:
    // Sent to the root, so Alt+F4 closes the top-level window even when a child has the focus.
    if (wParam == WPARAM(VK_F4) && GetKeyState(VK_MENU) < 0)
      SendMessageA(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  case WM_SYSKEYUP:
    // A tap of Alt, or F10 without Shift and Ctrl, selects the menu bar.
    if ((wParam == WPARAM(VK_MENU) && ui_input_alt_tapped()) ||
        (wParam == WPARAM(VK_F10) && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0))
      SendMessageA(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, 0);
    return 0;
  // Bit 29 of lParam is set while Alt is held; control characters below the space are ignored.
  case WM_SYSCHAR:
    // Alt and a letter: the menu-bar title with that mnemonic; Alt+Space: the system menu.
    if ((lParam & (LPARAM(1) << 29)) && wParam >= WPARAM(' '))
      SendMessageA(GetAncestor(hwnd, GA_ROOT), WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wParam & 0xFF));
    return 0;
  case WM_SYSCOMMAND:
    // The low four bits of a system command are reserved for the system, so 0xF063 is treated as
    // 0xF060, SC_CLOSE.
    if (!ui_system_command_allowed(hwnd, wParam & 0xFFF0))
      return 0; // greyed in the window's system menu
    switch (wParam & 0xFFF0) {
    case SC_CLOSE:
      // WM_CLOSE rather than a direct destroy, so that the window's procedure can refuse or ask
      // first.
      SendMessageA(hwnd, WM_CLOSE, 0, 0);
      break;
    case SC_MINIMIZE:
      ShowWindow(hwnd, SW_MINIMIZE);
      break;
    case SC_MAXIMIZE:
      ShowWindow(hwnd, SW_SHOWMAXIMIZED);
      break;
    case SC_RESTORE:
      ShowWindow(hwnd, SW_RESTORE);
      break;
    case SC_KEYMENU:
      // A lParam of zero comes from a tap of Alt or F10, where having no menu is no reason to
      // beep.
      if (!ui_menu_key_menu(hwnd, int(lParam)) && lParam)
        MessageBeep(0); // no title has that mnemonic
      break;
    default:
      break;
    }
    return 0;
  case WM_SETICON: {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    // Any value other than ICON_BIG selects slot 0. The previous icon is returned and not
    // destroyed here.
    const std::size_t i = wParam == ICON_BIG ? 1 : 0;
    HICON old = w->icons[i];
    w->icons[i] = reinterpret_cast<HICON>(lParam);
    return reinterpret_cast<LRESULT>(old);
  }
  case WM_GETICON: {
    UiGuard lock(ui_lock());
    return reinterpret_cast<LRESULT>(ui_window(hwnd)->icons[wParam == ICON_BIG ? 1 : 0]);
  }
  case WM_CTLCOLORMSGBOX:
  case WM_CTLCOLOREDIT:
  case WM_CTLCOLORLISTBOX:
  case WM_CTLCOLORBTN:
  case WM_CTLCOLORDLG:
  case WM_CTLCOLORSCROLLBAR:
  case WM_CTLCOLORSTATIC: {
    HDC dc = reinterpret_cast<HDC>(wParam);
    // Edits and list boxes get the window colours, the other controls the button face; text
    // colour, background colour and brush must agree.
    const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
  }
  case WM_MOUSEACTIVATE:
    return 1;
  default:
    return 0;
  }
}
