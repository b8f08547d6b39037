// The spot bitmap and the window icon, drawn once at registration into buffers that live for the
// process (the resource table keeps pointers).

#include "beamscape/window/BeamscapeResources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/ui/core/UiResources.h"

namespace {

constexpr int kSpotSize = 32;
constexpr int kIconSize = 32;
constexpr float kSpotCore = 2.0f;
// Must stay above kSpotCore, since their difference is a divisor, and below half of kSpotSize, so
// that the bitmap's border pixels are 0.
constexpr float kSpotEdge = 13.0f;
constexpr float kPi = 3.14159265f;

// Gives 0xAARRGGBB. Clamping keeps a sum above 255 from spilling into the next channel: Pack(255,
// 300, 0, 16) is 0xFFFF0010.
std::uint32_t Pack(int a, int r, int g, int b)
{
  const auto c = [](int v) { return std::uint32_t(std::clamp(v, 0, 255)); };
  return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

// Grey, opaque; the centre lies between the four middle pixels.
void DrawSpot(std::uint32_t* pixels)
{
  for (int y = 0; y < kSpotSize; ++y) {
    for (int x = 0; x < kSpotSize; ++x) {
      const float dx = float(x) + 0.5f - kSpotSize / 2.0f, dy = float(y) + 0.5f - kSpotSize / 2.0f;
      const int v = beamscape_spot_value(std::sqrt(dx * dx + dy * dy));
      pixels[y * kSpotSize + x] = Pack(255, v, v, v);
    }
  }
}

// Projects the point onto the line and clamps t to the segment's ends. From (13, 4) to the segment
// (0, 0)-(10, 0), t = 1.3 becomes 1 and the distance is 5. The ends must differ, or the division
// is by zero.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by)
{
  const float dx = bx - ax, dy = by - ay;
  const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
  return std::sqrt(ex * ex + ey * ey);
}

// A dark rounded square; red, green and blue beams fan up from a white spot near its bottom.
void DrawIcon(std::uint32_t* pixels)
{
  struct Beam {
    float tx, ty, r, g, b;
  };
  static const Beam kBeams[] = {
    { 3.0f, 3.0f, 1.0f, 0.2f, 0.15f },
    { 16.0f, 1.0f, 0.2f, 1.0f, 0.3f },
    { 29.0f, 3.0f, 0.25f, 0.45f, 1.0f },
  };
  const float sourceX = 16.0f, sourceY = 26.0f;
  const float corner = 6.0f;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      // Coverage of the rounded square, anti-aliased at its corners.
      const float qx = std::max(std::fabs(fx - kIconSize / 2.0f) - (kIconSize / 2.0f - corner), 0.0f);
      const float qy = std::max(std::fabs(fy - kIconSize / 2.0f) - (kIconSize / 2.0f - corner), 0.0f);
      // The half pixel keeps straight sides opaque: at mid-side qx is 5.5 and cover 1. Pixel (1,
      // 1) gets about 0.14, pixel (0, 0) none.
      const float cover = std::clamp(corner - std::sqrt(qx * qx + qy * qy) + 0.5f, 0.0f, 1.0f);
      float r = 14.0f, g = 14.0f, b = 34.0f + 20.0f * fy / kIconSize;
      for (const Beam& beam : kBeams) {
        const float d = SegmentDistance(fx, fy, sourceX, sourceY, beam.tx, beam.ty);
        // Gaussian falloff: full light on the beam's axis, about 136 one pixel away and 21 at two.
        const float light = std::exp(-(d * d) / 1.6f) * 255.0f;
        r += beam.r * light;
        g += beam.g * light;
        b += beam.b * light;
      }
      const float dx = fx - sourceX, dy = fy - sourceY;
      // The scale 13 / 5 shrinks the spot to a radius of 5 icon pixels.
      const float spot = float(beamscape_spot_value(std::sqrt(dx * dx + dy * dy) * kSpotEdge / 5.0f));
      r += spot;
      g += spot;
      b += spot;
      pixels[y * kIconSize + x] = cover > 0.0f ? Pack(int(cover * 255.0f), int(r), int(g), int(b)) : 0u;
    }
  }
}

// Static, as the images point into them; all zero until registration draws them.
std::uint32_t g_spot[kSpotSize * kSpotSize];
std::uint32_t g_icon[kIconSize * kIconSize];
const UiImage kSpotImage { kSpotSize, kSpotSize, g_spot, {} };
const UiImage kIconImage { kIconSize, kIconSize, g_icon, {} };

} // namespace

int beamscape_spot_value(float r)
{
  if (r <= kSpotCore)
    return 255;
  if (r >= kSpotEdge)
    return 0;
  // Half a cosine wave, flat at both ends so no ring shows: r = 4.75 gives t = 0.25 and the value
  // 218.
  const float t = (r - kSpotCore) / (kSpotEdge - kSpotCore);
  return int(std::lround(127.5f * (1.0f + std::cos(kPi * t))));
}

void register_beamscape_resources()
{
  static std::once_flag once;
  std::call_once(once, [] {
    // Drawn before registering, so the table never offers unfinished pixels.
    DrawSpot(g_spot);
    DrawIcon(g_icon);
    ui_register_resource(UiResourceType::Bitmap, IDB_BEAMSCAPE_SPOT, &kSpotImage);
    ui_register_resource(UiResourceType::Icon, IDI_BEAMSCAPE, &kIconImage);
  });
}
