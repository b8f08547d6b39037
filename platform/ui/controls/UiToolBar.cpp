// The tool bar class ("ToolbarWindow32"): a row of buttons whose images are cells of one bitmap
// strip, with separators between groups. A click on an enabled button sends WM_COMMAND with its
// command id to the parent (BN_CLICKED, the bar's handle in lParam); check buttons (TBSTYLE_CHECK)
// toggle first. Flat bars (TBSTYLE_FLAT) raise the button under the mouse. With TBSTYLE_TOOLTIPS
// the bar makes a tool tip with one tool per button (its command id, text by TTN_GETDISPINFOA),
// relays its mouse messages to it and passes the tip's requests on to its parent.
// Unless CCS_NOPARENTALIGN or CCS_NORESIZE is given the bar spans the top of its parent.
// UI thread only.

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/ui/controls/UiControls.h"
#include "platform/ui/core/UiScale.h"

namespace {

// Keeps an ordered list of buttons and a private pixel copy of their image strip, and works out
// positions from the list whenever they are needed. Painting, hit testing and the tool tip's
// rectangles share ItemRect, so they agree on the layout. Mouse messages go to the tip first and
// then update the hot and pressed indices; a release over the pressed button ends in Click, which
// notifies the parent. The indices point into the button list and are reset when a button is
// deleted. Sizes are stored unscaled and scaled when they are used.
constexpr int kDefaultBitmapWidth = 16;
constexpr int kDefaultBitmapHeight = 15;
// Sizes at 96 dpi: the bar shows them, and its images, at the desktop's text scale.
constexpr int kButtonPadding = 7; // a button is its image plus this in each direction
// Used for a separator whose iBitmap gives no positive width.
constexpr int kSeparatorWidth = 8;
constexpr int kBorder = 2; // above and below the buttons, and before the first
int Border() { return ui_scale(kBorder); }

// State and behaviour of one bar. Messages that change buttons name them by command id, except
// TB_DELETEBUTTON, which takes an index.
class UiToolBar : public UiCtl {
public:
  // The order is the order on screen, and m_pressed and m_hot are indices into it.
  std::vector<TBBUTTON> m_buttons;
  int m_bitmapWidth { kDefaultBitmapWidth };
  int m_bitmapHeight { kDefaultBitmapHeight };
  // With the default 16 by 15 image a button is 23 by 22 before scaling.
  int m_buttonWidth { kDefaultBitmapWidth + kButtonPadding };
  int m_buttonHeight { kDefaultBitmapHeight + kButtonPadding };
  // A copy of the pixels, so painting does not depend on the caller's bitmap staying alive.
  std::vector<std::uint32_t> m_strip; // BGRA, top-down
  int m_stripWidth { 0 };
  int m_stripHeight { 0 };
  int m_pressed { -1 }; // index held by the mouse
  // Has a meaning just while m_pressed is 0 or more: it tells whether the mouse is still over the
  // held button.
  bool m_pressedInside { false };
  // Index under the mouse, or -1. It may be a separator or a disabled button; PaintButton decides
  // whether it looks raised.
  int m_hot { -1 };
  // True while a leave request is pending, so that mouse moves do not ask again.
  bool m_tracking { false };
  HWND m_tips { nullptr }; // owned when made by the bar
  bool m_ownTips { false };

  bool Flat() const { return (Style() & TBSTYLE_FLAT) != 0; }

  // Separators are passed over, so a separator's idCommand cannot be taken for a command. With
  // duplicate ids the first button is found.
  int IndexOf(int command) const
  {
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
      if (!(m_buttons[i].fsStyle & TBSTYLE_SEP) && m_buttons[i].idCommand == command)
        return int(i);
    return -1;
  }

  // Adds up the widths before the button, so the cost grows with the index. Unscaled, for a
  // button, a default separator and a button, the third item starts at 2 + 23 + 8 = 33 and ends at
  // 56. An index past the end gives an empty rectangle after the last item.
  RECT ItemRect(int index) const
  {
    int x = Border();
    for (int i = 0; i < index && i < int(m_buttons.size()); ++i)
      x += Width(m_buttons[std::size_t(i)]);
    const int w = index < int(m_buttons.size()) ? Width(m_buttons[std::size_t(index)]) : 0;
    return RECT { x, Border(), x + w, Border() + ui_scale(m_buttonHeight) };
  }
  int Width(const TBBUTTON& b) const
  {
    // Tested first, so hidden separators take no room either.
    if (b.fsState & TBSTATE_HIDDEN)
      return 0;
    // In a separator iBitmap is a width and not an image number.
    if (b.fsStyle & TBSTYLE_SEP)
      return ui_scale(b.iBitmap > 0 ? b.iBitmap : kSeparatorWidth);
    return ui_scale(m_buttonWidth);
  }
  // Hidden buttons have empty rectangles and are not hit. Separators and disabled buttons are, so
  // the caller has to filter them.
  int HitTest(POINT p) const
  {
    for (int i = 0; i < int(m_buttons.size()); ++i) {
      const RECT r = ItemRect(i);
      if (PtInRect(&r, p))
        return i;
    }
    return -1;
  }
  // Unscaled default: 22 plus a border of 2 above and below gives 26.
  int BarHeight() const { return ui_scale(m_buttonHeight) + 2 * Border(); }

  void Repaint(int index)
  {
    // Callers may pass -1 for no button, as the hot tracking does.
    if (index < 0)
      return;
    const RECT r = ItemRect(index);
    InvalidateRect(m_hwnd, &r, TRUE);
  }

  void AutoSize()
  {
    const DWORD style = Style();
    HWND parent = GetParent(m_hwnd);
    // Without a parent, or with one of these styles, the bar keeps the place and size it was
    // given.
    if (!parent || (style & (CCS_NOPARENTALIGN | CCS_NORESIZE)))
      return;
    RECT c;
    GetClientRect(parent, &c);
    MoveWindow(m_hwnd, 0, 0, c.right, BarHeight(), TRUE);
  }

  // Sends a tool for each button that is not a separator. The tip replaces a tool with the same
  // window and id, so calling this again refreshes the rectangles without making duplicates.
  void SyncTools()
  {
    if (!m_tips)
      return;
    for (int i = 0; i < int(m_buttons.size()); ++i) {
      const TBBUTTON& b = m_buttons[std::size_t(i)];
      if (b.fsStyle & TBSTYLE_SEP)
        continue;
      TOOLINFOA ti;
      ti.hwnd = m_hwnd;
      ti.uId = UINT_PTR(b.idCommand);
      ti.rect = ItemRect(i);
      // The tip asks the bar for the text when it shows, and the WM_NOTIFY case passes the
      // question on.
      ti.lpszText = LPSTR_TEXTCALLBACKA;
      SendMessageA(m_tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    }
  }

  // Converts the strip to 32-bit pixels. A failure returns false before any member is changed, so
  // the old images stay. A buttonWidth of 0 or less keeps the current cell width.
  bool SetImageStrip(HBITMAP bitmap, int buttonWidth)
  {
    BITMAP bm {};
    if (!bitmap || !GetObjectA(bitmap, sizeof(bm), &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0)
      return false;
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    // A negative height asks for rows from the top down, which is the order PaintImage indexes.
    info.bmiHeader.biHeight = -bm.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so width times height elements hold the whole image.
    std::vector<std::uint32_t> pixels(std::size_t(bm.bmWidth) * std::size_t(bm.bmHeight));
    HDC dc = GetDC(nullptr);
    const int lines = GetDIBits(dc, bitmap, 0, UINT(bm.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, dc);
    if (lines <= 0)
      return false;
    m_strip = std::move(pixels);
    m_stripWidth = bm.bmWidth;
    m_stripHeight = bm.bmHeight;
    if (buttonWidth > 0)
      m_bitmapWidth = buttonWidth;
    // The strip's height becomes the image height. A 24 pixel strip replaces the default 15, and
    // the button height below becomes 31.
    m_bitmapHeight = std::min(m_bitmapHeight, m_stripHeight) > 0 ? m_stripHeight : m_bitmapHeight;
    // Loading a strip can enlarge the buttons but does not shrink them.
    m_buttonWidth = std::max(m_buttonWidth, m_bitmapWidth + kButtonPadding);
    m_buttonHeight = std::max(m_buttonHeight, m_bitmapHeight + kButtonPadding);
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return true;
  }

  void Click(int index)
  {
    TBBUTTON& b = m_buttons[std::size_t(index)];
    // Toggled before the parent is told, so a handler that asks for the state gets the new one.
    if (b.fsStyle & TBSTYLE_CHECK)
      b.fsState ^= TBSTATE_CHECKED;
    // Copied out because the parent may add or delete buttons while it handles the command, which
    // would leave b dangling. Nothing here uses the button after the send.
    const int command = b.idCommand;
    Repaint(index);
    if (HWND parent = GetParent(m_hwnd))
      SendMessageA(parent, WM_COMMAND, MAKEWPARAM(WORD(command), BN_CLICKED), reinterpret_cast<LPARAM>(m_hwnd));
  }

  // Changes a state bit of the button with a command id; false when there is none.
  LRESULT SetStateBit(WPARAM command, BYTE bit, bool on)
  {
    const int i = IndexOf(int(command));
    if (i < 0)
      return FALSE;
    BYTE& s = m_buttons[std::size_t(i)].fsState;
    const BYTE next = on ? BYTE(s | bit) : BYTE(s & ~bit);
    // An unchanged state causes no repaint.
    if (next != s) {
      s = next;
      // Hiding or showing a button moves the ones after it, so the whole bar is repainted; the
      // other bits change one button.
      if (bit == TBSTATE_HIDDEN)
        InvalidateRect(m_hwnd, nullptr, TRUE);
      else
        Repaint(i);
    }
    return TRUE;
  }

  LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    LRESULT r = 0;
    if (Common(message, wParam, lParam, r))
      return r;
    switch (message) {
    case WM_CREATE:
      r = Default(message, wParam, lParam);
      if (Style() & TBSTYLE_TOOLTIPS) {
        // The bar's window is passed as owner of the popup.
        m_tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, m_hwnd, nullptr, nullptr, nullptr);
        m_ownTips = m_tips != nullptr;
      }
      AutoSize();
      return r;
    case WM_DESTROY:
      // A tip set from outside is left alone. The window test covers a tip that has already gone.
      if (m_ownTips && IsWindow(m_tips))
        DestroyWindow(m_tips);
      // With the handle cleared, later calls to Relay and SyncTools do nothing.
      m_tips = nullptr;
      return Default(message, wParam, lParam);
    case WM_PAINT:
      Paint();
      return 0;
    case WM_NOTIFY: {
      // The tip's text requests go on to the bar's parent, which knows the commands.
      const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lParam);
      // The parent gets the same lParam, so it writes its answer straight into the tip's structure
      // before the call returns.
      if (hdr && hdr->hwndFrom == m_tips)
        if (HWND parent = GetParent(m_hwnd))
          return SendMessageA(parent, WM_NOTIFY, wParam, lParam);
      return 0;
    }
    case WM_MOUSEMOVE: {
      Relay(message, wParam, lParam);
      const POINT p { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
      const int at = HitTest(p);
      if (m_pressed >= 0) {
        // Dragging off the held button lets it up and dragging back presses it again; it is
        // repainted when that changes.
        const bool inside = at == m_pressed;
        if (inside != m_pressedInside) {
          m_pressedInside = inside;
          Repaint(m_pressed);
        }
      }
      if (at != m_hot) {
        // Both the button that was hot and the new one are repainted, since a flat bar raises just
        // the hot one.
        Repaint(m_hot);
        m_hot = at;
        Repaint(m_hot);
      }
      if (!m_tracking) {
        TRACKMOUSEEVENT tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = m_hwnd;
        // A leave request is used up when WM_MOUSELEAVE arrives. The flag is cleared there, and
        // the next move asks again.
        m_tracking = TrackMouseEvent(&tme) != FALSE;
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      Relay(message, wParam, lParam);
      m_tracking = false;
      Repaint(m_hot);
      m_hot = -1;
      return 0;
    // The second press of a fast pair arrives as a double click and is handled like a first press,
    // so quick clicks are not lost.
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      Relay(message, wParam, lParam);
      const int at = HitTest(POINT { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
      if (at < 0)
        return 0;
      const TBBUTTON& b = m_buttons[std::size_t(at)];
      if ((b.fsStyle & TBSTYLE_SEP) || !(b.fsState & TBSTATE_ENABLED))
        return 0;
      m_pressed = at;
      m_pressedInside = true;
      // With the capture the bar also hears of a release outside its window.
      SetCapture(m_hwnd);
      Repaint(at);
      return 0;
    }
    case WM_LBUTTONUP: {
      Relay(message, wParam, lParam);
      const int pressed = m_pressed;
      const bool inside = m_pressedInside;
      // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED then finds no press to cancel.
      m_pressed = -1;
      if (GetCapture() == m_hwnd)
        ReleaseCapture();
      if (pressed >= 0 && pressed < int(m_buttons.size())) {
        Repaint(pressed);
        // Checked again because the button may have been disabled while it was held.
        if (inside && (m_buttons[std::size_t(pressed)].fsState & TBSTATE_ENABLED))
          Click(pressed);
      }
      return 0;
    }
    // Losing the capture in the middle of a press cancels it without a click.
    case WM_CAPTURECHANGED:
      if (m_pressed >= 0) {
        Repaint(m_pressed);
        m_pressed = -1;
      }
      return 0;
    // Accepted and ignored: buttons are read with the TBBUTTON layout this code is built with.
    case TB_BUTTONSTRUCTSIZE:
      return 0;
    case TB_SETBITMAPSIZE:
      // Low word width, high word height, each at least 1. A size of 24 by 24 makes default
      // buttons 31 by 31.
      m_bitmapWidth = std::max(1, int(LOWORD(DWORD(lParam))));
      m_bitmapHeight = std::max(1, int(HIWORD(DWORD(lParam))));
      m_buttonWidth = std::max(m_buttonWidth, m_bitmapWidth + kButtonPadding);
      m_buttonHeight = std::max(m_buttonHeight, m_bitmapHeight + kButtonPadding);
      return TRUE;
    case TB_SETBUTTONSIZE:
      // Can shrink the buttons, but not below the image: with 16 by 15 images, a request for 10 by
      // 30 gives 16 by 30.
      m_buttonWidth = std::max(m_bitmapWidth, int(LOWORD(DWORD(lParam))));
      m_buttonHeight = std::max(m_bitmapHeight, int(HIWORD(DWORD(lParam))));
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return TRUE;
    case TB_SETIMAGESTRIP:
      return SetImageStrip(reinterpret_cast<HBITMAP>(lParam), int(wParam)) ? TRUE : FALSE;
    case TB_ADDBUTTONSA: {
      const TBBUTTON* buttons = reinterpret_cast<const TBBUTTON*>(lParam);
      if (!buttons)
        return FALSE;
      for (UINT i = 0; i < UINT(wParam); ++i)
        m_buttons.push_back(buttons[i]);
      // Runs after all the new buttons are in, so their rectangles are final.
      SyncTools();
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TB_DELETEBUTTON: {
      if (wParam >= m_buttons.size())
        return FALSE;
      // The tool is removed before the erase, while the button's command id can still be read.
      if (m_tips && !(m_buttons[wParam].fsStyle & TBSTYLE_SEP)) {
        TOOLINFOA ti;
        ti.hwnd = m_hwnd;
        ti.uId = UINT_PTR(m_buttons[wParam].idCommand);
        SendMessageA(m_tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
      }
      m_buttons.erase(m_buttons.begin() + std::ptrdiff_t(wParam));
      // Later buttons move down by one, so stored indices would point at the wrong ones. This also
      // drops a press in progress.
      m_pressed = m_hot = -1;
      // The remaining tools get their moved rectangles.
      SyncTools();
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TB_GETBUTTON:
      if (wParam >= m_buttons.size() || !lParam)
        return FALSE;
      *reinterpret_cast<TBBUTTON*>(lParam) = m_buttons[wParam];
      return TRUE;
    case TB_BUTTONCOUNT:
      return LRESULT(m_buttons.size());
    case TB_COMMANDTOINDEX:
      return IndexOf(int(wParam));
    case TB_GETITEMRECT:
      if (wParam >= m_buttons.size() || !lParam)
        return FALSE;
      *reinterpret_cast<RECT*>(lParam) = ItemRect(int(wParam));
      return TRUE;
    case TB_ENABLEBUTTON:
      // The low word of lParam is the on or off value, here and in the next three cases.
      return SetStateBit(wParam, TBSTATE_ENABLED, LOWORD(DWORD(lParam)) != 0);
    case TB_CHECKBUTTON:
      return SetStateBit(wParam, TBSTATE_CHECKED, LOWORD(DWORD(lParam)) != 0);
    case TB_PRESSBUTTON:
      return SetStateBit(wParam, TBSTATE_PRESSED, LOWORD(DWORD(lParam)) != 0);
    case TB_HIDEBUTTON:
      return SetStateBit(wParam, TBSTATE_HIDDEN, LOWORD(DWORD(lParam)) != 0);
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED: {
      const int i = IndexOf(int(wParam));
      // An unknown command gives -1, which callers can tell from 0 for a bit that is off.
      if (i < 0)
        return -1;
      return (m_buttons[std::size_t(i)].fsState & (message == TB_ISBUTTONENABLED ? TBSTATE_ENABLED : TBSTATE_CHECKED)) ? TRUE : FALSE;
    }
    case TB_SETSTATE: {
      const int i = IndexOf(int(wParam));
      if (i < 0)
        return FALSE;
      // Replaces the whole state byte, the hidden bit included, so the whole bar is repainted.
      m_buttons[std::size_t(i)].fsState = BYTE(LOWORD(DWORD(lParam)));
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return TRUE;
    }
    case TB_GETSTATE: {
      const int i = IndexOf(int(wParam));
      return i < 0 ? -1 : LRESULT(m_buttons[std::size_t(i)].fsState);
    }
    case TB_AUTOSIZE:
      AutoSize();
      return 0;
    case TB_GETTOOLTIPS:
      return reinterpret_cast<LRESULT>(m_tips);
    case TB_SETTOOLTIPS:
      // The bar's own tip is destroyed unless the same handle is handed back. From here on the
      // caller owns the tip, whichever it is.
      if (m_ownTips && IsWindow(m_tips) && m_tips != reinterpret_cast<HWND>(wParam))
        DestroyWindow(m_tips);
      m_tips = reinterpret_cast<HWND>(wParam);
      m_ownTips = false;
      SyncTools();
      return 0;
    default:
      return Default(message, wParam, lParam);
    }
  }

  // Packs the message for TTM_RELAYEVENT. The structure is local, which is enough because the send
  // returns after the tip has read it.
  void Relay(UINT message, WPARAM wParam, LPARAM lParam) const
  {
    if (!m_tips)
      return;
    MSG msg;
    msg.hwnd = m_hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendMessageA(m_tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  }

  void Paint()
  {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_hwnd, &ps);
    RECT c;
    GetClientRect(m_hwnd, &c);
    ui_fill(dc, c, COLOR_BTNFACE);
    if (!(Style() & CCS_NODIVIDER)) {
      // The two pixel divider lies along the top edge, in the border above the buttons.
      RECT line { c.left, c.top, c.right, c.top + 2 };
      ui_etched_line(dc, line, false);
    }
    for (int i = 0; i < int(m_buttons.size()); ++i)
      PaintButton(dc, i);
    EndPaint(m_hwnd, &ps);
  }

  void PaintButton(HDC dc, int index)
  {
    const TBBUTTON& b = m_buttons[std::size_t(index)];
    if (b.fsState & TBSTATE_HIDDEN)
      return;
    const RECT r = ItemRect(index);
    if (b.fsStyle & TBSTYLE_SEP) {
      if (Flat()) {
        // Two pixels wide around the middle: a separator from 25 to 33 gets its line from 28 to
        // 30. On bars that are not flat it is just a gap.
        RECT line { (r.left + r.right) / 2 - 1, r.top + 1, (r.left + r.right) / 2 + 1, r.bottom - 1 };
        ui_etched_line(dc, line, true);
      }
      return;
    }
    const bool enabled = (b.fsState & TBSTATE_ENABLED) != 0;
    const bool down = (index == m_pressed && m_pressedInside) || (b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED));
    // On a flat bar just the hot button is raised, on others each enabled button that is not down.
    const bool raised = !down && enabled && (!Flat() || index == m_hot);
    // A checked button has a light face, except while the mouse holds it down.
    if (b.fsState & TBSTATE_CHECKED && !(index == m_pressed && m_pressedInside)) {
      RECT inner = r;
      InflateRect(&inner, -1, -1);
      ui_fill(dc, inner, COLOR_BTNHIGHLIGHT);
    }
    if (down || raised) {
      // Two edges: light on the leading sides and dark on the trailing ones, reversed when down.
      const int lead = down ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT, trail = down ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW;
      ui_fill(dc, RECT { r.left, r.top, r.right, r.top + 1 }, lead);
      ui_fill(dc, RECT { r.left, r.top, r.left + 1, r.bottom }, lead);
      ui_fill(dc, RECT { r.left, r.bottom - 1, r.right, r.bottom }, trail);
      ui_fill(dc, RECT { r.right - 1, r.top, r.right, r.bottom }, trail);
    }
    const int shift = down ? 1 : 0;
    // Centres the image: an image of 16 in a button of 23 gets 3 pixels on the left. A pressed one
    // moves 1 right and 1 down.
    const int x = r.left + (r.right - r.left - ui_scale(m_bitmapWidth)) / 2 + shift;
    const int y = r.top + (r.bottom - r.top - ui_scale(m_bitmapHeight)) / 2 + shift;
    PaintImage(dc, b.iBitmap, x, y, enabled);
  }

  // Pixels of a cell whose alpha is at least half are drawn, each as often as the scale takes
  // it; a disabled image is embossed in the shadow and highlight colours.
  void PaintImage(HDC dc, int image, int x, int y, bool enabled)
  {
    if (image < 0 || m_strip.empty())
      return;
    // Computed in 64 bits so that a large image number cannot overflow. A cell must lie wholly
    // inside: a 64 pixel strip with 16 pixel cells has images 0 to 3, and image 4 draws nothing.
    const long long left = (long long)image * m_bitmapWidth;
    if (left + m_bitmapWidth > m_stripWidth)
      return;
    // The image height may have been set larger than the strip, so the rows are limited to those
    // that exist.
    const int h = std::min(m_bitmapHeight, m_stripHeight);
    const int shownWidth = ui_scale(m_bitmapWidth), shownHeight = ui_scale(h);
    // An enabled image needs one pass. A disabled one draws the shifted highlight first and the
    // shadow over it.
    for (int pass = enabled ? 1 : 0; pass < 2; ++pass) {
      for (int y0 = 0; y0 < shownHeight; ++y0) {
        // Maps shown rows back to source rows: 15 rows shown as 30 read 0, 0, 1, 1 and so on.
        const int row = y0 * h / shownHeight;
        for (int x0 = 0; x0 < shownWidth; ++x0) {
          const int col = x0 * m_bitmapWidth / shownWidth;
          const std::uint32_t px = m_strip[std::size_t(row) * std::size_t(m_stripWidth) + std::size_t(left + col)];
          if ((px >> 24) < 0x80)
            continue;
          COLORREF color;
          if (enabled)
            color = RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
          else
            color = GetSysColor(pass == 0 ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
          const int o = (!enabled && pass == 0) ? ui_scale_unit() : 0;
          SetPixel(dc, x + x0 + o, y + y0 + o, color);
        }
      }
    }
  }
};

} // namespace

// Entry point for the window class; ui_ctl_proc ties the window to its UiToolBar.
LRESULT ui_toolbar_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return ui_ctl_proc<UiToolBar>(hwnd, message, wParam, lParam);
}
