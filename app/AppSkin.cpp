// The skin of the playback bar and the program's icon. Shapes are drawn with 4 x 4 samples per
// pixel and blended over what lies beneath. Everything the bar shows is copied from the skin by
// position, so every piece is drawn over the same ground, a vertical gradient of the bar's 32
// rows: a button's corners, the thumb's sides and the track rows fit wherever they are copied.

#include "app/AppSkin.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/AppResourceIds.h"

namespace {

struct Colour {
  float r { 0 }, g { 0 }, b { 0 };
};

Colour Mix(const Colour& a, const Colour& b, float t) { return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t }; }

std::uint32_t Pack(const Colour& c, float alpha = 1.0f)
{
  const auto channel = [](float v) { return std::uint32_t(std::clamp(int(std::lround(v)), 0, 255)); };
  return (channel(alpha * 255.0f) << 24) | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
}

Colour Unpack(std::uint32_t p) { return { float((p >> 16) & 0xFF), float((p >> 8) & 0xFF), float(p & 0xFF) }; }

// A drawing area inside a pixel buffer.
struct Canvas {
  std::uint32_t* pixels;
  int width;
  int height;

  void Set(int x, int y, const Colour& c)
  {
    if (x >= 0 && y >= 0 && x < width && y < height)
      pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = Pack(c);
  }
  Colour Get(int x, int y) const { return Unpack(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]); }
  void Blend(int x, int y, const Colour& c, float alpha)
  {
    if (x < 0 || y < 0 || x >= width || y >= height || alpha <= 0.0f)
      return;
    Set(x, y, Mix(Get(x, y), c, std::min(alpha, 1.0f)));
  }
};

// The share of the pixel at (x, y) (its top-left corner) that lies inside a shape.
using Shape = std::function<bool(float, float)>;
float Coverage(const Shape& inside, float x, float y)
{
  int n = 0;
  for (int sy = 0; sy < 4; ++sy)
    for (int sx = 0; sx < 4; ++sx)
      if (inside(x + (float(sx) + 0.5f) / 4.0f, y + (float(sy) + 0.5f) / 4.0f))
        ++n;
  return float(n) / 16.0f;
}

// Fills the shape (in coordinates relative to left, top) over a box of the canvas; colour may
// vary with the position.
void Fill(Canvas& c, int left, int top, int w, int h, const Shape& inside, const std::function<Colour(float, float)>& colour,
  float opacity = 1.0f)
{
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float cover = Coverage(inside, float(x), float(y));
      if (cover > 0.0f)
        c.Blend(left + x, top + y, colour(float(x) + 0.5f, float(y) + 0.5f), cover * opacity);
    }
}

void Fill(Canvas& c, int left, int top, int w, int h, const Shape& inside, const Colour& colour, float opacity = 1.0f)
{
  Fill(c, left, top, w, h, inside, [colour](float, float) { return colour; }, opacity);
}

float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
  const float dx = bx - ax, dy = by - ay;
  const float length2 = dx * dx + dy * dy;
  const float t = length2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0f, 1.0f) : 0.0f;
  const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

Shape Disc(float cx, float cy, float radius)
{
  return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; };
}

Shape Box(float left, float top, float right, float bottom)
{
  return [=](float x, float y) { return x >= left && x < right && y >= top && y < bottom; };
}

Shape Line(float ax, float ay, float bx, float by, float halfWidth)
{
  return [=](float x, float y) { return SegmentDistance(x, y, ax, ay, bx, by) <= halfWidth; };
}

// Inside a triangle, by the signs of its edge functions.
Shape Triangle(float ax, float ay, float bx, float by, float cx, float cy)
{
  return [=](float x, float y) {
    const auto edge = [](float x0, float y0, float x1, float y1, float px, float py) { return (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0); };
    const float e0 = edge(ax, ay, bx, by, x, y), e1 = edge(bx, by, cx, cy, x, y), e2 = edge(cx, cy, ax, ay, x, y);
    return (e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0);
  };
}

// A ring segment around (cx, cy) between the angles (radians, 0 to the right, y down).
Shape Arc(float cx, float cy, float radius, float halfWidth, float from, float to)
{
  return [=](float x, float y) {
    const float dx = x - cx, dy = y - cy;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float a = std::atan2(dy, dx);
    return std::fabs(r - radius) <= halfWidth && a >= from && a <= to;
  };
}

// ---- the bar

constexpr int kBarHeight = 32;
// The bar strip in the skin: its left piece starts here, the right piece ends 200 pixels on.
constexpr int kBarLeft = 216;
constexpr int kBarTop = 328;
constexpr int kBarWidth = 200;
// The track rows: 112 x 20, with 4-pixel end caps; the empty one lies inside the bar.
constexpr int kTrackLeft = 294;
constexpr int kFilledTrackTop = 304;
constexpr int kTrackWidth = 112;
constexpr int kTrackHeight = 20;
// Track, buttons and thumb all sit 6 rows below the bar's top.
constexpr int kInsetTop = 6;
// The channel of the track: a capsule along the row's middle.
constexpr float kChannelRadius = 3.5f;
constexpr float kChannelY = 10.0f;
constexpr float kCap = 4.0f;

// The ground of bar row y (0..31): a light edge at the top, a dark one at the bottom, a brushed
// grey gradient between.
Colour BarGround(int y)
{
  if (y <= 0)
    return { 104, 108, 118 };
  if (y >= kBarHeight - 1)
    return { 10, 10, 12 };
  const float t = float(y - 1) / float(kBarHeight - 3);
  return Mix({ 70, 73, 82 }, { 30, 31, 36 }, t);
}

// Fills w x h pixels at left, top with the ground of bar rows firstRow...
void Ground(Canvas& c, int left, int top, int w, int h, int firstRow)
{
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      c.Set(left + x, top + y, BarGround(firstRow + y));
}

// A track row of kTrackWidth x kTrackHeight over the ground of bar rows 6..25: the recessed
// channel, empty (dark) or filled (lit).
void TrackRow(Canvas& c, int left, int top, bool filled)
{
  Ground(c, left, top, kTrackWidth, kTrackHeight, kInsetTop);
  const float a = kCap, b = float(kTrackWidth) - kCap;
  const auto channel = [=](float grow) {
    return [=](float x, float y) { return SegmentDistance(x, y, a, kChannelY, b, kChannelY) <= kChannelRadius + grow; };
  };
  // A bevel: light below the channel, dark above it, one pixel wide.
  Fill(c, left, top, kTrackWidth, kTrackHeight, channel(1.0f), [](float, float y) {
    return y > kChannelY ? Colour { 120, 124, 136 } : Colour { 8, 8, 10 };
  });
  if (filled) {
    Fill(c, left, top, kTrackWidth, kTrackHeight, channel(0.0f), [](float, float y) {
      const float t = std::clamp((y - (kChannelY - kChannelRadius)) / (2 * kChannelRadius), 0.0f, 1.0f);
      // A light line near the top of the lit channel, deeper blue below.
      const float shine = std::exp(-((t - 0.3f) * (t - 0.3f)) / 0.02f);
      return Mix(Mix(Colour { 40, 150, 250 }, Colour { 10, 70, 170 }, t), Colour { 200, 235, 255 }, shine * 0.7f);
    });
  } else {
    Fill(c, left, top, kTrackWidth, kTrackHeight, channel(0.0f), [](float, float y) {
      const float t = std::clamp((y - (kChannelY - kChannelRadius)) / (2 * kChannelRadius), 0.0f, 1.0f);
      return Mix(Colour { 6, 6, 8 }, Colour { 26, 27, 32 }, t);
    });
  }
}

// The bar strip: left piece (82 wide, with the button ground and an etched line before the
// track), middle tile (104 wide) and right piece (14 wide); the track runs from 78 to 190.
void Bar(Canvas& c)
{
  Ground(c, kBarLeft, kBarTop, kBarWidth, kBarHeight, 0);
  // The bar's ends: a lighter column at the left, a darker one at the right.
  for (int y = 1; y < kBarHeight - 1; ++y) {
    c.Set(kBarLeft, kBarTop + y, Mix(BarGround(y), { 140, 144, 154 }, 0.5f));
    c.Set(kBarLeft + kBarWidth - 1, kBarTop + y, Mix(BarGround(y), { 0, 0, 0 }, 0.6f));
  }
  // The etched line between the buttons and the track.
  for (int y = 4; y < kBarHeight - 4; ++y) {
    c.Set(kBarLeft + 74, kBarTop + y, Mix(BarGround(y), { 0, 0, 0 }, 0.55f));
    c.Set(kBarLeft + 75, kBarTop + y, Mix(BarGround(y), { 150, 154, 166 }, 0.45f));
  }
  TrackRow(c, kTrackLeft, kBarTop + kInsetTop, false);
}

// ---- buttons

enum class Icon { Stop, Play, Pause, SoundOn, Muted };
enum class State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3 };

constexpr int kButtonSize = 20;
constexpr int kImageStep = kButtonSize + 4;

void DrawIcon(Canvas& c, int left, int top, Icon icon, const Colour& colour)
{
  const int s = kButtonSize;
  switch (icon) {
  case Icon::Stop:
    Fill(c, left, top, s, s, Box(6.5f, 6.5f, 13.5f, 13.5f), colour);
    break;
  case Icon::Play:
    Fill(c, left, top, s, s, Triangle(7.5f, 5.5f, 15.0f, 10.0f, 7.5f, 14.5f), colour);
    break;
  case Icon::Pause:
    Fill(c, left, top, s, s, Box(6.0f, 6.0f, 9.0f, 14.0f), colour);
    Fill(c, left, top, s, s, Box(11.0f, 6.0f, 14.0f, 14.0f), colour);
    break;
  case Icon::SoundOn:
  case Icon::Muted: {
    // The speaker: a small box and its cone.
    Fill(c, left, top, s, s, Box(4.0f, 8.0f, 7.0f, 12.0f), colour);
    Fill(c, left, top, s, s, Triangle(6.5f, 8.0f, 10.5f, 4.5f, 10.5f, 15.5f), colour);
    Fill(c, left, top, s, s, Box(6.5f, 8.0f, 10.5f, 12.0f), colour);
    if (icon == Icon::SoundOn) {
      Fill(c, left, top, s, s, Arc(10.0f, 10.0f, 3.0f, 0.7f, -0.9f, 0.9f), colour);
      Fill(c, left, top, s, s, Arc(10.0f, 10.0f, 5.5f, 0.7f, -0.9f, 0.9f), colour);
    } else {
      Fill(c, left, top, s, s, Line(12.5f, 7.5f, 16.5f, 12.5f, 0.75f), colour);
      Fill(c, left, top, s, s, Line(12.5f, 12.5f, 16.5f, 7.5f, 0.75f), colour);
    }
    break;
  }
  }
}

// One image of a round button at left, top.
void Button(Canvas& c, int left, int top, Icon icon, State state)
{
  const int s = kButtonSize;
  Ground(c, left, top, s, s, kInsetTop);
  const float centre = 10.0f, radius = 9.0f;
  Colour rim { 14, 14, 16 }, high { 100, 103, 114 }, low { 42, 44, 50 }, glyph { 226, 229, 236 };
  switch (state) {
  case State::Normal:
    break;
  case State::Hover:
    rim = { 70, 160, 255 };
    high = { 128, 133, 148 };
    low = { 56, 60, 72 };
    glyph = { 255, 255, 255 };
    break;
  case State::Pressed:
    rim = { 40, 120, 220 };
    high = { 28, 29, 34 };
    low = { 74, 77, 88 };
    glyph = { 190, 222, 255 };
    break;
  case State::Disabled:
    rim = { 36, 37, 41 };
    high = { 60, 61, 67 };
    low = { 52, 53, 58 };
    glyph = { 100, 101, 108 };
    break;
  }
  Fill(c, left, top, s, s, Disc(centre, centre, radius + 0.8f), rim);
  Fill(c, left, top, s, s, Disc(centre, centre, radius - 0.4f), [=](float, float y) {
    return Mix(high, low, std::clamp((y - (centre - radius)) / (2 * radius), 0.0f, 1.0f));
  });
  if (state != State::Disabled && state != State::Pressed) {
    // A soft gloss over the upper half.
    Fill(c, left, top, s, s, [=](float x, float y) { return (x - centre) * (x - centre) / 36.0f + (y - 6.0f) * (y - 6.0f) / 12.0f <= 1.0f; },
      Colour { 255, 255, 255 }, 0.12f);
  }
  const int shift = state == State::Pressed ? 1 : 0;
  DrawIcon(c, left + shift, top + shift, icon, glyph);
}

constexpr int kThumbWidth = 7;

// One image of the seek thumb: a slim rounded knob over the track's rows.
void Thumb(Canvas& c, int left, int top, State state)
{
  Ground(c, left, top, kThumbWidth, kTrackHeight, kInsetTop);
  Colour rim { 12, 12, 14 }, high { 214, 218, 226 }, low { 128, 132, 142 };
  switch (state) {
  case State::Normal:
    break;
  case State::Hover:
    rim = { 50, 140, 240 };
    high = { 236, 244, 255 };
    low = { 150, 176, 210 };
    break;
  case State::Pressed:
    rim = { 30, 100, 200 };
    high = { 150, 196, 246 };
    low = { 90, 140, 210 };
    break;
  case State::Disabled:
    rim = { 34, 35, 39 };
    high = { 76, 77, 83 };
    low = { 64, 65, 71 };
    break;
  }
  const auto knob = [](float grow) {
    return [=](float x, float y) {
      const float cx = 3.5f;
      return SegmentDistance(x, y, cx, 3.5f, cx, 16.5f) <= 2.5f + grow;
    };
  };
  Fill(c, left, top, kThumbWidth, kTrackHeight, knob(0.9f), rim);
  Fill(c, left, top, kThumbWidth, kTrackHeight, knob(0.0f), [=](float, float y) { return Mix(high, low, std::clamp(y / 20.0f, 0.0f, 1.0f)); });
  // A grip line down the middle.
  if (state != State::Disabled)
    Fill(c, left, top, kThumbWidth, kTrackHeight, Box(3.0f, 6.0f, 4.0f, 14.0f), Colour { 60, 62, 70 }, 0.6f);
}

// The button row: each image at its column, four states downwards.
constexpr int kButtonRowTop = 664;
struct ButtonColumn {
  int x;
  Icon icon;
};
constexpr ButtonColumn kButtonColumns[] = {
  { 28, Icon::SoundOn }, // Mute: the sound plays
  { 52, Icon::Muted },   // Sound On: the sound is muted
  { 196, Icon::Stop },
  { 340, Icon::Play },
  { 364, Icon::Pause },
};
constexpr int kThumbColumn = 566;

} // namespace

void draw_app_skin(std::uint32_t* pixels)
{
  Canvas c { pixels, kSkinWidth, kSkinHeight };
  for (int y = 0; y < kSkinHeight; ++y)
    for (int x = 0; x < kSkinWidth; ++x)
      c.Set(x, y, { 44, 45, 50 });
  Bar(c);
  TrackRow(c, kTrackLeft, kFilledTrackTop, true);
  for (int s = 0; s < 4; ++s) {
    const int top = kButtonRowTop + s * kImageStep;
    for (const ButtonColumn& b : kButtonColumns)
      Button(c, b.x, top, b.icon, State(s));
    Thumb(c, kThumbColumn, top, State(s));
  }
}

void draw_app_icon(std::uint32_t* pixels, int size)
{
  if (!pixels || size <= 0)
    return;
  for (int i = 0; i < size * size; ++i)
    pixels[i] = 0;
  // Drawn on a 32-pixel design, scaled.
  const float k = float(size) / 32.0f;
  const float centre = 16.0f * k, radius = 15.0f * k;
  struct Stroke {
    float ax, ay, bx, by;
    Colour glow;
  };
  const Stroke strokes[] = {
    { 10, 23, 10, 9, { 255, 60, 80 } },
    { 10, 9, 22, 23, { 60, 255, 110 } },
    { 22, 23, 22, 9, { 70, 130, 255 } },
  };
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float cover = Coverage(Disc(centre, centre, radius), float(x), float(y));
      if (cover <= 0.0f)
        continue;
      const float fx = (float(x) + 0.5f) / k, fy = (float(y) + 0.5f) / k;
      const float d = std::sqrt((fx - 16.0f) * (fx - 16.0f) + (fy - 16.0f) * (fy - 16.0f)) / 15.0f;
      Colour col = Mix({ 50, 30, 90 }, { 16, 8, 30 }, std::clamp(d, 0.0f, 1.0f));
      for (const Stroke& s : strokes) {
        const float dist = SegmentDistance(fx, fy, s.ax, s.ay, s.bx, s.by);
        const float glow = std::exp(-(dist * dist) / 6.0f);
        const float core = std::clamp(1.6f - dist, 0.0f, 1.0f);
        col.r += s.glow.r * glow * 0.8f + 255.0f * core;
        col.g += s.glow.g * glow * 0.8f + 255.0f * core;
        col.b += s.glow.b * glow * 0.8f + 255.0f * core;
      }
      // A thin light ring at the disc's edge.
      if (d > 0.88f)
        col = Mix(col, { 180, 170, 230 }, 0.6f);
      pixels[std::size_t(y) * std::size_t(size) + std::size_t(x)] = Pack(col, cover);
    }
}
