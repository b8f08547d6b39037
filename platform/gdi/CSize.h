/*
 * Adds comparison, addition and subtraction to SIZE, component by component; nothing clamps the
 * result, so subtracting a larger size gives negative extents.
 */
#pragma once
// The framework's size: a SIZE with arithmetic.

#include "platform/base/Win32Types.h"

class CSize : public SIZE {
public:
  CSize() = default;
  CSize(int w, int h)
  {
    cx = w;
    cy = h;
  }
  CSize(SIZE s) : SIZE(s) {}
  bool operator==(const SIZE& o) const { return cx == o.cx && cy == o.cy; }
  bool operator!=(const SIZE& o) const { return !(*this == o); }
  CSize operator+(const SIZE& o) const { return CSize(cx + o.cx, cy + o.cy); }
  CSize operator-(const SIZE& o) const { return CSize(cx - o.cx, cy - o.cy); }
};
