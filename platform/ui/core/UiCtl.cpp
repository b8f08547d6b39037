// The standard classes' registration hook, what the controls share, and the flat look.

#include "platform/ui/core/UiCtl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include <strings.h>

#include "platform/ui/core/UiInternal.h"
#include "platform/ui/core/UiScale.h"

// Gives controls their shared behaviour: text and font access, notifications and colour requests
// sent to a target window, common answers to font, enable and erase messages, and flat drawing
// helpers built on filled rectangles. Common stores the font that Font later hands out, with the
// dialog font as the fallback. The registration hook is one atomic function pointer, stored by one
// call and run by another. The drawing helpers keep no state between calls.
std::string UiCtl::Text() const
{
  const int n = GetWindowTextLengthA(m_hwnd);
  std::string s(std::size_t(n) + 1, '\0');
  const int got = GetWindowTextA(m_hwnd, s.data(), n + 1);
  s.resize(std::size_t(std::max(got, 0)));
  return s;
}

HFONT UiCtl::Font() const { return m_font ? m_font : ui_dialog_font(nullptr, 0); }

// The send is synchronous, so the receiver's handler has run when this returns. That handler may
// destroy the control, and ui_ctl_proc then deletes this object, so callers should not touch
// members afterwards without care.
void UiCtl::Notify(WORD code) const
{
  HWND target = m_notify ? m_notify : GetParent(m_hwnd);
  if (target && IsWindow(m_hwnd))
    SendMessageA(target, WM_COMMAND, MAKEWPARAM(WORD(Id()), code), reinterpret_cast<LPARAM>(m_hwnd));
}

HBRUSH UiCtl::CtlColor(HDC dc, UINT message) const
{
  HWND target = m_notify ? m_notify : GetParent(m_hwnd);
  LRESULT r = 0;
  if (target)
    r = SendMessageA(target, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_hwnd));
  // Zero means the target gave no brush; the default procedure then sets the standard colours on
  // the dc and returns a system brush.
  if (!r)
    r = DefWindowProcA(m_hwnd, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_hwnd));
  return reinterpret_cast<HBRUSH>(r);
}

bool UiCtl::Common(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
  switch (message) {
  case WM_SETFONT:
    m_font = reinterpret_cast<HFONT>(wParam);
    // The low word of lParam is the redraw flag; the dialog manager passes FALSE while it is still
    // building its controls.
    if (LOWORD(DWORD(lParam)))
      InvalidateRect(m_hwnd, nullptr, TRUE);
    result = 0;
    return true;
  case WM_GETFONT:
    // Reports only a font that was set, so the answer can be null where Font() would fall back to
    // the dialog font.
    result = reinterpret_cast<LRESULT>(m_font);
    return true;
  case WM_ENABLE:
    InvalidateRect(m_hwnd, nullptr, TRUE);
    result = 0;
    return true;
  case WM_ERASEBKGND:
    result = 1; // every control paints its whole client area
    return true;
  default:
    return false;
  }
}

bool ui_is_class(HWND hwnd, const char* className)
{
  char name[64];
  if (!GetClassNameA(hwnd, name, int(sizeof(name))))
    return false;
  return strcasecmp(name, className) == 0;
}

namespace {
std::atomic<void (*)()> g_standardClasses { nullptr };
}

void ui_set_standard_classes(void (*registerClasses)()) { g_standardClasses = registerClasses; }

void ui_register_standard_classes()
{
  // Loaded once into a local, so the pointer tested is the pointer called even if another thread
  // changes the hook.
  if (void (*registerClasses)() = g_standardClasses.load())
    registerClasses();
}

// ---- the flat look

void ui_fill(HDC dc, const RECT& r, int sysColor) { FillRect(dc, &r, GetSysColorBrush(sysColor)); }

void ui_fill_color(HDC dc, const RECT& r, COLORREF color)
{
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void ui_frame(HDC dc, const RECT& r, int sysColor, int thickness)
{
  RECT f = r;
  // Each pass draws one pixel further in. A 10 by 4 rectangle with thickness 3 gets two frames: it
  // shrinks to 8 by 2, then to 6 by 0, which is empty and ends the loop.
  for (int i = 0; i < thickness && !IsRectEmpty(&f); ++i) {
    FrameRect(dc, &f, GetSysColorBrush(sysColor));
    InflateRect(&f, -1, -1);
  }
}

void ui_etched_line(HDC dc, const RECT& r, bool vertical)
{
  RECT a = r, b = r;
  if (vertical) {
    a.right = a.left + 1;
    b.left = a.left + 1;
    b.right = b.left + 1;
  } else {
    a.bottom = a.top + 1;
    b.top = a.top + 1;
    b.bottom = b.top + 1;
  }
  ui_fill(dc, a, COLOR_BTNSHADOW);
  ui_fill(dc, b, COLOR_BTNHIGHLIGHT);
}

void ui_arrow(HDC dc, const RECT& r, int direction, COLORREF color)
{
  const int w = r.right - r.left, h = r.bottom - r.top;
  // For a 16 by 16 rectangle this gives 5, so an up arrow has rows of 1, 3, 5, 7 and 9 pixels,
  // starting two rows above the centre.
  const int size = std::max(2, std::min(w, h) / 4 + 1); // half the base of the triangle
  const int cx = r.left + w / 2, cy = r.top + h / 2;
  for (int i = 0; i < size; ++i) {
    RECT line {};
    switch (direction) {
    case 0: // up: apex at the top
      line = { cx - i, cy - size / 2 + i, cx + i + 1, cy - size / 2 + i + 1 };
      break;
    case 1:
      line = { cx - i, cy + size / 2 - i, cx + i + 1, cy + size / 2 - i + 1 };
      break;
    case 2:
      line = { cx - size / 2 + i, cy - i, cx - size / 2 + i + 1, cy + i + 1 };
      break;
    default:
      line = { cx + size / 2 - i, cy - i, cx + size / 2 - i + 1, cy + i + 1 };
      break;
    }
    ui_fill_color(dc, line, color);
  }
}

void ui_check_mark(HDC dc, const RECT& r, COLORREF color)
{
  // Seven columns: three down-stroke, four up-stroke, each three pixels high; each pixel a
  // square of the desktop's text scale.
  const int u = ui_scale_unit();
  const int cx = r.left + (r.right - r.left - 7 * u) / 2, cy = r.top + (r.bottom - r.top - 7 * u) / 2;
  // Top row of each column in units; with a height of three the lowest column ends at 4 + 3 = 7,
  // filling the 7 by 7 square centred above.
  static const int kTop[7] = { 2, 3, 4, 3, 2, 1, 0 };
  for (int i = 0; i < 7; ++i) {
    RECT col { cx + i * u, cy + kTop[i] * u, cx + (i + 1) * u, cy + (kTop[i] + 3) * u };
    ui_fill_color(dc, col, color);
  }
}

std::string ui_strip_prefix(const std::string& text)
{
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The character after '&' is copied unseen, so "Save && E&xit" becomes "Save & Exit"; a lone
    // '&' at the end is dropped.
    if (text[i] == '&' && i + 1 < text.size()) {
      out.push_back(text[i + 1]);
      ++i;
    } else if (text[i] != '&') {
      out.push_back(text[i]);
    }
  }
  return out;
}

void ui_text(HDC dc, HFONT font, const std::string& text, RECT r, UINT format, bool enabled)
{
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  // Enabled text keeps whatever colour the caller has already set on the dc.
  if (!enabled)
    SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
  // The prefixes are gone before drawing, so DT_NOPREFIX is added below; otherwise an '&' left
  // from "&&" would be read as a prefix again.
  const std::string shown = (format & DT_NOPREFIX) ? text : ui_strip_prefix(text);
  DrawTextA(dc, shown.c_str(), int(shown.size()), &r, format | DT_NOPREFIX);
  SelectObject(dc, old);
}
