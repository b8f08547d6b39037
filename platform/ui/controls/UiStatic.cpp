// The "Static" class: text (left, right, centred, vertically centred, word-wrapped or not),
// etched and sunken lines and frames, rectangles, icons and bitmaps; and the drawing of icons,
// the program's own from the resource table and the system's made here.

#include <algorithm>
#include <cmath>

#include "platform/ui/controls/UiControls.h"
#include "platform/ui/core/UiResources.h"
#include "platform/ui/core/UiScale.h"

namespace {

// Paints label, line, frame and picture controls, and draws icons without a system icon set.
// Messages enter through ui_static_proc; UiStatic::Proc changes the stored image or text and
// invalidates, and the next WM_PAINT draws what the style asks for. The image handle and its type
// belong together: getters and the painter compare the type before they use the handle. Icons end
// in DrawIconEx, which tries the resource table first and then shapes built from filled rows and a
// font glyph. A bitmap named by the window text is loaded in WM_NCCREATE, since WM_CREATE sizes
// the control from it.
constexpr int kIconSize = 32;

// Fills a circle one pixel row at a time, taking the chord at the middle of the row. With centre
// 16,16 and radius 15, row 1 has dy -14.5 and half a chord of about 3.84, so it covers x 12 up to
// but not including 20.
void Disc(HDC dc, double cx, double cy, double radius, COLORREF color)
{
  for (int y = int(std::floor(cy - radius)); y <= int(std::ceil(cy + radius)); ++y) {
    const double dy = y + 0.5 - cy;
    // Rows whose middle lies outside the circle are skipped, which also keeps the square root's
    // argument above zero.
    if (std::fabs(dy) >= radius)
      continue;
    const double half = std::sqrt(radius * radius - dy * dy);
    RECT row { int(std::lround(cx - half)), y, int(std::lround(cx + half)), y + 1 };
    if (row.right > row.left)
      ui_fill_color(dc, row, color);
  }
}

// Draws one bold sign centred in a rectangle. The negative height asks CreateFontA for a character
// height instead of a cell height.
void Glyph(HDC dc, const RECT& r, const char* text, COLORREF color, int height)
{
  HFONT font = CreateFontA(-height, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, "Arial");
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  // DrawTextA takes a writable rectangle, so it gets a copy of the caller's.
  RECT t = r;
  DrawTextA(dc, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The old font goes back first, because a font must not be deleted while it is selected into a
  // device context.
  SelectObject(dc, old);
  DeleteObject(font);
}

// The system icons in the flat look: a disc or a triangle with a sign.
void DrawSystemIcon(HDC dc, int x, int y, int size, WORD id)
{
  // Shapes are laid out on a 32 by 32 grid and multiplied by this factor: size 48 gives 1.5, so a
  // disc has its centre at 24 and a radius of 22.5.
  const double s = size / double(kIconSize);
  const RECT box { x, y, x + size, y + size };
  switch (id) {
  case IDI_ERROR_ID:
    Disc(dc, x + 16 * s, y + 16 * s, 15 * s, RGB(210, 40, 40));
    Glyph(dc, box, "X", RGB(255, 255, 255), int(20 * s));
    break;
  case IDI_QUESTION_ID:
    Disc(dc, x + 16 * s, y + 16 * s, 15 * s, RGB(40, 100, 200));
    Glyph(dc, box, "?", RGB(255, 255, 255), int(22 * s));
    break;
  case IDI_INFORMATION_ID:
    Disc(dc, x + 16 * s, y + 16 * s, 15 * s, RGB(40, 100, 200));
    Glyph(dc, box, "i", RGB(255, 255, 255), int(22 * s));
    break;
  case IDI_WARNING_ID:
    // The triangle grows by 1.1 pixels per row around the middle. At size 32 with x 0, the first
    // row runs from 15 to 17. One pixel row stays free at the top and one at the bottom.
    for (int row = 0; row < size - 2; ++row) {
      const double half = (row + 1) * 0.55;
      RECT line { int(std::lround(x + size / 2.0 - half)), y + 1 + row, int(std::lround(x + size / 2.0 + half)), y + 2 + row };
      ui_fill_color(dc, line, RGB(240, 190, 30));
    }
    // The box starts 6 grid units lower, so the sign sits in the wide part of the triangle and not
    // at its narrow tip.
    Glyph(dc, RECT { box.left, box.top + int(6 * s), box.right, box.bottom }, "!", RGB(0, 0, 0), int(20 * s));
    break;
  default: {
    // An id without a case of its own gets a small window: a white frame with a title bar, the bar
    // painted last over the frame's top edge.
    RECT frame { x + int(3 * s), y + int(5 * s), x + int(29 * s), y + int(27 * s) };
    ui_fill_color(dc, frame, RGB(255, 255, 255));
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_3DDKSHADOW));
    RECT bar { frame.left, frame.top, frame.right, frame.top + int(5 * s) };
    ui_fill_color(dc, bar, RGB(40, 100, 200));
    break;
  }
  }
}

// One static control. Its style picks the drawing on each paint, so a style change needs a repaint
// but no other update.
class UiStatic : public UiCtl {
public:
  HANDLE m_image { nullptr };
  // Tells what m_image is. A request for the other type gets 0 and not a handle of the wrong kind.
  UINT m_imageType { IMAGE_ICON };
  // A bitmap the static loaded itself from its text (a template's "#id"); it goes with the
  // static unless the owner has taken it over through STM_SETIMAGE.
  HANDLE m_ownBitmap { nullptr };

  // Deletes just the bitmap the control loaded and still owns; handles passed in by messages stay
  // with their senders.
  ~UiStatic() override
  {
    if (m_ownBitmap)
      DeleteObject(m_ownBitmap);
  }

  // The type is a number in the low style bits and not a set of flags, so it is masked out and
  // compared as a whole. Flags such as SS_CENTERIMAGE are tested separately.
  DWORD Kind() const { return Style() & SS_TYPEMASK; }

  LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) override
  {
    LRESULT r = 0;
    // Common sees each message first; when it returns true, its answer in r is final and the
    // switch below does not run.
    if (Common(message, wParam, lParam, r))
      return r;
    switch (message) {
    case WM_NCCREATE: {
      r = Default(message, wParam, lParam);
      // An icon static names its icon by the window text ("#id" or a resource id).
      const CREATESTRUCTA* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (cs && (DWORD(cs->style) & SS_TYPEMASK) == SS_ICON && cs->lpszName && cs->lpszName[0] == '#')
        m_image = LoadIconA(nullptr, MAKEINTRESOURCEA(WORD(std::atoi(cs->lpszName + 1))));
      // A bitmap static names its bitmap resource the same way.
      if (cs && (DWORD(cs->style) & SS_TYPEMASK) == SS_BITMAP && cs->lpszName && cs->lpszName[0] == '#') {
        // Kept apart from m_image because m_image can be replaced while the control still has to
        // delete this bitmap. For the text "#101" the number after the sign, 101, is the resource
        // id.
        m_ownBitmap = LoadBitmapA(nullptr, MAKEINTRESOURCEA(WORD(std::atoi(cs->lpszName + 1))));
        if (m_ownBitmap) {
          m_image = m_ownBitmap;
          m_imageType = IMAGE_BITMAP;
        }
      }
      return r;
    }
    case WM_CREATE: {
      r = Default(message, wParam, lParam);
      // Like a template's bitmap static on Windows, the control takes the size of its bitmap
      // (at the desktop's text scale) unless it centres the bitmap in its own rectangle.
      BITMAP bm {};
      // The size is read back from the bitmap itself, and SWP_NOMOVE keeps the position given at
      // creation.
      if (m_ownBitmap && !(Style() & SS_CENTERIMAGE) && GetObjectA(m_ownBitmap, sizeof(bm), &bm))
        SetWindowPos(m_hwnd, nullptr, 0, 0, ui_scale(bm.bmWidth), ui_scale(bm.bmHeight), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return r;
    }
    case WM_PAINT:
      Paint();
      return 0;
    case WM_SETTEXT:
      r = Default(message, wParam, lParam);
      // Paint reads the text when it draws, so new text appears once the control is repainted.
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return r;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_NCHITTEST:
      // Statics are transparent to the mouse unless they notify.
      return (Style() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
      if (Style() & SS_NOTIFY)
        Notify(STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (Style() & SS_NOTIFY)
        Notify(STN_DBLCLK);
      return 0;
    case STM_SETICON: {
      // The previous icon is read before the type is overwritten. If a bitmap was held, the caller
      // gets null.
      HANDLE old = m_imageType == IMAGE_ICON ? m_image : nullptr;
      m_imageType = IMAGE_ICON;
      m_image = reinterpret_cast<HANDLE>(wParam);
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
      return m_imageType == IMAGE_ICON ? reinterpret_cast<LRESULT>(m_image) : 0;
    case STM_SETIMAGE: {
      // If the control holds its own bitmap, setting another IMAGE_BITMAP returns the old one and
      // gives up ownership. Setting an IMAGE_ICON returns null, and the bitmap stays in
      // m_ownBitmap for the destructor.
      HANDLE old = m_imageType == UINT(wParam) ? m_image : nullptr;
      if (old && old == m_ownBitmap)
        m_ownBitmap = nullptr; // the caller gets the old bitmap back and owns it now
      m_imageType = UINT(wParam);
      m_image = reinterpret_cast<HANDLE>(lParam);
      InvalidateRect(m_hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      return m_imageType == UINT(wParam) ? reinterpret_cast<LRESULT>(m_image) : 0;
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
    // Asked for on each paint, but just the icon, bitmap and text kinds fill with it, and they
    // skip the fill when it is null.
    HBRUSH bg = CtlColor(dc, WM_CTLCOLORSTATIC);
    switch (kind) {
    case SS_ETCHEDHORZ:
      ui_etched_line(dc, c, false);
      break;
    case SS_ETCHEDVERT:
      ui_etched_line(dc, c, true);
      break;
    case SS_ETCHEDFRAME: {
      // The highlight frame is drawn first and the shadow frame over it, so the dark line wins
      // where the two overlap.
      RECT inner = c;
      OffsetRect(&inner, 1, 1);
      ui_frame(dc, inner, COLOR_BTNHIGHLIGHT);
      RECT outer = c;
      outer.right -= 1;
      outer.bottom -= 1;
      ui_frame(dc, outer, COLOR_BTNSHADOW);
      break;
    }
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
      // The names black, gray and white map to system colours, so the result follows the colour
      // scheme.
      ui_fill(dc, c, kind == SS_BLACKRECT ? COLOR_WINDOWFRAME : kind == SS_GRAYRECT ? COLOR_BTNSHADOW : COLOR_WINDOW);
      break;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
      ui_frame(dc, c, kind == SS_BLACKFRAME ? COLOR_WINDOWFRAME : kind == SS_GRAYFRAME ? COLOR_BTNSHADOW : COLOR_WINDOW);
      break;
    case SS_ICON:
      if (bg)
        FillRect(dc, &c, bg);
      if (m_image && m_imageType == IMAGE_ICON) {
        UINT id = 0;
        int size = 0;
        // The loaded size is used if it is known and positive, otherwise 32; the result is then
        // scaled. The call fills size before the test after && reads it.
        const int drawn = ui_scale(ui_icon_from_handle(static_cast<HICON>(m_image), id, size) && size > 0 ? size : kIconSize);
        DrawIconEx(dc, c.left, c.top, static_cast<HICON>(m_image), drawn, drawn, 0, nullptr, 0);
      }
      break;
    case SS_BITMAP:
      if (bg)
        FillRect(dc, &c, bg);
      if (m_image && m_imageType == IMAGE_BITMAP) {
        BITMAP bm {};
        // If the handle no longer describes a bitmap, just the background is left.
        if (GetObjectA(m_image, sizeof(bm), &bm)) {
          HDC mem = CreateCompatibleDC(dc);
          HGDIOBJ old = SelectObject(mem, m_image);
          const int w = ui_scale(bm.bmWidth), h = ui_scale(bm.bmHeight);
          int x = c.left, y = c.top;
          if (Style() & SS_CENTERIMAGE) {
            // A 40 pixel image in a 100 pixel client area starts at 30. One of 140 starts at -20
            // and loses the same amount on both sides.
            x = (c.left + c.right - w) / 2;
            y = (c.top + c.bottom - h) / 2;
          }
          // When scaling leaves the size unchanged, the pixels are copied one to one without a
          // stretch.
          if (w == bm.bmWidth && h == bm.bmHeight)
            BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
          else
            StretchBlt(dc, x, y, w, h, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
          // The bitmap is taken out of the memory context before that goes, so it can be selected
          // elsewhere later.
          SelectObject(mem, old);
          DeleteDC(mem);
        }
      }
      break;
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT di;
      di.CtlType = ODT_STATIC;
      di.CtlID = UINT(Id());
      di.itemAction = ODA_DRAWENTIRE;
      di.itemState = Enabled() ? 0u : UINT(ODS_DISABLED);
      di.hwndItem = m_hwnd;
      di.hDC = dc;
      di.rcItem = c;
      // SendMessageA returns after the parent has drawn, so the local structure and the paint
      // context are still valid while it works.
      if (HWND parent = GetParent(m_hwnd))
        SendMessageA(parent, WM_DRAWITEM, WPARAM(di.CtlID), reinterpret_cast<LPARAM>(&di));
      break;
    }
    default: {
      if (bg)
        FillRect(dc, &c, bg);
      UINT format = kind == SS_CENTER ? DT_CENTER : kind == SS_RIGHT ? DT_RIGHT : DT_LEFT;
      // For text this style means vertical centring, which DrawText does for single lines, so
      // wrapping is off here.
      if (Style() & SS_CENTERIMAGE)
        format |= DT_SINGLELINE | DT_VCENTER;
      else if (kind == SS_LEFTNOWORDWRAP || kind == SS_SIMPLE)
        format |= DT_EXPANDTABS;
      else
        format |= DT_WORDBREAK | DT_EXPANDTABS;
      if (Style() & SS_NOPREFIX)
        format |= DT_NOPREFIX;
      if (Style() & SS_ENDELLIPSIS)
        format |= DT_END_ELLIPSIS;
      if (Style() & SS_PATHELLIPSIS)
        format |= DT_PATH_ELLIPSIS;
      ui_text(dc, Font(), Text(), c, format, Enabled());
      break;
    }
    }
    // Drawn last, so that the content of any kind cannot cover the sunken edge.
    if (Style() & SS_SUNKEN) {
      RECT e = c;
      ui_frame(dc, e, COLOR_BTNSHADOW);
    }
    EndPaint(m_hwnd, &ps);
  }
};

} // namespace

LRESULT ui_static_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  return ui_ctl_proc<UiStatic>(hwnd, message, wParam, lParam);
}

// Stands in for the platform function of the same name. The three unnamed parameters, which are
// the animation step, the flicker-free brush and the flags, have no effect. FALSE means a null
// context, an unknown handle or an icon without a usable picture.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT)
{
  UINT id = 0;
  int size = 0;
  if (!dc || !ui_icon_from_handle(icon, id, size))
    return FALSE;
  // Without a size the icon is drawn at the size it was loaded at.
  const int w = width > 0 ? width : size > 0 ? size : kIconSize;
  // Width and height fall back separately: width 16 and height 0 with a loaded size of 48 give 16
  // by 48.
  const int h = height > 0 ? height : size > 0 ? size : kIconSize;
  // A resource with the same id wins over a system icon, and one without pixels fails here instead
  // of falling through.
  if (const UiImage* image = ui_find_image(UiResourceType::Icon, id)) {
    if (!image->pixels || image->width <= 0 || image->height <= 0)
      return FALSE;
    // Alpha-tested: pixels with alpha below half are left alone.
    for (int row = 0; row < h; ++row) {
      // Nearest pixel scaling. From 32 rows to 48, target row 2 reads source row 1 and row 47
      // reads row 31, so the index stays below the image height.
      const int sy = row * image->height / h;
      for (int col = 0; col < w; ++col) {
        const int sx = col * image->width / w;
        const std::uint32_t p = image->pixels[std::size_t(sy) * std::size_t(image->width) + std::size_t(sx)];
        if ((p >> 24) >= 0x80)
          SetPixel(dc, x + col, y + row, RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p)));
      }
    }
    return TRUE;
  }
  if (id >= IDI_APPLICATION_ID && id <= IDI_INFORMATION_ID) {
    // System icons are square, so the smaller side decides: 16 by 24 is drawn at 16, from the top
    // left corner.
    DrawSystemIcon(dc, x, y, std::min(w, h), id);
    return TRUE;
  }
  return FALSE;
}
