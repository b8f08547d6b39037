#pragma once
// The objects behind GDI handles and the device-context state. Internal to the drawing layer
// and to the window layer, which gives device contexts over window surfaces.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi/WinGdi.h"

class GdiFace;

// A 32-bit BGRA raster: rows may run top-down (positive stride) or bottom-up (negative).
struct GdiRaster {
  std::uint8_t* row0 { nullptr };
  std::ptrdiff_t stride { 0 };
  int width { 0 };
  int height { 0 };

  std::uint32_t* Row(int y) const { return reinterpret_cast<std::uint32_t*>(row0 + stride * y); }
  bool Valid() const { return row0 && width > 0 && height > 0; }
};

// Where a device context draws at the moment: the raster, the raster position of the DC's
// logical (0, 0) before its viewport origin, and the clip in raster pixels.
struct GdiTarget {
  GdiRaster raster;
  POINT origin {};
  RECT clip {};
};

// Supplies the target of a device context over something that may move or change size
// between calls (a window surface). Called at the start of every drawing call.
class GdiSurfaceSource {
public:
  virtual ~GdiSurfaceSource() = default;
  virtual bool Resolve(GdiTarget& target) = 0;
};

enum class GdiKind { Pen = 1, Brush = 2, Font = 6, Bitmap = 7 };

class GdiObject {
public:
  explicit GdiObject(GdiKind kind) : m_kind(kind) {}
  virtual ~GdiObject() = default;
  GdiKind Kind() const { return m_kind; }
  bool m_stock { false };
  HGDIOBJ m_handle { nullptr }; // set once by gdi_register

private:
  GdiKind m_kind;
};

class GdiPen : public GdiObject {
public:
  GdiPen() : GdiObject(GdiKind::Pen) {}
  int m_style { PS_SOLID };
  int m_width { 1 };
  COLORREF m_color { 0 };
};

class GdiBrush : public GdiObject {
public:
  GdiBrush() : GdiObject(GdiKind::Brush) {}
  UINT m_style { BS_SOLID };
  COLORREF m_color { 0 };
  int m_sysColor { -1 }; // >= 0: a system colour brush that follows SetSysColors
  BYTE m_pattern[8] {};  // BS_PATTERN: set bits take the background colour
};

class GdiFont : public GdiObject {
public:
  GdiFont() : GdiObject(GdiKind::Font) {}
  LOGFONTA m_logFont {};
  std::shared_ptr<GdiFace> m_face; // resolved on first use
};

class GdiBitmap : public GdiObject {
public:
  GdiBitmap() : GdiObject(GdiKind::Bitmap) {}
  std::vector<std::uint32_t> m_pixels;
  GdiRaster m_raster;
  bool m_dibSection { false };
  bool m_bottomUp { false };
  bool m_selected { false }; // a bitmap is selected into at most one memory DC
};

// The state of one device context; SaveDC pushes a copy of everything but the target.
struct GdiDcState {
  std::shared_ptr<GdiPen> pen;
  std::shared_ptr<GdiBrush> brush;
  std::shared_ptr<GdiFont> font;
  std::shared_ptr<GdiBitmap> bitmap;
  COLORREF textColor { 0 };
  COLORREF bkColor { 0xFFFFFF };
  int bkMode { OPAQUE };
  int rop2 { R2_COPYPEN };
  UINT textAlign { 0 };
  int stretchMode { BLACKONWHITE };
  POINT position {};
  POINT viewportOrg {};
  POINT brushOrg {};
  bool hasClip { false };
  RECT clip {}; // in device coordinates (logical + viewport origin)
};

class GdiDc {
public:
  bool m_memory { false };
  void* m_owner { nullptr }; // the window of a window DC, for WindowFromDC
  std::shared_ptr<GdiSurfaceSource> m_source;
  GdiDcState m_state;
  std::vector<GdiDcState> m_saved;

  // The target of the next drawing call with the DC's own clip applied; false when there is
  // nothing to draw on.
  bool Resolve(GdiTarget& target) const;
};

// Handle table. Handles are numbers that are never reused.
HGDIOBJ gdi_register(std::shared_ptr<GdiObject> object);
std::shared_ptr<GdiObject> gdi_lookup(HGDIOBJ handle);
template <typename T> std::shared_ptr<T> gdi_lookup_as(HGDIOBJ handle, GdiKind kind)
{
  std::shared_ptr<GdiObject> object = gdi_lookup(handle);
  if (!object || object->Kind() != kind)
    return nullptr;
  return std::static_pointer_cast<T>(object);
}
HDC gdi_register_dc(std::unique_ptr<GdiDc> dc);
GdiDc* gdi_dc(HDC dc);
bool gdi_delete_dc(HDC dc);

// A device context over a surface of the window layer; owner is the window handle.
HDC gdi_create_surface_dc(std::shared_ptr<GdiSurfaceSource> source, void* owner);
void* gdi_dc_owner(HDC dc);

// Pixel form of a colour reference.
inline std::uint32_t gdi_pixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline COLORREF gdi_colorref(std::uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// Filling in raster pixels with clipping already applied by the caller.
void gdi_fill_span(const GdiTarget& t, int x0, int x1, int y, std::uint32_t pixel);
// Fills a device rectangle (raster pixels) with a brush; rop2 R2_COPYPEN or R2_XORPEN.
void gdi_fill_rect_raster(const GdiTarget& t, const GdiDcState& s, RECT r, const GdiBrush& brush, int rop2);
