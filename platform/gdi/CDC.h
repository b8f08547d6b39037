/*
 * Forwards drawing, state and text calls to the platform functions on one handle, m_hDC, and turns
 * the object handles they return into wrappers. The SelectObject overloads share the private
 * Select and differ in the wrapper type they give back, which lets a caller keep the previous
 * object and select it again when finished. Save and restore, origins and clipping act on state
 * held behind the handle, so two wrappers of one handle see the same state.
 */
#pragma once
// The framework's device context. A CDC made with CreateCompatibleDC or Attach owns its handle
// and deletes it; FromHandle gives a temporary wrapper that does not (freed by DeleteTempMap).
// The window DCs (CPaintDC, CClientDC) live with the window layer. UI thread only.

#include "platform/gdi/CBitmap.h"
#include "platform/gdi/CBrush.h"
#include "platform/gdi/CFont.h"
#include "platform/gdi/CPen.h"
#include "platform/gdi/CRect.h"

class CDC {
public:
  CDC() = default;
  // A copy would give two wrappers the same handle, and both destructors would delete it.
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;
  virtual ~CDC();

  // Null while nothing is attached; the destructor deletes a handle still stored here.
  HDC m_hDC { nullptr };

  operator HDC() const { return m_hDC; }
  HDC GetSafeHdc() const { return m_hDC; }
  BOOL Attach(HDC dc);
  HDC Detach();
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  // Gives the same wrapper for a handle until DeleteTempMap, even if another CDC owns the handle.
  static CDC* FromHandle(HDC dc);
  static void DeleteTempMap();

  // The result is the depth of the saved stack, counted from 1; RestoreDC takes that number, or -1
  // for the latest save.
  int SaveDC() { return ::SaveDC(m_hDC); }
  BOOL RestoreDC(int saved) { return ::RestoreDC(m_hDC, saved); }
  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }

  // The result may be a temporary wrapper, so it should be selected back before the next
  // DeleteTempMap. It is null when the selection fails.
  CGdiObject* SelectObject(CGdiObject* object);
  CPen* SelectObject(CPen* pen) { return CPen::FromHandle(static_cast<HPEN>(Select(pen))); }
  CBrush* SelectObject(CBrush* brush) { return CBrush::FromHandle(static_cast<HBRUSH>(Select(brush))); }
  CFont* SelectObject(CFont* font) { return CFont::FromHandle(static_cast<HFONT>(Select(font))); }
  CBitmap* SelectObject(CBitmap* bitmap) { return CBitmap::FromHandle(static_cast<HBITMAP>(Select(bitmap))); }
  CGdiObject* SelectStockObject(int index) { return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index))); }
  CFont* GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
  static CBrush* GetHalftoneBrush() { return CBrush::FromHandle(::GetHalftoneBrush()); }

  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int SetROP2(int mode) { return ::SetROP2(m_hDC, mode); }
  UINT SetTextAlign(UINT align) { return ::SetTextAlign(m_hDC, align); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  CPoint SetViewportOrg(int x, int y);
  CPoint GetViewportOrg() const;
  // The rectangle is read without a check, so r must not be null. The clip can only shrink here; a
  // RestoreDC to an earlier save widens it again.
  int IntersectClipRect(const RECT* r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int GetClipBox(RECT* r) const { return ::GetClipBox(m_hDC, r); }

  // A null brush passes a null handle, which the platform call refuses, so nothing is painted.
  void FillRect(const RECT* rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr); }
  void FrameRect(const RECT* rect, CBrush* brush) { ::FrameRect(m_hDC, rect, brush ? static_cast<HBRUSH>(brush->m_hObject) : nullptr); }
  void InvertRect(const RECT* rect) { ::InvertRect(m_hDC, rect); }
  // Fills with a colour through the background colour, which stays set to it afterwards.
  void FillSolidRect(const RECT* rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  void DrawFocusRect(const RECT* rect) { ::DrawFocusRect(m_hDC, rect); }
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(const RECT* r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return ::LineTo(m_hDC, p.x, p.y); }
  BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  // The source may be null for raster operations that read no source, such as PATCOPY.
  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, DWORD rop)
  {
    return ::BitBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, rop);
  }
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int sx, int sy, int sw, int sh, DWORD rop)
  {
    return ::StretchBlt(m_hDC, x, y, w, h, src ? src->m_hDC : nullptr, sx, sy, sw, sh, rop);
  }

  BOOL TextOut(int x, int y, LPCSTR text, int length) { return ::TextOutA(m_hDC, x, y, text, length); }
  BOOL TextOut(int x, int y, LPCSTR text);
  int DrawText(LPCSTR text, int length, RECT* rect, UINT format) { return ::DrawTextA(m_hDC, text, length, rect, format); }
  CSize GetTextExtent(LPCSTR text, int length) const;
  CSize GetTextExtent(LPCSTR text) const;
  BOOL GetTextMetrics(TEXTMETRICA* tm) const { return ::GetTextMetricsA(m_hDC, tm); }
  // Text in the normal or disabled (embossed) look; the size is unused for text.
  BOOL DrawState(CPoint pt, CSize size, LPCSTR text, UINT flags, BOOL prefixText = TRUE, int textLength = 0,
    CBrush* brush = nullptr);

private:
  // A null object selects a null handle, which fails and returns null; the device context keeps
  // what it had.
  HGDIOBJ Select(CGdiObject* object) { return ::SelectObject(m_hDC, object ? object->m_hObject : nullptr); }
};
