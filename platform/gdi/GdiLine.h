#pragma once
// The pixels of a line from (x0, y0) to (x1, y1), its end excluded, in the order a one-pixel pen
// draws them (Bresenham's steps): plot(x, y) for each. LineTo draws them; figures drawn a pixel
// at a time (scaled marks of the controls) take the same ones.

#include <cstdlib>

template <typename Plot> void gdi_line_pixels(int x0, int y0, int x1, int y1, Plot&& plot)
{
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  while (x0 != x1 || y0 != y1) {
    plot(x0, y0);
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}
