// The "ComboBox" class: a drop-down list (CBS_DROPDOWNLIST) or an edit with a drop-down list
// (CBS_DROPDOWN, and CBS_SIMPLE shown the same way). The list is a pop-up "ComboLBox" window
// that holds the mouse while it is open; the edit and the list send their notifications and
// colour requests to the combo box, which passes the colour requests on to its parent.

#include <algorithm>
#include <string>

#include "platform/ui/controls/UiControls.h"
#include "platform/ui/core/UiScale.h"

namespace {

int ButtonWidth() { return ui_scale(17); }
constexpr int kFieldPadding = 8; // closed height = text height + this
constexpr int kListBorders = 2;  // the open list's border, above and below its rows

class UiComboBox : public UiCtl {
public:
  HWND m_list { nullptr };
  HWND m_edit { nullptr };
  int m_dropHeight { 100 }; // the whole height asked for at creation: closed part and list
  bool m_dropped { false };
  // Set while the combo box writes its edit's text itself: only the user's edits are
  // CBN_EDITCHANGE and CBN_EDITUPDATE.
  bool m_writingEdit { false };
  int m_savedSel { -1 };
  bool m_pressedButton { false };

  DWORD Kind() const { return Style() & 0x3; }
  bool HasEdit() const { return Kind() != CBS_DROPDOWNLIST; }

  int ClosedHeight() const
  {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font());
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight + kFieldPadding;
  }

  RECT ButtonRect() const
  {
    RECT c;
    GetClientRect(m_hwnd, &c);
    return { std::max<LONG>(c.left, c.right - ButtonWidth()), c.top, c.right, c.bottom };
  }

  LRESULT List(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const { return SendMessageA(m_list, message, wParam, lParam); }

  int CurSel() const { return int(List(LB_GETCURSEL)); }

  std::string ItemText(int index) const
  {
    const int len = int(List(LB_GETTEXTLEN, WPARAM(index)));
    if (len < 0)
      return {};
    std::string s(std::size_t(len) + 1, '\0');
    List(LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(s.data()));
    s.resize(std::size_t(len));
    return s;
  }

  // The text of the edit; "" without one.
  std::string FieldText() const
  {
    if (!m_edit)
      return {};
    const int len = GetWindowTextLengthA(m_edit);
    std::string s(std::size_t(std::max(len, 0)) + 1, '\0');
    s.resize(std::size_t(std::max(GetWindowTextA(m_edit, s.data(), len + 1), 0)));
    return s;
  }

  // An editable drop-down's current row is the row its field's text equals (compared as the list
  // compares texts), none while the field holds a text of its own: the list opens on that row and
  // the arrows go on from it. The list follows the field when the program sets its text, the user
  // edits it, or a list opened over it closes without a choice.
  void FollowField()
  {
    if (m_edit)
      List(LB_SETCURSEL, WPARAM(List(LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(FieldText().c_str()))));
  }

  // Shows the selected item in the edit (or in the field of a drop-down list).
  void ShowSelection()
  {
    if (m_edit) {
      const int sel = CurSel();
      m_writingEdit = true;
      SetWindowTextA(m_edit, sel >= 0 ? ItemText(sel).c_str() : "");
      m_writingEdit = false;
      SendMessageA(m_edit, EM_SETSEL, 0, -1);
    }
    InvalidateRect(m_hwnd, nullptr, FALSE);
  }

  // Where the open list of the given height goes, on the screen: below the box where it fits in
  // the work area, else above it; where it fits on neither side, on the side with more room, as
  // many whole rows as fit there (its scroll bar reaches the others).
  static RECT ListPlace(const RECT& box, int height, int itemHeight)
  {
    MONITORINFO mi;
    if (GetMonitorInfoA(MonitorFromRect(&box, MONITOR_DEFAULTTONEAREST), &mi)) {
      const int below = mi.rcWork.bottom - box.bottom, above = box.top - mi.rcWork.top;
      if (height > below && height <= above)
        return { box.left, box.top - height, box.right, box.top };
      if (height > below) {
        const bool up = above > below;
        height = std::max(1, ((up ? above : below) - kListBorders) / itemHeight) * itemHeight + kListBorders;
        if (up)
          return { box.left, box.top - height, box.right, box.top };
      }
    }
    return { box.left, box.bottom, box.right, box.bottom + height };
  }

  void Drop()
  {
    if (m_dropped || !m_list)
      return;
    Notify(CBN_DROPDOWN);
    if (!IsWindow(m_hwnd))
      return;
    RECT w;
    GetWindowRect(m_hwnd, &w);
    const int itemHeight = std::max(1, int(List(LB_GETITEMHEIGHT)));
    const int count = std::max(1, int(List(LB_GETCOUNT)));
    // The height asked for at creation holds whole rows, as many as fit in it.
    const int room = std::max(1, (m_dropHeight - (w.bottom - w.top) - kListBorders) / itemHeight) * itemHeight;
    const RECT place = ListPlace(w, std::min(room, count * itemHeight) + kListBorders, itemHeight);
    SetWindowPos(m_list, HWND_TOPMOST, place.left, place.top, place.right - place.left, place.bottom - place.top, SWP_NOACTIVATE);
    m_savedSel = CurSel();
    List(LB_SETTOPINDEX, WPARAM(std::max(0, m_savedSel)));
    m_dropped = true;
    ShowWindow(m_list, SW_SHOWNA);
    SetCapture(m_list);
    InvalidateRect(m_hwnd, nullptr, FALSE);
  }

  // Closes the list: ok keeps what the list selected (a row; with none the field keeps its text),
  // otherwise the selection goes back.
  void CloseUp(bool ok)
  {
    if (!m_dropped)
      return;
    m_dropped = false;
    const int sel = CurSel();
    if (!ok && m_edit)
      FollowField(); // the field still shows what it showed as the list opened
    else if (!ok)
      List(LB_SETCURSEL, WPARAM(m_savedSel));
    Notify(ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (!IsWindow(m_hwnd))
      return;
    ShowWindow(m_list, SW_HIDE);
    if (GetCapture() == m_list)
      ReleaseCapture();
    InvalidateRect(m_hwnd, nullptr, FALSE);
    Notify(CBN_CLOSEUP);
    if (ok && sel >= 0 && sel != m_savedSel && IsWindow(m_hwnd)) {
      ShowSelection();
      Notify(CBN_SELCHANGE);
    }
  }

  // The focus leaves while the list is open: Tab (or Shift+Tab) takes the entry the arrows chose,
  // as Return does; a click elsewhere or a window that takes the focus keeps the entry of before.
  void CloseUpAsFocusLeaves() { CloseUp(GetKeyState(VK_TAB) < 0); }

  // Moves the selection by keyboard while the list is closed or open. Without a current row (the
  // field holds a text of its own, or nothing) a step goes to the nearest row on its side.
  void Step(int delta, bool absolute)
  {
    const int count = int(List(LB_GETCOUNT));
    if (count == 0)
      return;
    const int cur = CurSel();
    int next = cur + delta;
    if (absolute) {
      next = delta;
    } else if (cur < 0) {
      const int place = int(List(kComboListPlace, 0, reinterpret_cast<LPARAM>(FieldText().c_str())));
      next = delta > 0 ? place : place - 1;
    }
    next = std::clamp(next, 0, count - 1);
    if (next == cur)
      return;
    List(LB_SETCURSEL, WPARAM(next));
    if (!m_dropped) {
      ShowSelection();
      Notify(CBN_SELCHANGE);
    }
  }

  bool Key(int vk, bool alt)
  {
    if ((vk == VK_F4 && !alt) || (alt && (vk == VK_DOWN || vk == VK_UP))) {
      if (m_dropped)
        CloseUp(true);
      else
        Drop();
      return true;
    }
    if (alt)
      return false;
    switch (vk) {
    case VK_UP:
      Step(-1, false);
      return true;
    case VK_DOWN:
      Step(1, false);
      return true;
    case VK_HOME:
      if (HasEdit())
        return false;
      Step(0, true);
      return true;
    case VK_END:
      if (HasEdit())
        return false;
      Step(int(List(LB_GETCOUNT)) - 1, true);
      return true;
    case VK_RETURN:
      if (!m_dropped)
        return false;
      CloseUp(true);
      return true;
    case VK_ESCAPE:
      if (!m_dropped)
        return false;
      CloseUp(false);
      return true;
    default:
      return false;
    }
  }

  LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    LRESULT r = 0;
    if (message == WM_SETFONT) {
      Common(message, wParam, lParam, r);
      if (m_edit)
        SendMessageA(m_edit, WM_SETFONT, wParam, lParam);
      if (m_list)
        SendMessageA(m_list, WM_SETFONT, wParam, lParam);
      RECT w;
      GetWindowRect(m_hwnd, &w);
      SetWindowPos(m_hwnd, nullptr, 0, 0, w.right - w.left, ClosedHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    // The combo box passes its enabled state on to its edit, which the common handling would not.
    if (message != WM_ENABLE && Common(message, wParam, lParam, r))
      return r;
    switch (message) {
    case WM_NCCREATE: {
      const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (cs)
        m_dropHeight = std::max(cs->cy, 0);
      // The scroll-bar bits of a combo box are meant for its drop-down list, which has its
      // own bar; the closed field has none.
      SetWindowLongPtrA(m_hwnd, GWL_STYLE, LONG_PTR(Style() & ~DWORD(WS_VSCROLL | WS_HSCROLL)));
      return Default(message, wParam, lParam);
    }
    case WM_CREATE: {
      const DWORD style = Style();
      DWORD listStyle = WS_POPUP | WS_BORDER | WS_VSCROLL;
      if (style & CBS_SORT)
        listStyle |= LBS_SORT;
      if (style & CBS_OWNERDRAWFIXED)
        listStyle |= LBS_OWNERDRAWFIXED;
      if (style & CBS_HASSTRINGS)
        listStyle |= LBS_HASSTRINGS;
      m_list = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "ComboLBox", "", listStyle, 0, 0, 10, 10, m_hwnd,
        nullptr, nullptr, nullptr);
      if (!m_list)
        return -1;
      ui_listbox_set_notify(m_list, m_hwnd);
      SetWindowLongPtrA(m_list, GWLP_ID, kComboListId);
      if (HasEdit()) {
        DWORD editStyle = WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? DWORD(ES_AUTOHSCROLL) : 0u);
        if (style & CBS_UPPERCASE)
          editStyle |= ES_UPPERCASE;
        if (style & CBS_LOWERCASE)
          editStyle |= ES_LOWERCASE;
        m_edit = CreateWindowExA(0, WC_EDITA, "", editStyle, 0, 0, 10, 10, m_hwnd,
          reinterpret_cast<HMENU>(std::uintptr_t(kComboEditId)), nullptr, nullptr);
        if (!m_edit)
          return -1;
        ui_edit_set_notify(m_edit, m_hwnd);
      }
      RECT w;
      GetWindowRect(m_hwnd, &w);
      SetWindowPos(m_hwnd, nullptr, 0, 0, w.right - w.left, ClosedHeight(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      // A height other than the closed one sets the height of the open list instead.
      WINDOWPOS* pos = reinterpret_cast<WINDOWPOS*>(lParam);
      if (pos && !(pos->flags & SWP_NOSIZE)) {
        const int closed = ClosedHeight();
        if (pos->cy != closed) {
          m_dropHeight = pos->cy;
          pos->cy = closed;
        }
      }
      return 0;
    }
    case WM_SIZE:
      if (m_edit) {
        RECT c;
        GetClientRect(m_hwnd, &c);
        MoveWindow(m_edit, c.left + 1, c.top + 1, std::max<int>(0, c.right - ButtonWidth() - 2), std::max<int>(0, c.bottom - 2), TRUE);
      }
      return 0;
    case WM_DESTROY:
      if (m_list)
        DestroyWindow(m_list);
      m_list = nullptr;
      return 0;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_GETDLGCODE:
      // An open list takes Enter and Escape; Tab moves on (the list closes as the focus goes).
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (m_dropped && !ui_dlgcode_is_tab(lParam) ? UINT(DLGC_WANTALLKEYS) : 0u);
    case WM_SETFOCUS:
      if (m_edit) {
        SetFocus(m_edit); // the edit reports the focus (EN_SETFOCUS)
        SendMessageA(m_edit, EM_SETSEL, 0, -1);
      } else {
        InvalidateRect(m_hwnd, nullptr, FALSE);
        Notify(CBN_SETFOCUS);
      }
      return 0;
    case WM_KILLFOCUS:
      if (!m_edit || reinterpret_cast<HWND>(wParam) != m_edit) {
        CloseUpAsFocusLeaves();
        InvalidateRect(m_hwnd, nullptr, FALSE);
        if (!m_edit)
          Notify(CBN_KILLFOCUS);
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const POINT p { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
      if (GetFocus() != m_hwnd && GetFocus() != m_edit)
        SetFocus(m_hwnd);
      const RECT button = ButtonRect();
      if (!m_edit || PtInRect(&button, p)) {
        if (m_dropped)
          CloseUp(false);
        else
          Drop();
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (Key(int(wParam), message == WM_SYSKEYDOWN))
        return 0;
      return Default(message, wParam, lParam);
    case WM_CHAR:
      if (!m_edit) {
        // Prefix search in the list, as the list itself does.
        const int before = CurSel();
        List(WM_CHAR, wParam, lParam);
        if (CurSel() != before && !m_dropped) {
          ShowSelection();
          Notify(CBN_SELCHANGE);
        }
      }
      return 0;
    case WM_COMMAND: {
      // The edit's notifications become the combo box's own.
      const HWND from = reinterpret_cast<HWND>(lParam);
      if (from && from == m_edit) {
        switch (HIWORD(DWORD(wParam))) {
        case EN_CHANGE:
          if (!m_writingEdit) {
            FollowField();
            Notify(CBN_EDITCHANGE);
          }
          break;
        case EN_UPDATE:
          if (!m_writingEdit)
            Notify(CBN_EDITUPDATE);
          break;
        case EN_SETFOCUS:
          Notify(CBN_SETFOCUS);
          break;
        case EN_KILLFOCUS:
          if (GetFocus() != m_hwnd) {
            CloseUpAsFocusLeaves();
            Notify(CBN_KILLFOCUS);
          }
          break;
        default:
          break;
        }
      }
      return 0;
    }
    case kComboListDone:
      CloseUp(wParam != 0);
      return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      if (HWND parent = GetParent(m_hwnd))
        if (LRESULT brush = SendMessageA(parent, message, wParam, lParam))
          return brush;
      return Default(message, wParam, lParam);
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      if (m_edit) {
        m_writingEdit = true;
        const BOOL done = SetWindowTextA(m_edit, text);
        m_writingEdit = false;
        FollowField();
        return done;
      }
      const int found = int(List(LB_FINDSTRINGEXACT, WPARAM(-1), lParam));
      if (found < 0)
        return CB_ERR;
      List(LB_SETCURSEL, WPARAM(found));
      InvalidateRect(m_hwnd, nullptr, FALSE);
      return TRUE;
    }
    case WM_GETTEXT: {
      if (m_edit)
        return SendMessageA(m_edit, WM_GETTEXT, wParam, lParam);
      char* buffer = reinterpret_cast<char*>(lParam);
      if (!buffer || wParam == 0)
        return 0;
      const int sel = CurSel();
      const std::string s = sel >= 0 ? ItemText(sel) : std::string();
      const std::size_t n = std::min<std::size_t>(s.size(), std::size_t(wParam) - 1);
      s.copy(buffer, n);
      buffer[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: {
      if (m_edit)
        return SendMessageA(m_edit, WM_GETTEXTLENGTH, 0, 0);
      const int sel = CurSel();
      return sel >= 0 ? List(LB_GETTEXTLEN, WPARAM(sel)) : 0;
    }
    case WM_ENABLE:
      if (m_edit)
        EnableWindow(m_edit, BOOL(wParam));
      InvalidateRect(m_hwnd, nullptr, FALSE);
      return 0;
    case CB_ADDSTRING:
      return List(LB_ADDSTRING, 0, lParam);
    case CB_INSERTSTRING:
      return List(LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING:
      return List(LB_DELETESTRING, wParam, 0);
    case CB_RESETCONTENT:
      List(LB_RESETCONTENT);
      if (m_edit)
        SetWindowTextA(m_edit, "");
      InvalidateRect(m_hwnd, nullptr, FALSE);
      return CB_OKAY;
    case CB_GETCOUNT:
      return List(LB_GETCOUNT);
    case CB_GETCURSEL:
      return List(LB_GETCURSEL);
    case CB_SETCURSEL: {
      const LRESULT result = List(LB_SETCURSEL, wParam);
      ShowSelection();
      return result;
    }
    case CB_GETLBTEXT:
      return List(LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN:
      return List(LB_GETTEXTLEN, wParam);
    case CB_FINDSTRING:
      return List(LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT:
      return List(LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_SELECTSTRING: {
      const LRESULT found = List(LB_FINDSTRING, wParam, lParam);
      if (found < 0)
        return CB_ERR;
      List(LB_SETCURSEL, WPARAM(found));
      ShowSelection();
      return found;
    }
    case CB_GETITEMDATA:
      return List(LB_GETITEMDATA, wParam);
    case CB_SETITEMDATA:
      return List(LB_SETITEMDATA, wParam, lParam);
    case CB_SHOWDROPDOWN:
      if (wParam)
        Drop();
      else
        CloseUp(false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return m_dropped;
    case CB_GETDROPPEDCONTROLRECT:
      if (RECT* out = reinterpret_cast<RECT*>(lParam)) {
        GetWindowRect(m_hwnd, out);
        out->bottom = out->top + std::max<LONG>(m_dropHeight, out->bottom - out->top);
      }
      return CB_OKAY;
    case CB_GETITEMHEIGHT:
      return List(LB_GETITEMHEIGHT);
    case CB_SETITEMHEIGHT:
      return List(LB_SETITEMHEIGHT, 0, lParam);
    case CB_LIMITTEXT:
      if (m_edit)
        SendMessageA(m_edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    case CB_GETEDITSEL:
      return m_edit ? SendMessageA(m_edit, EM_GETSEL, wParam, lParam) : CB_ERR;
    case CB_SETEDITSEL:
      if (!m_edit)
        return CB_ERR;
      SendMessageA(m_edit, EM_SETSEL, WPARAM(std::int16_t(LOWORD(DWORD(lParam)))), LPARAM(std::int16_t(HIWORD(DWORD(lParam)))));
      return TRUE;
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
    HBRUSH bg = CtlColor(dc, WM_CTLCOLOREDIT);
    if (bg)
      FillRect(dc, &c, bg);
    const RECT button = ButtonRect();
    ui_fill(dc, button, COLOR_BTNFACE);
    RECT line { button.left, c.top, button.left + 1, c.bottom };
    ui_fill(dc, line, COLOR_BTNSHADOW);
    ui_arrow(dc, button, 1, GetSysColor(Enabled() ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    if (!m_edit) {
      RECT field { c.left + 2, c.top + 2, button.left - 2, c.bottom - 2 };
      const int sel = CurSel();
      const bool highlight = Focused() && !m_dropped;
      if (highlight)
        ui_fill(dc, field, COLOR_HIGHLIGHT);
      SetTextColor(dc, highlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetTextColor(dc));
      if (sel >= 0) {
        RECT t = field;
        t.left += 2;
        ui_text(dc, Font(), ItemText(sel), t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, Enabled());
      }
      if (highlight)
        DrawFocusRect(dc, &field);
    }
    ui_frame(dc, c, COLOR_BTNSHADOW);
    EndPaint(m_hwnd, &ps);
  }
};

} // namespace

LRESULT ui_combobox_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return ui_ctl_proc<UiComboBox>(hwnd, message, wParam, lParam);
}
