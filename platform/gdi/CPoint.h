#pragma once
// The framework's point: a POINT with arithmetic.

#include "platform/base/Win32Types.h"

class CPoint : public POINT {
public:
  CPoint() = default;
  CPoint(int px, int py)
  {
    x = px;
    y = py;
  }
  CPoint(POINT p) : POINT(p) {}
  // The packed coordinates of a mouse message (signed 16-bit x in the low word, y in the high).
  explicit CPoint(DWORD packed)
  {
    x = std::int16_t(packed & 0xFFFF);
    y = std::int16_t(packed >> 16);
  }
  void Offset(int dx, int dy)
  {
    x += dx;
    y += dy;
  }
  bool operator==(const POINT& o) const { return x == o.x && y == o.y; }
  bool operator!=(const POINT& o) const { return !(*this == o); }
  CPoint operator+(const POINT& o) const { return CPoint(x + o.x, y + o.y); }
  CPoint operator-(const POINT& o) const { return CPoint(x - o.x, y - o.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
  CPoint& operator+=(const POINT& o)
  {
    Offset(o.x, o.y);
    return *this;
  }
  CPoint& operator-=(const POINT& o)
  {
    Offset(-o.x, -o.y);
    return *this;
  }
};
