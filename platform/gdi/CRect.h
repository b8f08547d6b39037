/*
 * Adds construction, measuring and edge arithmetic to RECT, mostly by calling the platform's
 * rectangle functions on itself. The edges are stored as given and are not swapped until
 * NormalizeRect is called, so Width and Height can be negative.
 */
#pragma once
// The framework's rectangle: a RECT (right and bottom exclusive) with the usual helpers.

#include "platform/gdi/CPoint.h"
#include "platform/gdi/CSize.h"

#include <utility>
#include "platform/gdi/WinGdi.h"

class CRect : public RECT {
public:
  CRect() = default;
  CRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  CRect(const RECT& r) : RECT(r) {}
  // A null pointer gives an all-zero rectangle instead of being read.
  CRect(const RECT* r) : RECT(r ? *r : RECT {}) {}
  CRect(POINT topLeft, SIZE size) { ::SetRect(this, topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy); }
  CRect(POINT topLeft, POINT bottomRight) { ::SetRect(this, topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  CPoint TopLeft() const { return CPoint(left, top); }
  CPoint BottomRight() const { return CPoint(right, bottom); }
  // The division rounds toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  // Empty means no area, null means all four edges are zero: { 5, 5, 5, 9 } is empty but not null.
  bool IsRectEmpty() const { return ::IsRectEmpty(this) != FALSE; }
  bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool PtInRect(POINT p) const { return ::PtInRect(this, p) != FALSE; }
  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void OffsetRect(POINT p) { ::OffsetRect(this, p.x, p.y); }
  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  void DeflateRect(int dx, int dy) { ::InflateRect(this, -dx, -dy); }
  // Shifts by the distance from the present corner, which keeps the size: left 10 moved to 4
  // offsets by -6.
  void MoveToXY(int x, int y) { ::OffsetRect(this, x - left, y - top); }
  void NormalizeRect()
  {
    if (left > right)
      std::swap(left, right);
    if (top > bottom)
      std::swap(top, bottom);
  }
  // Without a common area the result is false and this rectangle becomes all zero.
  bool IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b) != FALSE; }
  bool UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b) != FALSE; }
  bool EqualRect(const RECT* o) const { return ::EqualRect(this, o) != FALSE; }
  bool operator==(const RECT& o) const { return ::EqualRect(this, &o) != FALSE; }
  bool operator!=(const RECT& o) const { return !(*this == o); }
  operator RECT*() { return this; }
  operator const RECT*() const { return this; }
};
