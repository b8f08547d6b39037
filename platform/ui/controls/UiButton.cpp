// The "Button" class: push buttons (default and plain), check boxes (two and three states,
// manual and automatic), radio buttons, group boxes and owner-drawn buttons.

#include <algorithm>

#include "platform/ui/controls/UiControls.h"
#include "platform/ui/core/UiScale.h"

namespace {

int BoxSize() { return ui_scale(13); }   // the check box square and the radio circle
int BoxGap() { return ui_scale(4); }     // between the box and the caption
int GroupIndent() { return ui_scale(8); } // the group box caption from the left edge

// Each row tests pixel centres, so the circle is symmetrical and 2 * radius pixels across. With
// radius 6, the top row has y = -5.5 and half grows to 2, a run of 4 pixels; the row at dy = 0 has
// y = 0.5 and half reaches 6, the full 12 pixels.
void Disc(HDC dc, int cx, int cy, int radius, COLORREF color)
{
  // Rows of a filled circle of the given radius around (cx, cy) + (0.5, 0.5).
  for (int dy = -radius; dy < radius; ++dy) {
    const double y = dy + 0.5;
    int half = 0;
    while ((half + 0.5) * (half + 0.5) + y * y <= double(radius) * radius)
      ++half;
    if (half == 0)
      continue;
    RECT row { cx - half, cy + dy, cx + half, cy + dy + 1 };
    ui_fill_color(dc, row, color);
  }
}

// One window's button state and its message handling. Mouse, space bar and BM_CLICK all end in
// Click(), which updates the check state and notifies the parent; the setters only store a changed
// value and ask for a repaint, and the drawing itself happens in Paint().
class UiButton : public UiCtl {
public:
  UINT m_check { BST_UNCHECKED };
  // Drawn as pressed. The mouse, the space bar and BM_SETSTATE all set it, so it does not by
  // itself mean that a click is under way.
  bool m_pushed { false };
  bool m_tracking { false };  // the left button went down on us and we hold the capture
  // The space bar went down while this button had the focus; only then does its release count as a
  // click.
  bool m_spaceDown { false };
  // The caller's handle: the button hands the previous one back from BM_SETIMAGE and deletes
  // neither.
  HANDLE m_image { nullptr };
  UINT m_imageType { IMAGE_BITMAP };

  DWORD Kind() const { return Style() & BS_TYPEMASK; }
  bool IsPush() const { return Kind() == BS_PUSHBUTTON || Kind() == BS_DEFPUSHBUTTON || Kind() == BS_USERBUTTON || Kind() == BS_PUSHBOX; }
  bool IsCheck() const { return Kind() == BS_CHECKBOX || Kind() == BS_AUTOCHECKBOX || Kind() == BS_3STATE || Kind() == BS_AUTO3STATE; }
  bool IsRadio() const { return Kind() == BS_RADIOBUTTON || Kind() == BS_AUTORADIOBUTTON; }

  void SetPushed(bool pushed)
  {
    if (pushed == m_pushed)
      return;
    m_pushed = pushed;
    InvalidateRect(m_hwnd, nullptr, FALSE);
  }

  // Sends no notification, so BM_SETCHECK and the clearing of a radio group stay silent. Only the
  // three-state kinds can hold BST_INDETERMINATE; for the others it becomes BST_CHECKED.
  void SetCheck(UINT check)
  {
    if (Kind() != BS_3STATE && Kind() != BS_AUTO3STATE && check == BST_INDETERMINATE)
      check = BST_CHECKED;
    if (check == m_check)
      return;
    m_check = check;
    InvalidateRect(m_hwnd, nullptr, FALSE);
  }

  // A completed click: automatic kinds change their state first, then the parent hears of it.
  void Click()
  {
    switch (Kind()) {
    case BS_AUTOCHECKBOX:
      SetCheck(m_check == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED);
      break;
    case BS_AUTO3STATE:
      // The cycle is unchecked, checked, indeterminate, then unchecked again.
      SetCheck(m_check == BST_UNCHECKED ? BST_CHECKED : m_check == BST_CHECKED ? BST_INDETERMINATE : BST_UNCHECKED);
      break;
    case BS_AUTORADIOBUTTON:
      CheckInGroup();
      break;
    // The manual kinds keep their state here; a parent that wants it changed sends BM_SETCHECK
    // when it gets BN_CLICKED.
    default:
      break;
    }
    Notify(BN_CLICKED);
  }

  // Checks this radio button and clears the other automatic radio buttons of its group.
  void CheckInGroup()
  {
    HWND parent = GetParent(m_hwnd);
    if (parent) {
      HWND first = m_hwnd;
      // Walks back through the siblings to the one with WS_GROUP that starts the group, or to the
      // first sibling if none has it. For A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, first
      // ends at A.
      for (HWND h = m_hwnd; h && !(GetWindowLongPtrA(h, GWL_STYLE) & WS_GROUP);) {
        HWND prev = GetWindow(h, GW_HWNDPREV);
        if (!prev)
          break;
        first = prev;
        h = prev;
      }
      for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
        // The next WS_GROUP starts another group. The first window is exempt, as it normally
        // carries that style itself; in the example above the walk covers A, B and C and stops at
        // D.
        if (h != first && (GetWindowLongPtrA(h, GWL_STYLE) & WS_GROUP))
          break;
        // The class is tested before the type bits because the low style bits mean something else
        // in other classes. Siblings of other kinds are passed over without ending the group.
        if (h != m_hwnd && ui_is_class(h, WC_BUTTONA) && (GetWindowLongPtrA(h, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
          SendMessageA(h, BM_SETCHECK, BST_UNCHECKED, 0);
      }
    }
    SetCheck(BST_CHECKED);
  }

  bool Inside(LPARAM l) const
  {
    // The coordinates are read as signed values: while the mouse is captured it can be left of or
    // above the button, which gives negative positions.
    RECT c;
    GetClientRect(m_hwnd, &c);
    return PtInRect(&c, POINT { GET_X_LPARAM(l), GET_Y_LPARAM(l) });
  }

  LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    LRESULT r = 0;
    if (Common(message, wParam, lParam, r))
      return r;
    switch (message) {
    case WM_NCCREATE:
      return Default(message, wParam, lParam);
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SETTEXT:
      // The default handling stores the new text first, so that the repaint shows it; the
      // background is erased because the old caption may have been longer.
      r = Default(message, wParam, lParam);
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return r;
    case WM_NCHITTEST:
      // A group box is a frame around other controls: the mouse goes through it to them.
      if (Kind() == BS_GROUPBOX)
        return HTTRANSPARENT;
      return Default(message, wParam, lParam);
    case WM_GETDLGCODE:
      switch (Kind()) {
      case BS_DEFPUSHBUTTON:
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      case BS_PUSHBUTTON:
      case BS_USERBUTTON:
      case BS_PUSHBOX:
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
      case BS_GROUPBOX:
        return DLGC_STATIC;
      default:
        return DLGC_BUTTON;
      }
    // The second press of a quick pair arrives as this message in place of WM_LBUTTONDOWN. Falling
    // through makes it a press like the first, so two fast clicks on a check box toggle it twice.
    case WM_LBUTTONDBLCLK:
      if (IsRadio() || Kind() == BS_OWNERDRAW || (Style() & BS_NOTIFY))
        Notify(BN_DOUBLECLICKED);
      [[fallthrough]];
    case WM_LBUTTONDOWN:
      if (Kind() == BS_GROUPBOX)
        return 0;
      if (!Focused())
        SetFocus(m_hwnd);
      SetCapture(m_hwnd);
      m_tracking = true;
      SetPushed(true);
      return 0;
    case WM_MOUSEMOVE:
      // Dragging off the button releases it visually and dragging back presses it again; the
      // capture stays throughout.
      if (m_tracking)
        SetPushed(Inside(lParam));
      return 0;
    case WM_LBUTTONUP:
      if (m_tracking) {
        const bool inside = Inside(lParam);
        // m_tracking is cleared before ReleaseCapture, whose WM_CAPTURECHANGED then finds nothing
        // to cancel. Click() comes last because the parent's handler runs inside it and may, for
        // instance, open a dialog that needs the mouse.
        m_tracking = false;
        SetPushed(false);
        ReleaseCapture();
        if (inside)
          Click();
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture in the middle of a press: the press is dropped without a
      // click.
      if (m_tracking && reinterpret_cast<HWND>(lParam) != m_hwnd) {
        m_tracking = false;
        SetPushed(false);
      }
      return 0;
    case WM_KEYDOWN:
      // Key repeat sends this again and again while the bar is held; SetPushed ignores the
      // repeats, and the click waits for the release.
      if (wParam == VK_SPACE && Kind() != BS_GROUPBOX) {
        m_spaceDown = true;
        SetPushed(true);
        return 0;
      }
      return Default(message, wParam, lParam);
    case WM_KEYUP:
      if (wParam == VK_SPACE && m_spaceDown) {
        m_spaceDown = false;
        SetPushed(false);
        Click();
        return 0;
      }
      return Default(message, wParam, lParam);
    case WM_SETFOCUS:
      InvalidateRect(m_hwnd, nullptr, FALSE);
      if (Style() & BS_NOTIFY)
        Notify(BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // Losing the focus abandons a press by key or mouse, so a later release does not click.
      m_spaceDown = false;
      if (m_tracking) {
        m_tracking = false;
        // Another window may hold the capture by now, and it must not lose it here.
        if (GetCapture() == m_hwnd)
          ReleaseCapture();
      }
      m_pushed = false;
      InvalidateRect(m_hwnd, nullptr, FALSE);
      if (Style() & BS_NOTIFY)
        Notify(BN_KILLFOCUS);
      return 0;
    case BM_GETCHECK:
      return m_check;
    case BM_SETCHECK:
      if (IsCheck() || IsRadio())
        SetCheck(UINT(wParam));
      return 0;
    case BM_GETSTATE:
      // The check value and the two flags share one result, so a caller that wants only the check
      // state has to mask it or use BM_GETCHECK.
      return m_check | (m_pushed ? UINT(BST_PUSHED) : 0u) | (Focused() ? UINT(BST_FOCUS) : 0u);
    case BM_SETSTATE:
      SetPushed(wParam != 0);
      return 0;
    case BM_SETSTYLE: {
      // Only the low word, the button's own style, is replaced. The window styles in the high word
      // stay, among them WS_GROUP, on which CheckInGroup depends.
      const DWORD style = (Style() & 0xFFFF0000u) | DWORD(wParam & 0xFFFF);
      SetWindowLongPtrA(m_hwnd, GWL_STYLE, LONG_PTR(style));
      if (LOWORD(DWORD(lParam)))
        InvalidateRect(m_hwnd, nullptr, TRUE);
      return 0;
    }
    case BM_CLICK:
      if (Enabled())
        Click();
      return 0;
    case BM_SETIMAGE: {
      HANDLE old = m_image;
      m_imageType = UINT(wParam);
      m_image = reinterpret_cast<HANDLE>(lParam);
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
      // An image of another type than the one asked for is reported as none.
      return UINT(wParam) == m_imageType ? reinterpret_cast<LRESULT>(m_image) : 0;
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
    const DWORD kind = Kind();
    if (kind == BS_OWNERDRAW) {
      CtlColor(dc, WM_CTLCOLORBTN);
      DRAWITEMSTRUCT di;
      di.CtlType = ODT_BUTTON;
      di.CtlID = UINT(Id());
      // Each paint asks the parent for the whole button; a change of focus or pressed state shows
      // only in itemState.
      di.itemAction = ODA_DRAWENTIRE;
      di.itemState = (m_pushed ? UINT(ODS_SELECTED) : 0u) | (Focused() ? UINT(ODS_FOCUS) : 0u) | (Enabled() ? 0u : UINT(ODS_DISABLED));
      di.hwndItem = m_hwnd;
      di.hDC = dc;
      di.rcItem = c;
      HWND parent = GetParent(m_hwnd);
      // The structure lives on this stack frame, so it is valid only while the parent handles the
      // message.
      if (parent)
        SendMessageA(parent, WM_DRAWITEM, WPARAM(di.CtlID), reinterpret_cast<LPARAM>(&di));
    } else if (IsCheck() || IsRadio()) {
      PaintCheck(dc, c);
    } else if (kind == BS_GROUPBOX) {
      PaintGroup(dc, c);
    } else {
      PaintPush(dc, c);
    }
    EndPaint(m_hwnd, &ps);
  }

  UINT TextFormat(UINT align) const
  {
    // BS_CENTER is the BS_LEFT and BS_RIGHT bits together, so the masked value is compared whole
    // instead of testing single bits. With neither bit set, the caller's alignment applies.
    const DWORD h = Style() & BS_CENTER;
    UINT f = h == BS_CENTER ? DT_CENTER : h == BS_RIGHT ? DT_RIGHT : h == BS_LEFT ? DT_LEFT : align;
    if (Style() & BS_MULTILINE)
      f |= DT_WORDBREAK;
    else
      f |= DT_SINGLELINE | DT_VCENTER;
    return f;
  }

  void PaintPush(HDC dc, RECT c)
  {
    CtlColor(dc, WM_CTLCOLORBTN);
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW);
    // The pressed face lies halfway between face and shadow in each channel: 240 and 160 give 200.
    const COLORREF pushedFace = RGB((GetRValue(face) + GetRValue(shadow)) / 2, (GetGValue(face) + GetGValue(shadow)) / 2,
      (GetBValue(face) + GetBValue(shadow)) / 2);
    ui_fill_color(dc, c, m_pushed ? pushedFace : face);
    const bool isDefault = Kind() == BS_DEFPUSHBUTTON;
    ui_frame(dc, c, isDefault ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW, isDefault ? 2 : 1);
    RECT t = c;
    InflateRect(&t, -3, -3);
    if (m_pushed)
      OffsetRect(&t, 1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    if (m_image && m_imageType == IMAGE_ICON) {
      DrawIconEx(dc, (c.left + c.right - 32) / 2, (c.top + c.bottom - 32) / 2, static_cast<HICON>(m_image), 0, 0, 0, nullptr, 0);
    } else {
      ui_text(dc, Font(), Text(), t, TextFormat(DT_CENTER), Enabled());
    }
    if (Focused()) {
      RECT f = c;
      InflateRect(&f, -3, -3);
      DrawFocusRect(dc, &f);
    }
  }

  void PaintCheck(HDC dc, RECT c)
  {
    HBRUSH bg = CtlColor(dc, WM_CTLCOLORSTATIC);
    if (bg)
      FillRect(dc, &c, bg);
    const bool leftText = (Style() & BS_LEFTTEXT) != 0;
    // Centres the box vertically: a 13-pixel box in a 21-pixel-high client area starts 4 pixels
    // down.
    const int top = c.top + (c.bottom - c.top - BoxSize()) / 2;
    const int left = leftText ? c.right - BoxSize() : c.left;
    RECT box { left, top, left + BoxSize(), top + BoxSize() };
    const COLORREF field = GetSysColor((m_pushed || !Enabled()) ? COLOR_BTNFACE : COLOR_WINDOW);
    const COLORREF mark = GetSysColor(Enabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    if (IsRadio()) {
      const int cx = box.left + BoxSize() / 2, cy = box.top + BoxSize() / 2;
      // The outline is what remains of the larger disc after one with a radius smaller by a pixel
      // is drawn over it, so the order matters.
      Disc(dc, cx, cy, BoxSize() / 2, GetSysColor(COLOR_BTNSHADOW));
      Disc(dc, cx, cy, BoxSize() / 2 - 1, field);
      if (m_check == BST_CHECKED)
        Disc(dc, cx, cy, ui_scale(2), mark);
    } else {
      ui_fill_color(dc, box, field);
      ui_frame(dc, box, COLOR_BTNSHADOW);
      if (m_check == BST_CHECKED) {
        ui_check_mark(dc, box, mark);
      } else if (m_check == BST_INDETERMINATE) {
        RECT inner = box;
        InflateRect(&inner, -ui_scale(3), -ui_scale(3));
        ui_fill(dc, inner, COLOR_GRAYTEXT);
      }
    }
    RECT t = c;
    if (leftText)
      t.right = box.left - BoxGap();
    else
      t.left = box.right + BoxGap();
    const std::string text = Text();
    ui_text(dc, Font(), text, t, TextFormat(leftText ? DT_RIGHT : DT_LEFT), Enabled());
    if (Focused() && !text.empty()) {
      HGDIOBJ old = SelectObject(dc, Font());
      RECT measure = t;
      const std::string shown = ui_strip_prefix(text);
      // DT_CALCRECT only measures and draws nothing. The prefix marks are stripped first so that
      // they do not widen the focus rectangle.
      DrawTextA(dc, shown.c_str(), int(shown.size()), &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(dc, old);
      const int h = measure.bottom - measure.top;
      // One pixel of margin around the centred text line: 12-pixel text in a 20-pixel-high client
      // area gives a rectangle from 3 to 17.
      RECT f { t.left - 1, c.top + (c.bottom - c.top - h) / 2 - 1, t.left + (measure.right - measure.left) + 1,
        c.top + (c.bottom - c.top - h) / 2 + h + 1 };
      // Text taller than the control would push the rectangle outside the client area.
      IntersectRect(&f, &f, &c);
      DrawFocusRect(dc, &f);
    }
  }

  void PaintGroup(HDC dc, RECT c)
  {
    HBRUSH bg = CtlColor(dc, WM_CTLCOLORSTATIC);
    HGDIOBJ old = SelectObject(dc, Font());
    TEXTMETRICA tm;
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    const std::string text = ui_strip_prefix(Text());
    RECT frame = c;
    // The top line runs through the middle of the caption's height: 8 pixels down for a 16-pixel
    // font.
    frame.top += tm.tmHeight / 2;
    ui_frame(dc, frame, COLOR_BTNSHADOW);
    if (!text.empty()) {
      SIZE size {};
      old = SelectObject(dc, Font());
      GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &size);
      SelectObject(dc, old);
      // Drawn after the frame to wipe out its line behind the caption, with 2 pixels to spare on
      // each side. An indent of 8 and a caption 50 wide clear the line from 6 to 60.
      RECT gap { c.left + GroupIndent() - 2, c.top, c.left + GroupIndent() + size.cx + 2, c.top + tm.tmHeight };
      if (bg)
        FillRect(dc, &gap, bg);
      RECT t { c.left + GroupIndent(), c.top, c.right, c.top + tm.tmHeight };
      ui_text(dc, Font(), text, t, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX, Enabled());
    }
  }
};

} // namespace

LRESULT ui_button_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return ui_ctl_proc<UiButton>(hwnd, message, wParam, lParam);
}
