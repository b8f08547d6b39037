// Invalidation and painting, device contexts over window surfaces, scrolling, composition and
// presentation of top-level windows.

#include <algorithm>
#include <cstring>

#include "platform/base/Threads.h"
#include "platform/ui/core/UiBackend.h"
#include "platform/ui/core/UiCompose.h"
#include "platform/ui/core/UiInternal.h"

namespace {

// The drawing target of a window DC: the window's part of its top-level surface, clipped by
// the client areas of its ancestors and, for a paint DC, by the area being painted.
class UiWindowSource : public GdiSurfaceSource {
public:
  // The paint area is copied, so the caller's rectangle may go away while the DC lives on;
  // BeginPaint passes a local one.
  UiWindowSource(HWND hwnd, bool window, const RECT* paintClip) : m_hwnd(hwnd), m_window(window)
  {
    if (paintClip) {
      m_hasClip = true;
      m_clip = *paintClip;
    }
  }

  // Works from the window handle rather than a kept pointer: each call looks the window up again,
  // so a window that has moved gives its new place and one that is gone gives false.
  bool Resolve(GdiTarget& t) override
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(m_hwnd);
    UiWindow* top = w ? ui_window(ui_top_level_of(m_hwnd)) : nullptr;
    if (!w || !top || !top->surface)
      return false;
    // In surface coordinates. With the client area at (10, 30) of the top-level surface, the DC's
    // (0, 0) is surface pixel (10, 30).
    const RECT area = m_window ? ui_window_in_surface(m_hwnd) : ui_client_in_surface(m_hwnd);
    t.raster = top->surface->Raster();
    t.origin = { area.left, area.top };
    RECT clip = area;
    // A child may reach beyond its parent, and all share one surface, so each ancestor's client
    // area cuts the clip. Siblings are not cut out.
    for (HWND p = w->parent; p; p = ui_window(p) ? ui_window(p)->parent : nullptr) {
      const RECT pc = ui_client_in_surface(p);
      IntersectRect(&clip, &clip, &pc);
    }
    if (m_hasClip) {
      RECT pc = m_clip;
      // The paint area is in client coordinates, the clip in surface coordinates, hence the shift
      // before they are intersected.
      OffsetRect(&pc, area.left, area.top);
      IntersectRect(&clip, &clip, &pc);
    }
    // A hidden window still resolves, but with an empty clip: drawing calls go through and change
    // no pixel.
    if (!ui_is_really_visible(m_hwnd))
      clip = {};
    t.clip = clip;
    return true;
  }

private:
  HWND m_hwnd;
  bool m_window;
  bool m_hasClip { false };
  RECT m_clip {};
};

// Draws a bevel one pixel wide just inside r. The top and left lines stop a pixel short, so the
// top-right and bottom-left corners take the bottomRight colour: in a 10 x 10 box the top line
// covers x 0 to 8, the bottom one x 0 to 9.
void Edge(HDC dc, RECT r, int topLeft, int bottomRight)
{
  HBRUSH tl = GetSysColorBrush(topLeft), br = GetSysColorBrush(bottomRight);
  RECT s;
  SetRect(&s, r.left, r.top, r.right - 1, r.top + 1);
  FillRect(dc, &s, tl);
  SetRect(&s, r.left, r.top, r.left + 1, r.bottom - 1);
  FillRect(dc, &s, tl);
  SetRect(&s, r.left, r.bottom - 1, r.right, r.bottom);
  FillRect(dc, &s, br);
  SetRect(&s, r.right - 1, r.top, r.right, r.bottom);
  FillRect(dc, &s, br);
}

// Copies the contents set with ui_set_window_content over the surface's pixels in out, which must
// hold width * height of them. Recurses through the children; a window without WS_VISIBLE ends its
// branch, its children included. The caller holds the UI lock.
void Overlay(std::vector<std::uint32_t>& out, int width, int height, HWND hwnd)
{
  UiWindow* w = ui_window(hwnd);
  if (!w || !(w->style & WS_VISIBLE))
    return;
  if (!w->content.empty()) {
    RECT clip = ui_client_in_surface(hwnd);
    const RECT client = clip;
    for (HWND p = w->parent; p; p = ui_window(p) ? ui_window(p)->parent : nullptr) {
      const RECT pc = ui_client_in_surface(p);
      IntersectRect(&clip, &clip, &pc);
    }
    // Windows may lie partly outside the surface; this bound keeps every index into out valid.
    RECT bounds { 0, 0, width, height };
    IntersectRect(&clip, &clip, &bounds);
    // Row by row: the part of each content row inside the clip.
    const int right = std::min<int>(clip.right, client.left + w->contentWidth);
    for (int y = clip.top; y < clip.bottom && clip.left < right; ++y) {
      const int cy = y - client.top;
      // A content smaller than the client area leaves the surface's own pixels showing in the
      // rest, below it and to its right.
      if (cy >= w->contentHeight)
        break;
      const std::uint32_t* from = &w->content[std::size_t(cy) * w->contentWidth + std::size_t(clip.left - client.left)];
      std::copy(from, from + (right - clip.left), &out[std::size_t(y) * width + std::size_t(clip.left)]);
    }
  }
  // Back to front: what is copied later covers what came before, so the first child in the list
  // ends up on top.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
    Overlay(out, width, height, *it);
}

// Looks through the whole subtree, hidden windows too. PresentTopLevel uses the answer to skip
// composing when there is nothing to lay over the surface.
bool HasContent(HWND hwnd)
{
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return false;
  if (!w->content.empty())
    return true;
  for (HWND c : w->children)
    if (HasContent(c))
      return true;
  return false;
}

} // namespace

// The DC shares ownership of its source. The caller ends it with DeleteDC or ReleaseDC, except for
// a window's own DC, which GetDC stores in the window.
HDC ui_paint_dc(HWND hwnd, const RECT* clip, bool window)
{
  return gdi_create_surface_dc(std::make_shared<UiWindowSource>(hwnd, window, clip), hwnd);
}

// ReleaseDC leaves a window's own DC alive, so it is deleted here. Clearing the field makes a
// second call harmless and lets GetDC create a new one.
void ui_release_window_dc(UiWindow& w)
{
  if (w.ownDc) {
    DeleteDC(w.ownDc);
    w.ownDc = nullptr;
  }
}

// The flag sits on the top-level window because its surface is what gets presented, whichever
// descendant was drawn on.
void ui_mark_present(HWND hwnd)
{
  UiGuard lock(ui_lock());
  if (UiWindow* top = ui_window(ui_top_level_of(hwnd)))
    top->presentPending = true;
}

// Reaches direct children only; grandchildren follow when the child itself goes through
// BeginPaint. The hits are gathered under the lock and invalidated after it is released.
void ui_invalidate_children(HWND hwnd, const RECT& clientRect)
{
  std::vector<std::pair<HWND, RECT>> hits;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return;
    for (HWND c : w->children) {
      UiWindow* cw = ui_window(c);
      RECT overlap;
      if (cw && (cw->style & WS_VISIBLE) && IntersectRect(&overlap, &cw->rect, &clientRect)) {
        // From the parent's client coordinates to the child's. A child at (10, 20) with a 2-pixel
        // border, hit at (10, 20)-(30, 40), gets (-2, -2)-(18, 18); InvalidateRect then cuts that
        // to its client area.
        OffsetRect(&overlap, -cw->rect.left, -cw->rect.top);
        const int b = ui_border_width(cw->style, cw->exStyle, true);
        OffsetRect(&overlap, -b, -b);
        hits.push_back({ c, overlap });
        // The parent's painting covers the child's frame and scroll bars as well.
        if (b || (cw->style & (WS_HSCROLL | WS_VSCROLL)))
          cw->frameDirty = true;
      }
    }
  }
  for (auto& [c, r] : hits)
    InvalidateRect(c, &r, TRUE);
}

// The pending area is one rectangle, not a region. Without a window, all top-level windows are
// invalidated whole, with frames and children, and rect is ignored.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase)
{
  if (!hwnd) {
    std::vector<HWND> tops;
    {
      UiGuard lock(ui_lock());
      tops = ui_top_levels();
    }
    for (HWND t : tops)
      RedrawWindow(t, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    return TRUE;
  }
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return FALSE;
  RECT client;
  GetClientRect(hwnd, &client);
  RECT r = client;
  if (rect && !IntersectRect(&r, rect, &client))
    return TRUE;
  if (IsRectEmpty(&r))
    return TRUE;
  // The union is the bounding box: (0,0)-(10,10) and (90,90)-(100,100) together make the whole
  // (0,0)-(100,100) pending.
  UnionRect(&w->update, &w->update, &r);
  // Erasing is only ever switched on here; a later call with erase FALSE does not take back an
  // earlier request.
  if (erase)
    w->erasePending = true;
  // The queue is that of the window's own thread, which need not be the calling one.
  ui_queue(w->threadId).signalled.store(true);
  return TRUE;
}

// A single rectangle cannot have a hole, so a part is validated only if it covers all that is
// pending. With (0,0)-(100,100) pending, validating its upper half changes nothing.
BOOL ValidateRect(HWND hwnd, const RECT* rect)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return FALSE;
  RECT covered;
  if (!rect || (IntersectRect(&covered, rect, &w->update) && EqualRect(&covered, &w->update))) {
    w->update = {};
    w->erasePending = false;
  }
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return FALSE;
  if (rect)
    *rect = w->update;
  return IsRectEmpty(&w->update) ? FALSE : TRUE;
}

// Paints at once if anything is pending, a dirty frame alone being enough. WM_PAINT is sent after
// the lock is released, since it runs the window procedure. For a hidden window nothing is sent
// and the area stays pending.
BOOL UpdateWindow(HWND hwnd)
{
  bool paint;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return FALSE;
    paint = (!IsRectEmpty(&w->update) || w->frameDirty) && ui_is_really_visible(hwnd);
  }
  if (paint)
    SendMessageA(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

// The region argument is ignored; only rect counts. The steps run in a fixed order: mark,
// validate, drop the erase, paint, then the children, so that a parent's painting does not cover
// what its children have just drawn.
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags)
{
  if (!hwnd) {
    std::vector<HWND> tops;
    {
      UiGuard lock(ui_lock());
      tops = ui_top_levels();
    }
    for (HWND t : tops)
      RedrawWindow(t, rect, nullptr, flags);
    return TRUE;
  }
  if (!IsWindow(hwnd))
    return FALSE;
  std::vector<HWND> children;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (flags & RDW_FRAME)
      w->frameDirty = true;
    // A copy of the list, because painting below may create or destroy children; the IsWindow test
    // in the recursive call catches those that are gone.
    if (flags & RDW_ALLCHILDREN)
      children = w->children;
  }
  if (flags & RDW_INVALIDATE)
    InvalidateRect(hwnd, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
  if (flags & RDW_VALIDATE)
    ValidateRect(hwnd, rect);
  // Comes after the invalidation and also cancels an erase that was pending before this call.
  if (flags & RDW_NOERASE) {
    UiGuard lock(ui_lock());
    if (UiWindow* w = ui_window(hwnd))
      w->erasePending = false;
  }
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW))
    UpdateWindow(hwnd);
  // rect is in this window's coordinates, so children are redrawn whole rather than with a
  // rectangle that means another place to them.
  for (HWND c : children)
    RedrawWindow(c, nullptr, nullptr, flags & ~DWORD(RDW_FRAME));
  return TRUE;
}

// Order matters: take the pending state, paint the frame, create the DC, erase, then invalidate
// the children. The caller must pass the result to EndPaint.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint)
{
  if (!paint)
    return nullptr;
  *paint = PAINTSTRUCT {};
  bool frame, erase;
  RECT update;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return nullptr;
    frame = w->frameDirty;
    erase = w->erasePending;
    update = w->update;
    // Cleared before any message is sent, so whatever is invalidated during the painting stays
    // pending for the next WM_PAINT.
    w->frameDirty = false;
    w->erasePending = false;
    w->update = {};
  }
  if (frame)
    SendMessageA(hwnd, WM_NCPAINT, 1, 0);
  HDC dc = ui_paint_dc(hwnd, &update, false);
  paint->hdc = dc;
  paint->rcPaint = update;
  // The handler answers non-zero when it has erased; fErase is TRUE only if an erase was due and
  // the handler left it to the caller.
  if (erase)
    paint->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  // Painting covers the children's pixels in the shared surface: they paint again after it.
  ui_invalidate_children(hwnd, update);
  ui_mark_present(hwnd);
  return dc;
}

// BeginPaint makes a fresh DC even for CS_OWNDC windows, so it can be deleted here. The window is
// marked again because a presentation during the painting would have cleared the flag.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint)
{
  if (!paint)
    return FALSE;
  ui_mark_present(hwnd);
  return DeleteDC(paint->hdc);
}

HDC GetDC(HWND hwnd)
{
  if (!hwnd)
    return CreateCompatibleDC(nullptr); // the screen: measuring only
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return nullptr;
  ui_mark_present(hwnd);
  // A CS_OWNDC window gets one DC, created at the first call and handed out again each time; it
  // has no paint clip, and its place is looked up by its source.
  if (w->cls->wc.style & CS_OWNDC) {
    if (!w->ownDc)
      w->ownDc = ui_paint_dc(hwnd, nullptr, false);
    return w->ownDc;
  }
  return ui_paint_dc(hwnd, nullptr, false);
}

HDC GetWindowDC(HWND hwnd)
{
  if (!IsWindow(hwnd))
    return nullptr;
  ui_mark_present(hwnd);
  return ui_paint_dc(hwnd, nullptr, true);
}

// Deletes any DC but the window's own, which stays for the next GetDC.
int ReleaseDC(HWND hwnd, HDC dc)
{
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (w && w->ownDc == dc)
      return 1;
  }
  return DeleteDC(dc) ? 1 : 0;
}

HWND WindowFromDC(HDC dc) { return static_cast<HWND>(gdi_dc_owner(dc)); }

// Moves the pixels in the shared surface, then the pending area, then the children, and last
// invalidates the strips that came into view. rect and clip both narrow the area that moves.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip)
{
  std::vector<HWND> children;
  RECT area;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    UiWindow* top = w ? ui_window(ui_top_level_of(hwnd)) : nullptr;
    if (!w || !top || !top->surface)
      return FALSE;
    RECT client;
    GetClientRect(hwnd, &client);
    area = client;
    if (rect)
      IntersectRect(&area, &area, rect);
    if (clip)
      IntersectRect(&area, &area, clip);
    const RECT inSurface = ui_client_in_surface(hwnd);
    RECT s = area;
    OffsetRect(&s, inSurface.left, inSurface.top);
    UiSurface& surf = *top->surface;
    const int w0 = s.right - s.left, h0 = s.bottom - s.top;
    if (w0 > 0 && h0 > 0) {
      // Source and target overlap, so the pixels are read from a copy. With dy = -10 and 100 rows,
      // row 0 takes row 10, and rows 90 to 99 have no source and wait for repainting.
      std::vector<std::uint32_t> copy(std::size_t(w0) * std::size_t(h0));
      for (int y = 0; y < h0; ++y)
        std::memcpy(&copy[std::size_t(y) * w0], &surf.pixels[std::size_t(s.top + y) * surf.width + s.left], std::size_t(w0) * 4);
      for (int y = 0; y < h0; ++y) {
        const int sy = y - dy;
        if (sy < 0 || sy >= h0)
          continue;
        for (int x = 0; x < w0; ++x) {
          const int sx = x - dx;
          if (sx >= 0 && sx < w0)
            surf.pixels[std::size_t(s.top + y) * surf.width + s.left + x] = copy[std::size_t(sy) * w0 + sx];
        }
      }
    }
    // Stale pixels have moved with the rest, so the area still to be painted moves along.
    if (!IsRectEmpty(&w->update))
      OffsetRect(&w->update, dx, dy);
    // Children move only when the whole client area scrolls, not for a part given by rect.
    if (!rect)
      children = w->children;
    ui_mark_present(hwnd);
  }
  for (HWND c : children) {
    RECT r;
    {
      UiGuard lock(ui_lock());
      r = ui_window(c)->rect;
    }
    // No redraw: the children's pixels lie in the same surface and have already been moved.
    SetWindowPos(c, nullptr, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  }
  // What scrolled in is invalid.
  RECT exposed[2] = { area, area };
  // For dx = 5 the leftmost 5 columns are exposed, for dx = -5 the rightmost. The limits keep the
  // strip inside the area when the distance exceeds its size.
  if (dx > 0)
    exposed[0].right = std::min<LONG>(area.right, area.left + dx);
  else if (dx < 0)
    exposed[0].left = std::max<LONG>(area.left, area.right + dx);
  else
    exposed[0] = {};
  if (dy > 0)
    exposed[1].bottom = std::min<LONG>(area.bottom, area.top + dy);
  else if (dy < 0)
    exposed[1].top = std::max<LONG>(area.top, area.bottom + dy);
  else
    exposed[1] = {};
  for (const RECT& r : exposed)
    if (!IsRectEmpty(&r))
      InvalidateRect(hwnd, &r, TRUE);
  return TRUE;
}

// ---- default painting of the frame and background

LRESULT ui_default_erase(HWND hwnd, HDC dc)
{
  HBRUSH brush;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return 0;
    brush = w->cls->wc.hbrBackground;
  }
  // Without a class brush the answer is 0, which BeginPaint passes on as fErase.
  if (!brush)
    return 0;
  RECT box;
  if (GetClipBox(dc, &box) == ERROR)
    return 0;
  // Only the clip box is filled; for a paint DC that lies within the area being painted.
  FillRect(dc, &box, brush);
  return 1;
}

void ui_default_ncpaint(HWND hwnd)
{
  DWORD style, exStyle;
  bool child;
  {
    UiGuard lock(ui_lock());
    UiWindow* w = ui_window(hwnd);
    if (!w)
      return;
    style = w->style;
    exStyle = w->exStyle;
    child = w->parent != nullptr;
  }
  if (ui_border_width(style, exStyle, child) == 0)
    return;
  HDC dc = GetWindowDC(hwnd);
  RECT r;
  GetWindowRect(hwnd, &r);
  // GetWindowRect gives screen coordinates, while a window DC starts at the window's own corner.
  OffsetRect(&r, -r.left, -r.top);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so it must be compared whole; one bit alone
  // is a plain border. For a captioned top-level window no outer border is drawn here, only the
  // client edge.
  const bool captioned = !child && (style & WS_CAPTION) == WS_CAPTION;
  if (!captioned && (style & WS_THICKFRAME)) {
    RECT inner = r;
    // Four rings of one pixel: two bevels, then two in the face colour.
    for (int i = 0; i < 4; ++i) {
      if (i == 0)
        Edge(dc, inner, COLOR_3DLIGHT, COLOR_3DDKSHADOW);
      else if (i == 1)
        Edge(dc, inner, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
      else
        FrameRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
      InflateRect(&inner, -1, -1);
    }
    r = inner;
  } else if (!captioned && (style & (WS_BORDER | WS_DLGFRAME))) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  // Two more pixels, sunken, inside whatever border was drawn above.
  if (exStyle & WS_EX_CLIENTEDGE) {
    Edge(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    InflateRect(&r, -1, -1);
    Edge(dc, r, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  }
  ReleaseDC(hwnd, dc);
}

// ---- composition

bool ui_set_window_content(HWND hwnd, const std::uint32_t* pixels, int width, int height)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(hwnd);
  if (!w)
    return false;
  // Null takes the content away, and the surface's own pixels show again.
  if (!pixels) {
    w->content.clear();
    w->contentWidth = w->contentHeight = 0;
  } else {
    // Checked before the pixels are read; a refused size leaves the previous content in place.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
      return false;
    // Copied, so the caller may reuse its buffer. Rows must follow each other without padding.
    w->content.assign(pixels, pixels + std::size_t(width) * std::size_t(height));
    w->contentWidth = width;
    w->contentHeight = height;
  }
  ui_mark_present(hwnd);
  return true;
}

// Accepts any window of the tree and composes its whole top-level window. The contents go into the
// copy in out, never into the surface, so what was drawn beneath them is kept. On failure the
// outputs are untouched.
bool ui_compose_window(HWND hwnd, std::vector<std::uint32_t>& out, int& width, int& height)
{
  UiGuard lock(ui_lock());
  HWND top = ui_top_level_of(hwnd);
  UiWindow* t = ui_window(top);
  if (!t || !t->surface)
    return false;
  width = t->surface->width;
  height = t->surface->height;
  out = t->surface->pixels;
  Overlay(out, width, height, top);
  return true;
}

namespace {

// Composes the top-level window h and hands it to the backend.
void PresentTopLevel(HWND h)
{
  UiGuard lock(ui_lock());
  UiWindow* w = ui_window(h);
  if (!w)
    return;
  if (!HasContent(h)) {
    // Without contents the surface is handed over as it is, sparing the copy; the lock is held
    // meanwhile.
    ui_backend().Present(w->native, w->surface->Raster());
    return;
  }
  // Kept from one presentation to the next: a fresh buffer of a window's size each time costs
  // more in page faults than composing it.
  thread_local std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;
  ui_compose_window(h, pixels, width, height);
  GdiRaster r { reinterpret_cast<std::uint8_t*>(pixels.data()), std::ptrdiff_t(width) * 4, width, height };
  ui_backend().Present(w->native, r);
}

} // namespace

// Presents what is due among the thread's top-level windows. Those without a native window keep
// their flag.
void ui_present_pending(DWORD threadId)
{
  std::vector<HWND> due;
  {
    UiGuard lock(ui_lock());
    for (HWND h : ui_top_levels()) {
      UiWindow* w = ui_window(h);
      if (w && w->threadId == threadId && w->presentPending && w->native) {
        // Cleared before presenting, so drawing that follows asks for another round. A hidden
        // window loses its flag without being presented.
        w->presentPending = false;
        if (w->style & WS_VISIBLE)
          due.push_back(h);
      }
    }
  }
  for (HWND h : due)
    PresentTopLevel(h);
}

// The same for the one top-level window that holds hwnd, whichever thread owns it.
void ui_present_window(HWND hwnd)
{
  HWND top = nullptr;
  {
    UiGuard lock(ui_lock());
    top = ui_top_level_of(hwnd);
    UiWindow* w = ui_window(top);
    if (!w || !w->presentPending || !w->native)
      return;
    w->presentPending = false;
    if (!(w->style & WS_VISIBLE))
      return;
  }
  PresentTopLevel(top);
}

void ui_present_now() { ui_present_pending(GetCurrentThreadId()); }
