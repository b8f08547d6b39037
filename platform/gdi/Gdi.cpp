/*
 * Implements a software GDI: handles stand for objects and device contexts in two tables, and
 * drawing writes 32-bit pixels straight into a raster. A drawing call finds the device context
 * with gdi_dc, lets GdiDc::Resolve work out raster, origin and clip, moves its coordinates by that
 * origin and paints inside the clip. Objects are held by shared pointers, so one that is deleted
 * while selected lives on until the last device context lets go. One mutex guards the tables and
 * system colours; it is not recursive, so functions ending in Locked expect it held.
 */
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/GdiLine.h"
#include "platform/gdi/GdiObjects.h"

namespace {

// Guards the handle tables and the system colours. Never held while drawing.
std::mutex& TableMutex()
{
  // Function-local statics are built on first use, so other static initializers can already call
  // in here; the same holds for the two tables below.
  static std::mutex m;
  return m;
}
std::unordered_map<std::uintptr_t, std::shared_ptr<GdiObject>>& Objects()
{
  static std::unordered_map<std::uintptr_t, std::shared_ptr<GdiObject>> objects;
  return objects;
}
std::unordered_map<std::uintptr_t, std::unique_ptr<GdiDc>>& Dcs()
{
  static std::unordered_map<std::uintptr_t, std::unique_ptr<GdiDc>> dcs;
  return dcs;
}
// Handles look like aligned pointers and are never reused.
std::uintptr_t g_nextHandle = 0x10000; // guarded by TableMutex

std::uintptr_t NextHandle()
{
  // The first handle is 0x10010. Objects and device contexts draw from this one counter, so a
  // number is never in both tables, and handles stay clear of null and of the small colour indices
  // FillRect accepts.
  g_nextHandle += 0x10;
  return g_nextHandle;
}

// Largest bitmap accepted: 2^26 pixels (256 MiB at 32 bits).
constexpr long long kMaxBitmapPixels = 1LL << 26;
// Side limit, checked besides the pixel count: 65536 x 1024 is just accepted, 65536 x 1025 is too
// many pixels.
constexpr int kMaxBitmapSide = 1 << 16;

// The default colours of the desktop scheme, indexed by COLOR_*.
const COLORREF kDefaultSysColors[kSysColorCount] = {
  RGB(200, 200, 200), RGB(0, 0, 0), RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240), RGB(255, 255, 255),
  RGB(100, 100, 100), RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0), RGB(180, 180, 180), RGB(244, 247, 252),
  RGB(171, 171, 171), RGB(51, 153, 255), RGB(255, 255, 255), RGB(240, 240, 240), RGB(160, 160, 160),
  RGB(109, 109, 109), RGB(0, 0, 0), RGB(67, 78, 84), RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227),
  RGB(0, 0, 0), RGB(255, 255, 225), RGB(0, 0, 0), RGB(0, 102, 204), RGB(185, 209, 234), RGB(215, 228, 242),
  RGB(51, 153, 255), RGB(240, 240, 240),
};
COLORREF g_sysColors[kSysColorCount]; // guarded by TableMutex
bool g_sysColorsInit = false;

// The caller holds TableMutex and has checked the index. The first call copies the defaults in.
COLORREF SysColorLocked(int index)
{
  if (!g_sysColorsInit) {
    std::memcpy(g_sysColors, kDefaultSysColors, sizeof(g_sysColors));
    g_sysColorsInit = true;
  }
  return g_sysColors[index];
}

// Handles of the shared objects, which DeleteObject leaves in place. Slots that Stock does not
// fill stay null.
struct StockSet {
  HGDIOBJ objects[18] {};
  HGDIOBJ sysBrushes[kSysColorCount] {};
  HGDIOBJ halftone { nullptr };
  // The 1 x 1 bitmap a memory device context starts with.
  HGDIOBJ defaultBitmap { nullptr };
};

// The caller holds TableMutex. The object learns its own handle here, which SelectObject later
// returns as the previous object.
HGDIOBJ RegisterLocked(std::shared_ptr<GdiObject> object)
{
  const std::uintptr_t h = NextHandle();
  object->m_handle = reinterpret_cast<HGDIOBJ>(h);
  Objects()[h] = std::move(object);
  return reinterpret_cast<HGDIOBJ>(h);
}

std::shared_ptr<GdiBrush> MakeBrush(UINT style, COLORREF color)
{
  auto b = std::make_shared<GdiBrush>();
  b->m_style = style;
  b->m_color = color;
  return b;
}
std::shared_ptr<GdiPen> MakePen(int style, int width, COLORREF color)
{
  auto p = std::make_shared<GdiPen>();
  p->m_style = style;
  // Width 0 means one pixel; negative widths end up there too.
  p->m_width = std::max(1, width);
  p->m_color = color;
  return p;
}

LOGFONTA MakeLogFont(int height, int weight, const char* face)
{
  LOGFONTA lf {};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = ANSI_CHARSET;
  // The last byte of the zeroed array is not written, so the name stays terminated.
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return lf;
}

// Builds the shared objects on first use, under the lock, and returns the filled set from then on.
// It takes TableMutex itself, so a caller must not hold it.
StockSet& Stock()
{
  static StockSet set;
  static bool made = false;
  std::lock_guard<std::mutex> lock(TableMutex());
  if (made)
    return set;
  made = true;
  // Registers through RegisterLocked because the lock is already held; gdi_register would lock it
  // again. m_stock makes DeleteObject leave the object alone.
  auto stock = [](std::shared_ptr<GdiObject> o) {
    o->m_stock = true;
    return RegisterLocked(std::move(o));
  };
  set.objects[WHITE_BRUSH] = stock(MakeBrush(BS_SOLID, RGB(255, 255, 255)));
  set.objects[LTGRAY_BRUSH] = stock(MakeBrush(BS_SOLID, RGB(192, 192, 192)));
  set.objects[GRAY_BRUSH] = stock(MakeBrush(BS_SOLID, RGB(128, 128, 128)));
  set.objects[DKGRAY_BRUSH] = stock(MakeBrush(BS_SOLID, RGB(64, 64, 64)));
  set.objects[BLACK_BRUSH] = stock(MakeBrush(BS_SOLID, RGB(0, 0, 0)));
  set.objects[NULL_BRUSH] = stock(MakeBrush(BS_NULL, 0));
  set.objects[WHITE_PEN] = stock(MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
  set.objects[BLACK_PEN] = stock(MakePen(PS_SOLID, 1, RGB(0, 0, 0)));
  set.objects[NULL_PEN] = stock(MakePen(PS_NULL, 1, 0));
  auto font = [&](const LOGFONTA& lf) {
    auto f = std::make_shared<GdiFont>();
    f->m_logFont = lf;
    return stock(f);
  };
  set.objects[OEM_FIXED_FONT] = font(MakeLogFont(12, FW_NORMAL, "Courier"));
  set.objects[ANSI_FIXED_FONT] = font(MakeLogFont(12, FW_NORMAL, "Courier"));
  set.objects[ANSI_VAR_FONT] = font(MakeLogFont(12, FW_NORMAL, "MS Sans Serif"));
  set.objects[SYSTEM_FONT] = font(MakeLogFont(16, FW_BOLD, "System"));
  set.objects[DEVICE_DEFAULT_FONT] = font(MakeLogFont(16, FW_BOLD, "System"));
  set.objects[SYSTEM_FIXED_FONT] = font(MakeLogFont(16, FW_NORMAL, "Fixedsys"));
  // A negative height is a character height; the positive heights above are cell heights.
  set.objects[DEFAULT_GUI_FONT] = font(MakeLogFont(-11, FW_NORMAL, "MS Shell Dlg"));
  for (int i = 0; i < kSysColorCount; ++i) {
    auto b = MakeBrush(BS_SOLID, 0);
    // The brush remembers the index, not a colour, so it follows later SetSysColors calls.
    b->m_sysColor = i;
    set.sysBrushes[i] = stock(b);
  }
  auto halftone = MakeBrush(BS_PATTERN, 0);
  // Rows 0x55 and 0xAA alternate into a checkerboard: in row 0 the odd columns are set, in row 1
  // the even ones.
  for (int i = 0; i < 8; ++i)
    halftone->m_pattern[i] = (i & 1) ? 0xAA : 0x55;
  set.halftone = stock(halftone);
  auto bitmap = std::make_shared<GdiBitmap>();
  bitmap->m_pixels.assign(1, 0);
  // The raster points into the object's own pixel vector: one row of 4 bytes, 1 x 1. The vector
  // must not be resized afterwards.
  bitmap->m_raster = { reinterpret_cast<std::uint8_t*>(bitmap->m_pixels.data()), 4, 1, 1 };
  set.defaultBitmap = stock(bitmap);
  return set;
}

template <typename T> std::shared_ptr<T> StockAs(int index, GdiKind kind) { return gdi_lookup_as<T>(Stock().objects[index], kind); }

// Reads the system colour at the time of use. GetSysColor takes TableMutex, so this must not run
// with the lock held.
COLORREF BrushColor(const GdiBrush& b)
{
  if (b.m_sysColor >= 0)
    return GetSysColor(b.m_sysColor);
  return b.m_color;
}

// Intersects r with clip in place and tells whether any area is left. On false r can be left with
// crossed edges, so callers that go on using it reset it to empty.
bool ClipRect(RECT& r, const RECT& clip)
{
  r.left = std::max(r.left, clip.left);
  r.top = std::max(r.top, clip.top);
  r.right = std::min(r.right, clip.right);
  r.bottom = std::min(r.bottom, clip.bottom);
  return r.left < r.right && r.top < r.bottom;
}

// Writes one pixel in raster coordinates if it lies in the clip, which is what keeps lines and
// wide pens inside the raster.
void PutPixel(const GdiTarget& t, int x, int y, std::uint32_t pixel, int rop2)
{
  if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom)
    return;
  std::uint32_t& d = t.raster.Row(y)[x];
  switch (rop2) {
  case R2_XORPEN:
    // The mask leaves the top byte of the pixel unchanged; applying the same colour twice restores
    // the pixel.
    d ^= pixel & 0xFFFFFF;
    break;
  case R2_NOT:
    d ^= 0xFFFFFF;
    break;
  case R2_NOP:
    break;
  case R2_BLACK:
    d = 0;
    break;
  case R2_WHITE:
    d = 0xFFFFFF;
    break;
  default:
    d = pixel;
    break;
  }
}

// Draws one pen point (a square of the pen's width centred on the point).
void PenPoint(const GdiTarget& t, const GdiPen& pen, int x, int y, int rop2)
{
  const std::uint32_t pixel = gdi_pixel(pen.m_color);
  if (pen.m_width <= 1) {
    PutPixel(t, x, y, pixel, rop2);
    return;
  }
  // Width 3 covers offsets -1 to 1; width 4 covers -2 to 1, so an even pen leans to the left and
  // top.
  const int lo = -(pen.m_width / 2);
  for (int dy = lo; dy < lo + pen.m_width; ++dy)
    for (int dx = lo; dx < lo + pen.m_width; ++dx)
      PutPixel(t, x + dx, y + dy, pixel, rop2);
}

// A line in raster coordinates, end point excluded.
void DrawLine(const GdiTarget& t, const GdiPen& pen, int x0, int y0, int x1, int y1, int rop2)
{
  if (pen.m_style == PS_NULL)
    return;
  int step = 0;
  gdi_line_pixels(x0, y0, x1, y1, [&](int x, int y) {
    bool on = true;
    // Only thin pens are broken up. A dot is every other pixel; a dash is 18 on and 6 off;
    // dash-dot is 12 on, 4 off, 4 on, 4 off. The count starts at 0 for each line, so every segment
    // of a Polyline begins a new pattern.
    if (pen.m_width <= 1) {
      if (pen.m_style == PS_DOT)
        on = (step & 1) == 0;
      else if (pen.m_style == PS_DASH)
        on = (step % 24) < 18;
      else if (pen.m_style == PS_DASHDOT)
        on = (step % 24) < 12 || ((step % 24) >= 16 && (step % 24) < 20);
    }
    if (on)
      PenPoint(t, pen, x, y, rop2);
    ++step;
  });
}

// Combines one destination, source and pattern pixel. For a code it does not know it clears ok and
// returns the destination, so a caller can try a code first with zeros, as StretchBlt does.
std::uint32_t Rop3(DWORD rop, std::uint32_t dst, std::uint32_t src, std::uint32_t pat, bool& ok)
{
  ok = true;
  switch (rop) {
  case SRCCOPY:
    return src;
  case SRCPAINT:
    return dst | src;
  case SRCAND:
    return dst & src;
  case SRCINVERT:
    return dst ^ src;
  case NOTSRCCOPY:
    // The mask keeps the inverted top byte out of the result.
    return ~src & 0xFFFFFF;
  case DSTINVERT:
    return (dst ^ 0xFFFFFF) & 0xFFFFFF;
  case PATCOPY:
    return pat;
  case PATINVERT:
    return (dst ^ pat) & 0xFFFFFF;
  case BLACKNESS:
    return 0;
  case WHITENESS:
    return 0xFFFFFF;
  default:
    ok = false;
    return dst;
  }
}

// Codes not listed count as using a source. PatBlt therefore refuses them, and BitBlt passes them
// on to StretchBlt, whose trial call of Rop3 rejects unknown ones.
bool RopUsesSource(DWORD rop) { return rop != PATCOPY && rop != PATINVERT && rop != BLACKNESS && rop != WHITENESS && rop != DSTINVERT; }

std::uint32_t BrushPixelAt(const GdiTarget& t, const GdiDcState& s, const GdiBrush& brush, int x, int y)
{
  if (brush.m_style != BS_PATTERN)
    return gdi_pixel(BrushColor(brush));
  // Taking the viewport origin back out of t.origin anchors the pattern to the surface, so it does
  // not shift with the viewport. With a surface at 100, viewport 5 and brush origin 0, x = 110
  // gives 110 - (105 - 5) - 0 = 10.
  const int px = x - (t.origin.x - s.viewportOrg.x) - s.brushOrg.x;
  const int py = y - (t.origin.y - s.viewportOrg.y) - s.brushOrg.y;
  // The & 7 wraps into the 8 x 8 cell, for negative values too (-1 becomes 7). The high bit is the
  // leftmost column: px = 10 reads column 2, which is bit 5.
  const bool set = (brush.m_pattern[py & 7] >> (7 - (px & 7))) & 1;
  // A set bit takes the background colour and a clear bit the text colour.
  return gdi_pixel(set ? s.bkColor : s.textColor);
}

std::shared_ptr<GdiBitmap> NewBitmap(int width, int height, bool bottomUp)
{
  // The product is formed in 64 bits, since two sides at the limit would overflow an int before
  // the comparison.
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
      (long long)width * height > kMaxBitmapPixels)
    return nullptr;
  auto b = std::make_shared<GdiBitmap>();
  b->m_pixels.assign(std::size_t(width) * height, 0);
  b->m_bottomUp = bottomUp;
  std::uint8_t* base = reinterpret_cast<std::uint8_t*>(b->m_pixels.data());
  const std::ptrdiff_t rowBytes = std::ptrdiff_t(width) * 4;
  // Row 0 is the top row in either layout. Bottom-up memory starts with the lowest row, so the
  // raster points at the last one and steps back: with height 3 it begins at 2 * rowBytes and
  // moves by -rowBytes.
  if (bottomUp)
    b->m_raster = { base + rowBytes * (height - 1), -rowBytes, width, height };
  else
    b->m_raster = { base, rowBytes, width, height };
  return b;
}

} // namespace

// ---- handle table

HGDIOBJ gdi_register(std::shared_ptr<GdiObject> object)
{
  if (!object)
    return nullptr;
  std::lock_guard<std::mutex> lock(TableMutex());
  return RegisterLocked(std::move(object));
}

// The returned reference keeps the object alive even if another call deletes the handle meanwhile.
// Null for a handle that is not in the table.
std::shared_ptr<GdiObject> gdi_lookup(HGDIOBJ handle)
{
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Objects().find(reinterpret_cast<std::uintptr_t>(handle));
  return it == Objects().end() ? nullptr : it->second;
}

HDC gdi_register_dc(std::unique_ptr<GdiDc> dc)
{
  // Stock takes TableMutex itself, so it and the lookups run before the lock below. The context
  // enters the table only once its default pen, brush and font are in place.
  Stock();
  GdiDcState& s = dc->m_state;
  s.pen = StockAs<GdiPen>(BLACK_PEN, GdiKind::Pen);
  s.brush = StockAs<GdiBrush>(WHITE_BRUSH, GdiKind::Brush);
  s.font = StockAs<GdiFont>(SYSTEM_FONT, GdiKind::Font);
  if (dc->m_memory)
    s.bitmap = gdi_lookup_as<GdiBitmap>(Stock().defaultBitmap, GdiKind::Bitmap);
  std::lock_guard<std::mutex> lock(TableMutex());
  const std::uintptr_t h = NextHandle();
  Dcs()[h] = std::move(dc);
  return reinterpret_cast<HDC>(h);
}

// The table keeps ownership; the pointer is good until gdi_delete_dc removes the handle.
GdiDc* gdi_dc(HDC dc)
{
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Dcs().find(reinterpret_cast<std::uintptr_t>(dc));
  return it == Dcs().end() ? nullptr : it->second.get();
}

bool gdi_delete_dc(HDC dc)
{
  // Holds the context past the inner block, so it is destroyed after the lock is released.
  std::unique_ptr<GdiDc> owned;
  {
    std::lock_guard<std::mutex> lock(TableMutex());
    auto it = Dcs().find(reinterpret_cast<std::uintptr_t>(dc));
    if (it == Dcs().end())
      return false;
    owned = std::move(it->second);
    Dcs().erase(it);
  }
  // Frees the bitmap for selection into another memory device context. The stock bitmap is shared
  // and never marked.
  if (owned->m_state.bitmap && !owned->m_state.bitmap->m_stock)
    owned->m_state.bitmap->m_selected = false;
  return true;
}

// Makes a device context whose raster comes from source at each Resolve. The owner is only stored
// and handed back by gdi_dc_owner.
HDC gdi_create_surface_dc(std::shared_ptr<GdiSurfaceSource> source, void* owner)
{
  auto dc = std::make_unique<GdiDc>();
  dc->m_source = std::move(source);
  dc->m_owner = owner;
  dc->m_state.bkColor = RGB(255, 255, 255);
  return gdi_register_dc(std::move(dc));
}

void* gdi_dc_owner(HDC dc)
{
  GdiDc* d = gdi_dc(dc);
  return d ? d->m_owner : nullptr;
}

// Works out where drawing lands: the raster, the raster position of logical (0, 0), and the clip
// in raster coordinates. An empty clip still counts as success, since drawing then simply paints
// nothing; false means there is no raster to draw on.
bool GdiDc::Resolve(GdiTarget& target) const
{
  if (m_memory) {
    if (!m_state.bitmap || !m_state.bitmap->m_raster.Valid())
      return false;
    target.raster = m_state.bitmap->m_raster;
    target.origin = {};
    target.clip = { 0, 0, target.raster.width, target.raster.height };
  } else if (!m_source || !m_source->Resolve(target)) {
    return false;
  }
  // The surface origin without the viewport. The stored clip already has the viewport added by
  // IntersectClipRect, so it moves by this base alone and stays put when the viewport changes
  // later.
  const POINT base = target.origin;
  target.origin.x += m_state.viewportOrg.x;
  target.origin.y += m_state.viewportOrg.y;
  if (m_state.hasClip) {
    RECT c = m_state.clip;
    OffsetRect(&c, base.x, base.y);
    if (!ClipRect(target.clip, c))
      target.clip = {};
  }
  // This last cut to the raster is what lets the fill loops index rows without further checks.
  RECT bounds { 0, 0, target.raster.width, target.raster.height };
  if (!ClipRect(target.clip, bounds))
    target.clip = {};
  return true;
}

// Fills x0 up to but not including x1 on one row, in raster coordinates; a span that is empty or
// outside the clip writes nothing.
void gdi_fill_span(const GdiTarget& t, int x0, int x1, int y, std::uint32_t pixel)
{
  if (y < t.clip.top || y >= t.clip.bottom)
    return;
  x0 = std::max(x0, int(t.clip.left));
  x1 = std::min(x1, int(t.clip.right));
  std::uint32_t* row = t.raster.Row(y);
  for (int x = x0; x < x1; ++x)
    row[x] = pixel;
}

// Fills r, given in raster coordinates. The result is a plain copy unless rop2 is R2_XORPEN.
void gdi_fill_rect_raster(const GdiTarget& t, const GdiDcState& s, RECT r, const GdiBrush& brush, int rop2)
{
  if (brush.m_style == BS_NULL || !ClipRect(r, t.clip))
    return;
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint32_t* row = t.raster.Row(y);
    for (int x = r.left; x < r.right; ++x) {
      const std::uint32_t p = BrushPixelAt(t, s, brush, x, y);
      row[x] = rop2 == R2_XORPEN ? (row[x] ^ p) & 0xFFFFFF : p;
    }
  }
}

// ---- system colours and objects

DWORD GetSysColor(int index)
{
  // An index out of range gives 0, the same value as black.
  if (index < 0 || index >= kSysColorCount)
    return 0;
  std::lock_guard<std::mutex> lock(TableMutex());
  return SysColorLocked(index);
}

HBRUSH GetSysColorBrush(int index)
{
  if (index < 0 || index >= kSysColorCount)
    return nullptr;
  return static_cast<HBRUSH>(Stock().sysBrushes[index]);
}

BOOL SetSysColors(int count, const int* indices, const COLORREF* colors)
{
  if (count < 0 || (count > 0 && (!indices || !colors)))
    return FALSE;
  std::lock_guard<std::mutex> lock(TableMutex());
  // Loads the defaults first; otherwise the first later read would copy them over the colours set
  // here.
  SysColorLocked(0);
  // Indices out of range are skipped and the call still succeeds.
  for (int i = 0; i < count; ++i)
    if (indices[i] >= 0 && indices[i] < kSysColorCount)
      g_sysColors[indices[i]] = colors[i] & 0xFFFFFF;
  return TRUE;
}

HGDIOBJ GetStockObject(int index)
{
  // The bound is the length of the objects array; a slot inside it that Stock leaves empty also
  // gives null.
  if (index < 0 || index >= int(sizeof(StockSet::objects) / sizeof(HGDIOBJ)))
    return nullptr;
  return Stock().objects[index];
}

HBRUSH GetHalftoneBrush() { return static_cast<HBRUSH>(Stock().halftone); }

HPEN CreatePen(int style, int width, COLORREF color)
{
  if (style < PS_SOLID || style > PS_INSIDEFRAME)
    return nullptr;
  return static_cast<HPEN>(gdi_register(MakePen(style, width, color & 0xFFFFFF)));
}

HBRUSH CreateSolidBrush(COLORREF color) { return static_cast<HBRUSH>(gdi_register(MakeBrush(BS_SOLID, color & 0xFFFFFF))); }

HBRUSH CreatePatternBrush8x8(const BYTE rows[8])
{
  if (!rows)
    return nullptr;
  // The colour 0 is not used: a pattern takes its two colours from the device context when it is
  // painted.
  auto b = MakeBrush(BS_PATTERN, 0);
  std::memcpy(b->m_pattern, rows, 8);
  return static_cast<HBRUSH>(gdi_register(b));
}

HFONT CreateFontIndirectA(const LOGFONTA* logFont)
{
  if (!logFont)
    return nullptr;
  auto f = std::make_shared<GdiFont>();
  f->m_logFont = *logFont;
  // The caller's name may fill the whole array, so a terminator is forced.
  f->m_logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(gdi_register(f));
}

namespace {
std::atomic<int> g_screenDpi { kGdiReferenceDpi };
} // namespace

int gdi_screen_dpi() { return g_screenDpi.load(); }

void gdi_set_screen_dpi(int dpi) { g_screenDpi.store(dpi > 0 ? dpi : kGdiReferenceDpi); }

// Converts tenths of a point to pixels: 720 tenths make an inch, and adding 360 rounds to nearest.
// At 96 dpi, 80 gives (7680 + 360) / 720 = 11.
int gdi_point_pixels(int tenths) { return (tenths * gdi_screen_dpi() + 360) / 720; }

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily,
  LPCSTR faceName)
{
  LOGFONTA lf {};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = BYTE(italic);
  lf.lfUnderline = BYTE(underline);
  lf.lfStrikeOut = BYTE(strikeOut);
  lf.lfCharSet = BYTE(charSet);
  lf.lfOutPrecision = BYTE(outPrecision);
  lf.lfClipPrecision = BYTE(clipPrecision);
  lf.lfQuality = BYTE(quality);
  lf.lfPitchAndFamily = BYTE(pitchAndFamily);
  if (faceName)
    std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirectA(&lf);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits)
{
  // A zero on either side gives a 1 x 1 bitmap instead of a failure.
  if (width == 0 || height == 0) {
    width = 1;
    height = 1;
  }
  if (planes != 1 || bitsPerPixel != 32)
    return nullptr;
  auto b = NewBitmap(width, height, false);
  if (!b)
    return nullptr;
  // bits must hold width * height * 4 bytes, top row first, with no gaps between rows.
  if (bits)
    std::memcpy(b->m_pixels.data(), bits, b->m_pixels.size() * 4);
  return static_cast<HBITMAP>(gdi_register(b));
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) { return CreateBitmap(width, height, 1, 32, nullptr); }

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
  // Cleared first, so a call that fails leaves null here.
  if (bits)
    *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section)
    return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // The lowest LONG is refused because the negation below would overflow.
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB ||
      h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == LONG(0x80000000))
    return nullptr;
  const bool bottomUp = h.biHeight > 0;
  auto b = NewBitmap(h.biWidth, bottomUp ? h.biHeight : -h.biHeight, bottomUp);
  if (!b)
    return nullptr;
  b->m_dibSection = true;
  HBITMAP handle = static_cast<HBITMAP>(gdi_register(b));
  // The caller writes straight into the bitmap's pixels. The pointer lasts as long as the bitmap
  // does, and for a positive biHeight it addresses the bottom row first.
  if (bits)
    *bits = b->m_pixels.data();
  return handle;
}

BOOL DeleteObject(HGDIOBJ object)
{
  // Declared before the lock, so it is destroyed after the unlock and the object's destructor runs
  // without the mutex.
  std::shared_ptr<GdiObject> owned;
  std::lock_guard<std::mutex> lock(TableMutex());
  auto it = Objects().find(reinterpret_cast<std::uintptr_t>(object));
  if (it == Objects().end())
    return FALSE;
  // Stock objects report success but stay in the table.
  if (it->second->m_stock)
    return TRUE;
  // Device contexts that still have it selected keep it alive through their references.
  owned = std::move(it->second);
  Objects().erase(it);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object)
{
  // Device contexts have their own table, so it is asked first; the values of GdiKind double as
  // the OBJ_* codes.
  if (GdiDc* dc = gdi_dc(static_cast<HDC>(object)))
    return dc->m_memory ? OBJ_MEMDC : OBJ_DC;
  std::shared_ptr<GdiObject> o = gdi_lookup(object);
  return o ? DWORD(o->Kind()) : 0;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer)
{
  std::shared_ptr<GdiObject> o = gdi_lookup(object);
  if (!o)
    return 0;
  // Copies at most size bytes and returns the number copied. Without a buffer it returns the full
  // size, so a caller can ask first.
  auto give = [&](const void* data, int bytes) {
    if (!buffer)
      return bytes;
    const int n = std::min(bytes, size);
    if (n <= 0)
      return 0;
    std::memcpy(buffer, data, std::size_t(n));
    return n;
  };
  switch (o->Kind()) {
  case GdiKind::Font:
    return give(&static_cast<GdiFont&>(*o).m_logFont, int(sizeof(LOGFONTA)));
  case GdiKind::Pen: {
    const GdiPen& p = static_cast<GdiPen&>(*o);
    LOGPEN lp;
    lp.lopnStyle = UINT(p.m_style);
    lp.lopnWidth.x = p.m_width;
    lp.lopnColor = p.m_color;
    return give(&lp, int(sizeof(lp)));
  }
  case GdiKind::Brush: {
    const GdiBrush& b = static_cast<GdiBrush&>(*o);
    LOGBRUSH lb;
    lb.lbStyle = b.m_style;
    lb.lbColor = BrushColor(b);
    return give(&lb, int(sizeof(lb)));
  }
  case GdiKind::Bitmap: {
    const GdiBitmap& b = static_cast<GdiBitmap&>(*o);
    BITMAP bm;
    bm.bmWidth = b.m_raster.width;
    bm.bmHeight = b.m_raster.height;
    bm.bmWidthBytes = b.m_raster.width * 4;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = 32;
    // Only DIB sections expose their pixels; other bitmaps report null.
    bm.bmBits = b.m_dibSection ? const_cast<std::uint32_t*>(b.m_pixels.data()) : nullptr;
    return give(&bm, int(sizeof(bm)));
  }
  }
  return 0;
}

// Puts an object into the slot of its kind and returns the handle it replaces, which the caller
// selects back when done. Null means nothing changed: an unknown handle, or a bitmap this context
// cannot take.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
  GdiDc* d = gdi_dc(dc);
  std::shared_ptr<GdiObject> o = gdi_lookup(object);
  if (!d || !o)
    return nullptr;
  GdiDcState& s = d->m_state;
  HGDIOBJ previous = nullptr;
  switch (o->Kind()) {
  case GdiKind::Pen:
    previous = s.pen ? s.pen->m_handle : nullptr;
    s.pen = std::static_pointer_cast<GdiPen>(o);
    break;
  case GdiKind::Brush:
    previous = s.brush ? s.brush->m_handle : nullptr;
    s.brush = std::static_pointer_cast<GdiBrush>(o);
    break;
  case GdiKind::Font:
    previous = s.font ? s.font->m_handle : nullptr;
    s.font = std::static_pointer_cast<GdiFont>(o);
    break;
  case GdiKind::Bitmap: {
    auto b = std::static_pointer_cast<GdiBitmap>(o);
    if (!d->m_memory)
      return nullptr;
    // Must come before the m_selected test, which a bitmap already selected here would fail.
    if (b == s.bitmap)
      return b->m_handle;
    if (b->m_selected)
      return nullptr; // already selected into another memory DC
    previous = s.bitmap ? s.bitmap->m_handle : nullptr;
    // The old bitmap is released and the new one marked, so a bitmap is in one memory context at a
    // time. The stock 1 x 1 bitmap is exempt because every new memory context starts with it.
    if (s.bitmap && !s.bitmap->m_stock)
      s.bitmap->m_selected = false;
    if (!b->m_stock)
      b->m_selected = true;
    s.bitmap = b;
    break;
  }
  }
  return previous;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type)
{
  GdiDc* d = gdi_dc(dc);
  if (!d)
    return nullptr;
  const GdiDcState& s = d->m_state;
  switch (type) {
  case OBJ_PEN:
    return s.pen ? s.pen->m_handle : nullptr;
  case OBJ_BRUSH:
    return s.brush ? s.brush->m_handle : nullptr;
  case OBJ_FONT:
    return s.font ? s.font->m_handle : nullptr;
  case OBJ_BITMAP:
    return s.bitmap ? s.bitmap->m_handle : nullptr;
  default:
    return nullptr;
  }
}

// ---- device contexts

HDC CreateCompatibleDC(HDC)
{
  // Until a bitmap is selected, drawing goes to the shared 1 x 1 default bitmap.
  auto dc = std::make_unique<GdiDc>();
  dc->m_memory = true;
  return gdi_register_dc(std::move(dc));
}

BOOL DeleteDC(HDC dc) { return gdi_delete_dc(dc) ? TRUE : FALSE; }

int SaveDC(HDC dc)
{
  GdiDc* d = gdi_dc(dc);
  if (!d)
    return 0;
  // The copied state holds its own references, so objects deleted after the save can still be
  // restored.
  d->m_saved.push_back(d->m_state);
  return int(d->m_saved.size());
}

BOOL RestoreDC(HDC dc, int saved)
{
  GdiDc* d = gdi_dc(dc);
  if (!d)
    return FALSE;
  const int count = int(d->m_saved.size());
  // Positive numbers count from 1, negative ones back from the latest save. With three saves, -1
  // gives index 2 and 2 gives index 1; 0 gives -1 and is refused.
  const int index = saved < 0 ? count + saved : saved - 1;
  if (index < 0 || index >= count)
    return FALSE;
  GdiDcState state = d->m_saved[std::size_t(index)];
  // The restored save and all later ones are dropped.
  d->m_saved.resize(std::size_t(index));
  // The m_selected marks follow the bitmap change, as in SelectObject; a bitmap that stays the
  // same keeps its mark.
  if (d->m_memory && state.bitmap != d->m_state.bitmap) {
    if (state.bitmap && state.bitmap->m_selected && !state.bitmap->m_stock)
      state.bitmap = d->m_state.bitmap; // taken by another DC meanwhile: keep the current one
    else {
      if (d->m_state.bitmap && !d->m_state.bitmap->m_stock)
        d->m_state.bitmap->m_selected = false;
      if (state.bitmap && !state.bitmap->m_stock)
        state.bitmap->m_selected = true;
    }
  }
  d->m_state = std::move(state);
  return TRUE;
}

// Only MM_TEXT exists here, one unit per pixel, so the previous mode is MM_TEXT too; 0 reports an
// unknown context or another mode.
int SetMapMode(HDC dc, int mode) { return gdi_dc(dc) && mode == MM_TEXT ? MM_TEXT : 0; }

// Each setter stores the value unchecked and returns the one before. An unknown device context
// gives 0, which for a colour looks the same as black.
#define NZQ_DC_SETTER(Name, Type, field)                                                                            \
  Type Name(HDC dc, Type value)                                                                                     \
  {                                                                                                                 \
    GdiDc* d = gdi_dc(dc);                                                                                          \
    if (!d)                                                                                                         \
      return Type(0);                                                                                               \
    Type previous = d->m_state.field;                                                                               \
    d->m_state.field = value;                                                                                       \
    return previous;                                                                                                \
  }

NZQ_DC_SETTER(SetTextColor, COLORREF, textColor)
NZQ_DC_SETTER(SetBkColor, COLORREF, bkColor)
NZQ_DC_SETTER(SetBkMode, int, bkMode)
NZQ_DC_SETTER(SetROP2, int, rop2)
NZQ_DC_SETTER(SetTextAlign, UINT, textAlign)
NZQ_DC_SETTER(SetStretchBltMode, int, stretchMode)
#undef NZQ_DC_SETTER

COLORREF GetTextColor(HDC dc)
{
  GdiDc* d = gdi_dc(dc);
  // CLR_INVALID, not 0, marks failure because 0 is black.
  return d ? d->m_state.textColor : CLR_INVALID;
}
COLORREF GetBkColor(HDC dc)
{
  GdiDc* d = gdi_dc(dc);
  return d ? d->m_state.bkColor : CLR_INVALID;
}
int GetBkMode(HDC dc)
{
  GdiDc* d = gdi_dc(dc);
  return d ? d->m_state.bkMode : 0;
}

namespace {

// Sets one of the device context's origins and hands back the one it replaces.
BOOL SetDcOrigin(HDC dc, POINT GdiDcState::*origin, int x, int y, LPPOINT previous)
{
  GdiDc* d = gdi_dc(dc);
  if (!d)
    return FALSE;
  if (previous)
    *previous = d->m_state.*origin;
  d->m_state.*origin = { x, y };
  return TRUE;
}

} // namespace

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) { return SetDcOrigin(dc, &GdiDcState::viewportOrg, x, y, previous); }

BOOL GetViewportOrgEx(HDC dc, LPPOINT origin)
{
  GdiDc* d = gdi_dc(dc);
  if (!d || !origin)
    return FALSE;
  *origin = d->m_state.viewportOrg;
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous)
{
  GdiDc* d = gdi_dc(dc);
  if (!d)
    return FALSE;
  return SetViewportOrgEx(dc, d->m_state.viewportOrg.x + dx, d->m_state.viewportOrg.y + dy, previous);
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous) { return SetDcOrigin(dc, &GdiDcState::brushOrg, x, y, previous); }

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom)
{
  GdiDc* d = gdi_dc(dc);
  if (!d)
    return ERROR;
  GdiDcState& s = d->m_state;
  // The clip is stored with the viewport added, so later viewport changes do not move it. With the
  // viewport at x = 10, a rectangle from 0 to 20 becomes 10 to 30, and an existing clip ending at
  // 25 cuts it to 10 to 25.
  RECT r { left + s.viewportOrg.x, top + s.viewportOrg.y, right + s.viewportOrg.x, bottom + s.viewportOrg.y };
  if (s.hasClip) {
    if (!ClipRect(r, s.clip))
      r = {};
  }
  s.clip = r;
  s.hasClip = true;
  return IsRectEmpty(&r) ? NULLREGION : SIMPLEREGION;
}

int GetClipBox(HDC dc, LPRECT rect)
{
  GdiDc* d = gdi_dc(dc);
  GdiTarget t;
  if (!d || !rect || !d->Resolve(t))
    return ERROR;
  *rect = t.clip;
  // Back to logical coordinates, the reverse of the move drawing calls make.
  OffsetRect(rect, -t.origin.x, -t.origin.y);
  return IsRectEmpty(rect) ? NULLREGION : SIMPLEREGION;
}

// ---- drawing

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
  GdiDc* d = gdi_dc(dc);
  GdiTarget t;
  if (!d || !rect)
    return 0;
  std::shared_ptr<GdiBrush> b = gdi_lookup_as<GdiBrush>(brush, GdiKind::Brush);
  if (!b) {
    // A system colour index + 1 in place of a brush, as window classes allow.
    const std::uintptr_t index = reinterpret_cast<std::uintptr_t>(brush);
    // Null and numbers above the colour count are refused; 1 stands for colour 0. Real handles
    // start far higher, so the two cannot be confused.
    if (index == 0 || index > std::uintptr_t(kSysColorCount))
      return 0;
    b = gdi_lookup_as<GdiBrush>(GetSysColorBrush(int(index - 1)), GdiKind::Brush);
  }
  if (!d->Resolve(t))
    return 0;
  RECT r = *rect;
  OffsetRect(&r, t.origin.x, t.origin.y);
  gdi_fill_rect_raster(t, d->m_state, r, *b, R2_COPYPEN);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush)
{
  if (!rect || rect->right <= rect->left || rect->bottom <= rect->top)
    return 0;
  // Four strips, each one pixel thick. A corner belongs to two strips, which makes no difference
  // because FillRect copies.
  const RECT sides[4] = {
    { rect->left, rect->top, rect->right, rect->top + 1 },
    { rect->left, rect->bottom - 1, rect->right, rect->bottom },
    { rect->left, rect->top, rect->left + 1, rect->bottom },
    { rect->right - 1, rect->top, rect->right, rect->bottom },
  };
  for (const RECT& r : sides)
    if (!FillRect(dc, &r, brush))
      return 0;
  return 1;
}

BOOL InvertRect(HDC dc, const RECT* rect)
{
  if (!rect)
    return FALSE;
  return PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop)
{
  GdiDc* d = gdi_dc(dc);
  GdiTarget t;
  // Only the five codes without a source pass, and Rop3 knows all of them, so ok below needs no
  // check.
  if (!d || RopUsesSource(rop) || !d->Resolve(t))
    return FALSE;
  // A negative extent reaches left of or above the start: x = 10 and width = -4 covers columns 6
  // to 9.
  if (width < 0) {
    x += width;
    width = -width;
  }
  if (height < 0) {
    y += height;
    height = -height;
  }
  RECT r { x + t.origin.x, y + t.origin.y, x + t.origin.x + width, y + t.origin.y + height };
  // Nothing visible is still success.
  if (!ClipRect(r, t.clip))
    return TRUE;
  const GdiBrush* brush = d->m_state.brush.get();
  for (int yy = r.top; yy < r.bottom; ++yy) {
    std::uint32_t* row = t.raster.Row(yy);
    for (int xx = r.left; xx < r.right; ++xx) {
      const std::uint32_t pat = brush ? BrushPixelAt(t, d->m_state, *brush, xx, yy) : 0;
      bool ok;
      row[xx] = Rop3(rop, row[xx], 0, pat, ok);
    }
  }
  return TRUE;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom)
{
  GdiDc* d = gdi_dc(dc);
  GdiTarget t;
  if (!d || !d->Resolve(t))
    return FALSE;
  if (right < left)
    std::swap(left, right);
  if (bottom < top)
    std::swap(top, bottom);
  const GdiDcState& s = d->m_state;
  RECT r { left + t.origin.x, top + t.origin.y, right + t.origin.x, bottom + t.origin.y };
  const bool nullPen = !s.pen || s.pen->m_style == PS_NULL;
  if (nullPen) {
    // Without a pen the interior reaches one pixel less to the right and bottom.
    RECT inner { r.left, r.top, r.right - 1, r.bottom - 1 };
    if (s.brush)
      gdi_fill_rect_raster(t, s, inner, *s.brush, R2_COPYPEN);
    return TRUE;
  }
  // The pen stays inside the rectangle: for edges 0 and 10 and width 2 the interior runs from 2 to
  // 8 and the sides take the rest.
  const int w = std::max(1, s.pen->m_width);
  if (s.brush) {
    RECT inner { r.left + w, r.top + w, r.right - w, r.bottom - w };
    gdi_fill_rect_raster(t, s, inner, *s.brush, R2_COPYPEN);
  }
  // Lets the sides go through the same fill as the interior, in the pen's colour.
  GdiBrush penBrush;
  penBrush.m_color = s.pen->m_color;
  const RECT sides[4] = {
    { r.left, r.top, r.right, r.top + w },
    { r.left, r.bottom - w, r.right, r.bottom },
    { r.left, r.top, r.left + w, r.bottom },
    { r.right - w, r.top, r.right, r.bottom },
  };
  for (const RECT& side : sides)
    gdi_fill_rect_raster(t, s, side, penBrush, s.rop2 == R2_XORPEN ? R2_XORPEN : R2_COPYPEN);
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous)
{
  GdiDc* d = gdi_dc(dc);
  if (!d)
    return FALSE;
  if (previous)
    *previous = d->m_state.position;
  // Kept in logical coordinates, so a viewport change before the next LineTo moves the start of
  // the line as well.
  d->m_state.position = { x, y };
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y)
{
  GdiDc* d = gdi_dc(dc);
  GdiTarget t;
  if (!d)
    return FALSE;
  const POINT from = d->m_state.position;
  // The position moves even when nothing can be drawn.
  d->m_state.position = { x, y };
  if (!d->Resolve(t) || !d->m_state.pen)
    return TRUE;
  // The end point is left out, so in a chain of lines the next one paints the joint as its first
  // point.
  DrawLine(t, *d->m_state.pen, from.x + t.origin.x, from.y + t.origin.y, x + t.origin.x, y + t.origin.y, d->m_state.rop2);
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* points, int count)
{
  GdiDc* d = gdi_dc(dc);
  if (!d || !points || count < 2)
    return FALSE;
  const POINT saved = d->m_state.position;
  // LineTo starts at the stored position, so each segment begins where the last one ended.
  d->m_state.position = points[0];
  for (int i = 1; i < count; ++i)
    LineTo(dc, points[i].x, points[i].y);
  d->m_state.position = saved; // Polyline leaves the current position alone
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
  GdiDc* d = gdi_dc(dc);
  GdiTarget t;
  if (!d || !d->Resolve(t))
    return CLR_INVALID;
  x += t.origin.x;
  y += t.origin.y;
  // A pixel outside the clip is not written, and the result tells the caller so.
  if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom)
    return CLR_INVALID;
  t.raster.Row(y)[x] = gdi_pixel(color);
  return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
  GdiDc* d = gdi_dc(dc);
  GdiTarget t;
  if (!d || !d->Resolve(t))
    return CLR_INVALID;
  x += t.origin.x;
  y += t.origin.y;
  if (x < t.clip.left || x >= t.clip.right || y < t.clip.top || y >= t.clip.bottom)
    return CLR_INVALID;
  return gdi_colorref(t.raster.Row(y)[x]);
}

BOOL DrawFocusRect(HDC dc, const RECT* rect)
{
  GdiDc* d = gdi_dc(dc);
  GdiTarget t;
  if (!d || !rect || !d->Resolve(t))
    return FALSE;
  RECT r = *rect;
  OffsetRect(&r, t.origin.x, t.origin.y);
  if (r.right <= r.left || r.bottom <= r.top)
    return TRUE;
  // A dotted frame drawn by inverting every other pixel, so that a second call removes it.
  auto dot = [&](int x, int y) {
    // The parity comes from raster coordinates, so the same rectangle inverts the same pixels on
    // every call.
    if (((x + y) & 1) == 0)
      PutPixel(t, x, y, 0xFFFFFF, R2_XORPEN);
  };
  for (int x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    // A frame one pixel high has a single row; inverting it twice would erase it.
    if (r.bottom - 1 != r.top)
      dot(x, r.bottom - 1);
  }
  // Starts and ends one row in, because the corners were handled by the rows above.
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    if (r.right - 1 != r.left)
      dot(r.right - 1, y);
  }
  return TRUE;
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int sw, int sh, DWORD rop)
{
  GdiDc* d = gdi_dc(dst);
  GdiTarget t;
  if (!d || !d->Resolve(t))
    return FALSE;
  bool ok = true;
  // Trial run with zeros, just to learn whether the code is known before any pixel changes.
  Rop3(rop, 0, 0, 0, ok);
  if (!ok)
    return FALSE;
  // Sent on before src is looked up, so src may be null for these codes.
  if (!RopUsesSource(rop))
    return PatBlt(dst, x, y, width, height, rop);
  GdiDc* s = gdi_dc(src);
  GdiTarget st;
  if (!s || !s->Resolve(st) || width == 0 || height == 0 || sw == 0 || sh == 0)
    return FALSE;
  // Mirroring: a negative extent on either side flips the copy.
  bool flipX = false, flipY = false;
  auto mirror = [](int& start, int& extent, bool& flip) {
    // A start of 10 and an extent of -4 become 6 and 4. The flag toggles, so negative extents on
    // both source and target cancel out.
    if (extent < 0) {
      start += extent;
      extent = -extent;
      flip = !flip;
    }
  };
  mirror(x, width, flipX);
  mirror(y, height, flipY);
  mirror(sx, sw, flipX);
  mirror(sy, sh, flipY);
  // Copy the source area first, so that overlapping blits within one raster work.
  std::vector<std::uint32_t> copy(std::size_t(sw) * std::size_t(sh), 0);
  for (int j = 0; j < sh; ++j) {
    // Source pixels outside the raster stay 0 in the copy, which reads as black.
    const int ry = sy + j + st.origin.y;
    if (ry < 0 || ry >= st.raster.height)
      continue;
    const std::uint32_t* row = st.raster.Row(ry);
    for (int i = 0; i < sw; ++i) {
      const int rx = sx + i + st.origin.x;
      if (rx >= 0 && rx < st.raster.width)
        copy[std::size_t(j) * sw + i] = row[rx];
    }
  }
  RECT r { x + t.origin.x, y + t.origin.y, x + t.origin.x + width, y + t.origin.y + height };
  // Sampling is measured from the unclipped rectangle; measured from r, a clipped copy would shift
  // its picture.
  const RECT full = r;
  if (!ClipRect(r, t.clip))
    return TRUE;
  const GdiBrush* brush = d->m_state.brush.get();
  // Averaging applies only if the copy shrinks along at least one axis.
  const bool average = d->m_state.stretchMode == HALFTONE && (sw > width || sh > height);
  for (int yy = r.top; yy < r.bottom; ++yy) {
    int j = yy - full.top;
    if (flipY)
      j = height - 1 - j;
    std::uint32_t* row = t.raster.Row(yy);
    for (int xx = r.left; xx < r.right; ++xx) {
      int i = xx - full.left;
      if (flipX)
        i = width - 1 - i;
      std::uint32_t sp;
      if (average) {
        // Source columns that fall on target column i. Shrinking 4 to 2 gives i = 1 the columns 2
        // and 3. The max keeps at least one column when this axis grows: 2 to 4 gives i = 0 column
        // 0 alone. The product is formed in 64 bits so that large extents do not overflow.
        const int i0 = int((long long)i * sw / width), i1 = std::max(i0 + 1, int((long long)(i + 1) * sw / width));
        const int j0 = int((long long)j * sh / height), j1 = std::max(j0 + 1, int((long long)(j + 1) * sh / height));
        unsigned sum[4] = {};
        for (int jj = j0; jj < j1; ++jj)
          for (int ii = i0; ii < i1; ++ii)
            for (int c = 0; c < 4; ++c)
              sum[c] += (copy[std::size_t(jj) * sw + ii] >> (8 * c)) & 0xFF;
        const unsigned n = unsigned((i1 - i0) * (j1 - j0));
        // Each byte is averaged by itself; adding n / 2 rounds to nearest, so a sum of 3 over 2
        // pixels gives 2.
        sp = 0;
        for (int c = 0; c < 4; ++c)
          sp |= ((sum[c] + n / 2) / n) << (8 * c);
      } else {
        // Takes one source pixel, rounding down: enlarging 2 to 4 maps i = 0, 1, 2, 3 to 0, 0, 1,
        // 1.
        const int si = int((long long)i * sw / width);
        const int sj = int((long long)j * sh / height);
        sp = copy[std::size_t(sj) * sw + si];
      }
      const std::uint32_t pat = brush ? BrushPixelAt(t, d->m_state, *brush, xx, yy) : 0;
      row[xx] = Rop3(rop, row[xx], sp, pat, ok);
    }
  }
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop)
{
  if (!RopUsesSource(rop))
    return PatBlt(dst, x, y, width, height, rop);
  // An equal-size stretch, which brings the overlap copy and the clipping along.
  return StretchBlt(dst, x, y, width, height, src, sx, sy, width, height, rop);
}

// Copies rows out of a bitmap into a caller's 24 or 32-bit buffer and returns the number of rows.
// Without bits it only describes the bitmap in the header and returns 1.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage)
{
  std::shared_ptr<GdiBitmap> b = gdi_lookup_as<GdiBitmap>(bitmap, GdiKind::Bitmap);
  if (!gdi_dc(dc) || !b || !info || usage != DIB_RGB_COLORS)
    return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  const int width = b->m_raster.width;
  const int height = b->m_raster.height;
  if (!bits) {
    if (h.biSize < sizeof(BITMAPINFOHEADER))
      return 0;
    h.biWidth = width;
    // Positive, which announces bottom-up rows.
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(width) * 4 * DWORD(height);
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    return 1;
  }
  if (h.biBitCount != 32 && h.biBitCount != 24)
    return 0;
  // No scaling: the width must match and the height may differ only in sign, which chooses the row
  // order.
  if (h.biWidth != width || h.biHeight == 0 || (h.biHeight != height && h.biHeight != -height))
    return 0;
  const bool topDown = h.biHeight < 0;
  if (start >= UINT(height))
    return 0;
  // start is below height here, so the subtraction cannot wrap.
  lines = std::min<UINT>(lines, UINT(height) - start);
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits need 15 bytes and take 16.
  const std::size_t rowBytes = h.biBitCount == 32 ? std::size_t(width) * 4 : (std::size_t(width) * 3 + 3) & ~std::size_t(3);
  std::uint8_t* out = static_cast<std::uint8_t*>(bits);
  for (UINT k = 0; k < lines; ++k) {
    // Scan line n of a bottom-up DIB is row height - 1 - n from the top.
    const UINT scan = start + k;
    // With height 10, bottom-up scan 0 reads row 9.
    const int y = topDown ? int(scan) : height - 1 - int(scan);
    const std::uint32_t* src = b->m_raster.Row(y);
    std::uint8_t* o = out + rowBytes * k;
    if (h.biBitCount == 32) {
      std::memcpy(o, src, std::size_t(width) * 4);
    } else {
      // Clears the padding bytes, which the loop does not write.
      std::memset(o, 0, rowBytes);
      for (int i = 0; i < width; ++i) {
        // The lowest byte of the pixel goes first; the top byte is dropped.
        o[i * 3] = std::uint8_t(src[i]);
        o[i * 3 + 1] = std::uint8_t(src[i] >> 8);
        o[i * 3 + 2] = std::uint8_t(src[i] >> 16);
      }
    }
  }
  // The size of the whole image, even when fewer rows were copied.
  h.biSizeImage = DWORD(rowBytes * std::size_t(height));
  return int(lines);
}

// The reverse of GetDIBits with the same header rules and row order; bits is required, and pixels
// from 24-bit rows get a zero top byte.
int SetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
  std::shared_ptr<GdiBitmap> b = gdi_lookup_as<GdiBitmap>(bitmap, GdiKind::Bitmap);
  if (!b || !info || !bits || usage != DIB_RGB_COLORS)
    return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int width = b->m_raster.width;
  const int height = b->m_raster.height;
  if ((h.biBitCount != 32 && h.biBitCount != 24) || h.biWidth != width || (h.biHeight != height && h.biHeight != -height))
    return 0;
  const bool topDown = h.biHeight < 0;
  if (start >= UINT(height))
    return 0;
  lines = std::min<UINT>(lines, UINT(height) - start);
  const std::size_t rowBytes = h.biBitCount == 32 ? std::size_t(width) * 4 : (std::size_t(width) * 3 + 3) & ~std::size_t(3);
  const std::uint8_t* in = static_cast<const std::uint8_t*>(bits);
  for (UINT k = 0; k < lines; ++k) {
    // k counts rows in the buffer, scan counts rows of the image: the first buffer row belongs to
    // scan line start.
    const UINT scan = start + k;
    const int y = topDown ? int(scan) : height - 1 - int(scan);
    std::uint32_t* dst = b->m_raster.Row(y);
    const std::uint8_t* i8 = in + rowBytes * k;
    if (h.biBitCount == 32)
      std::memcpy(dst, i8, std::size_t(width) * 4);
    else
      for (int i = 0; i < width; ++i)
        dst[i] = std::uint32_t(i8[i * 3]) | (std::uint32_t(i8[i * 3 + 1]) << 8) | (std::uint32_t(i8[i * 3 + 2]) << 16);
  }
  return int(lines);
}

// ---- rectangles

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom)
{
  if (!rect)
    return FALSE;
  *rect = { left, top, right, bottom };
  return TRUE;
}
BOOL SetRectEmpty(LPRECT rect) { return SetRect(rect, 0, 0, 0, 0); }
// Null counts as empty, and so do crossed edges.
BOOL IsRectEmpty(const RECT* rect) { return !rect || rect->right <= rect->left || rect->bottom <= rect->top; }
BOOL OffsetRect(LPRECT rect, int dx, int dy)
{
  if (!rect)
    return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}
BOOL InflateRect(LPRECT rect, int dx, int dy)
{
  if (!rect)
    return FALSE;
  // Each side moves by the amount, so dx = 2 widens by 4; a negative amount shrinks and can cross
  // the edges.
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b)
{
  if (!dst || !a || !b)
    return FALSE;
  // Worked out in a copy, so dst may be the same rectangle as a or b.
  RECT r = *a;
  if (!ClipRect(r, *b)) {
    *dst = {};
    return FALSE;
  }
  *dst = r;
  return TRUE;
}
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b)
{
  if (!dst || !a || !b)
    return FALSE;
  // An empty rectangle adds nothing; its coordinates would otherwise stretch the result.
  if (IsRectEmpty(a)) {
    *dst = IsRectEmpty(b) ? RECT {} : *b;
  } else if (IsRectEmpty(b)) {
    *dst = *a;
  } else {
    *dst = { std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right), std::max(a->bottom, b->bottom) };
  }
  return IsRectEmpty(dst) ? FALSE : TRUE;
}
BOOL PtInRect(const RECT* rect, POINT p)
{
  // Left and top edges are inside, right and bottom are not: 0 to 10 holds 0 and 9 but not 10.
  return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}
BOOL EqualRect(const RECT* a, const RECT* b)
{
  // Compares the edges, so two empty rectangles at different places are not equal. A null on
  // either side gives false.
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL CopyRect(LPRECT dst, const RECT* src)
{
  if (!dst || !src)
    return FALSE;
  *dst = *src;
  return TRUE;
}
