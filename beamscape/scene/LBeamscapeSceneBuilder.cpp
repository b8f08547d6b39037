// LBeamscapeSceneBuilder: the geometry of the runs, the spots and colours, the primitives and the
// four passes of a DSP image, built into vertex lists.

#include "beamscape/scene/LBeamscapeSceneBuilder.h"

#include <algorithm>
#include <climits>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "beamscape/params/LBeamscapePars.h"

namespace {

constexpr float kImageScale = 1.0f / 32768.0f;

bool HasColour(const LScanPoint& p) { return p.red != 0 || p.green != 0 || p.blue != 0; }

// The end of the run of points (or references) that starts at first: the same channel and
// sub-channel throughout.
template <typename T> int RunEnd(const T* items, int first, int count)
{
  int end = first + 1;
  while (end < count && items[end].ch == items[first].ch && items[end].subCh == items[first].subCh)
    ++end;
  return end;
}

// The fog sheets of a run's points [first, end): sheet(a, b, colour, i0, i1) from the point before
// (the first point starts at 0, 0) to each lit point, in n steps of a sheet each when its
// intensity changes and n > 1.
template <typename Sheet>
void ForEachFogSheet(const LScanPoint* points, int first, int end, int n, Sheet&& sheet)
{
  float prevX = 0.0f, prevY = 0.0f;
  for (int i = first; i < end; ++i) {
    const LScanPoint& p = points[i];
    const float x = float(p.x) * kImageScale;
    const float y = float(p.y) * kImageScale;
    const float i0 = p.intensityStart;
    const float i1 = p.intensityEnd;
    if (HasColour(p) && (i0 > 0.0f || i1 > 0.0f)) {
      if (i0 == i1 || n < 2) {
        sheet(prevX, prevY, x, y, p.red, p.green, p.blue, i0, i1);
      } else {
        const float dx = (x - prevX) / float(n), dy = (y - prevY) / float(n), di = (i1 - i0) / float(n);
        float sx = prevX, sy = prevY, si = i0;
        for (int j = 0; j < n; ++j) {
          sheet(sx, sy, sx + dx, sy + dy, p.red, p.green, p.blue, si, si + di);
          sx += dx;
          sy += dy;
          si += di;
        }
      }
    }
    prevX = x;
    prevY = y;
  }
}

// Unit direction of d, or d scaled by its length when it is too short to have one: a
// zero-width primitive rather than a division by zero.
void Direction(float dx, float dy, float& ux, float& uy)
{
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len <= 1e-6f) {
    ux = dx * len;
    uy = dy * len;
  } else {
    ux = dx / len;
    uy = dy / len;
  }
}

// The quads of an enhanced segment from A to B, half a line wide (h) with caps half a line long
// (t), as put(x, y, s, t) takes their vertices with the beam profile's texture coordinates:
// the start cap, the segment (farEnd() is called before its far end) and the end cap.
template <typename Put, typename FarEnd>
void SegmentQuads(bool cap, bool cap2, float Ax, float Ay, float Bx, float By, float hx, float hy, float tx, float ty,
                  Put&& put, FarEnd&& farEnd)
{
  if (cap) {
    put(Ax + hx - tx, Ay + hy - ty, 0.0f, 1.0f);
    put(Ax - hx - tx, Ay - hy - ty, 0.0f, 0.0f);
    put(Ax - hx, Ay - hy, 0.25f, 0.0f);
    put(Ax + hx, Ay + hy, 0.25f, 1.0f);
  }
  put(Ax + hx, Ay + hy, 0.5f, 1.0f);
  put(Ax - hx, Ay - hy, 0.5f, 0.0f);
  farEnd();
  put(Bx - hx, By - hy, 0.5f, 0.0f);
  put(Bx + hx, By + hy, 0.5f, 1.0f);
  if (cap2) {
    put(Ax + hx, Ay + hy, 0.75f, 1.0f);
    put(Ax - hx, Ay - hy, 0.75f, 0.0f);
    put(Ax - hx + tx, Ay - hy + ty, 1.0f, 0.0f);
    put(Ax + hx + tx, Ay + hy + ty, 1.0f, 1.0f);
  }
}

#if defined(__SSE2__)
// Four lanes from four floats that were just written one by one: read the same way, not as one
// wide load, which would wait for the writes to reach the cache.
inline __m128 Lanes(const float* f) { return _mm_setr_ps(f[0], f[1], f[2], f[3]); }
inline __m128 Lanes(const std::uint8_t* v) { return _mm_setr_ps(v[0], v[1], v[2], v[3]); }

inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// LBeamscapeSceneBuilder::BeamColour for four lanes: rgb the channels, c the colour's channels.
inline void BeamColours(const __m128* rgb, __m128 intensity, __m128* c)
{
  const __m128 k = _mm_div_ps(intensity, _mm_set1_ps(255.0f));
  for (int ch = 0; ch < 3; ++ch)
    c[ch] = _mm_mul_ps(rgb[ch], k);
  const __m128 m = _mm_max_ps(_mm_max_ps(c[0], c[1]), c[2]);
  const __m128 over = _mm_cmpgt_ps(m, _mm_set1_ps(1.0f));
  if (_mm_movemask_ps(over))
    for (int ch = 0; ch < 3; ++ch)
      c[ch] = Select(over, _mm_div_ps(c[ch], m), c[ch]);
}

// out[k] = x[k], y[k], x[k], y[k] for each lane k of x and y.
void PairsOfLanes(__m128 x, __m128 y, __m128* out)
{
  const __m128 lo = _mm_unpacklo_ps(x, y), hi = _mm_unpackhi_ps(x, y);
  out[0] = _mm_movelh_ps(lo, lo);
  out[1] = _mm_movehl_ps(lo, lo);
  out[2] = _mm_movelh_ps(hi, hi);
  out[3] = _mm_movehl_ps(hi, hi);
}

// The four vertices of a quad, 36 floats from f, in nine stores: corners xy01 = x0, y0, x1, y1
// and xy23 = x2, y2, x3, y3 at depth z (in every lane), colour ca = r, g, b, 0 for the first two
// and cb for the last two, texture coordinates st01 = s0, t0, s1, t1 and st23, and 0 for the third.
static_assert(sizeof(LBeamscapeVertex) == 9 * sizeof(float), "a vertex is nine floats, side by side");
inline void PutQuad(float* f, __m128 xy01, __m128 xy23, __m128 z, __m128 ca, __m128 cb, __m128 st01, __m128 st23)
{
  const auto shiftUp = [](__m128 a) { return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a), 4)); };
  const __m128 bs1 = _mm_shuffle_ps(ca, st01, _MM_SHUFFLE(2, 2, 2, 2));                     // ba ba s1 s1
  const __m128 b3 = _mm_shuffle_ps(cb, st23, _MM_SHUFFLE(3, 2, 3, 2));                      // bb 0 s3 t3
  const __m128 t1 = _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(st01), 12));           // t1 0 0 0
  _mm_storeu_ps(f, _mm_shuffle_ps(xy01, _mm_unpacklo_ps(z, ca), _MM_SHUFFLE(1, 0, 1, 0)));  // x0 y0 z ra
  _mm_storeu_ps(f + 4, _mm_shuffle_ps(ca, st01, _MM_SHUFFLE(1, 0, 2, 1)));                  // ga ba s0 t0
  _mm_storeu_ps(f + 8, shiftUp(_mm_shuffle_ps(xy01, z, _MM_SHUFFLE(0, 0, 3, 2))));          // 0 x1 y1 z
  _mm_storeu_ps(f + 12, _mm_shuffle_ps(ca, bs1, _MM_SHUFFLE(2, 0, 1, 0)));                  // ra ga ba s1
  _mm_storeu_ps(f + 16, _mm_movelh_ps(t1, xy23));                                           // t1 0 x2 y2
  _mm_storeu_ps(f + 20, _mm_shuffle_ps(_mm_unpacklo_ps(z, cb), cb, _MM_SHUFFLE(2, 1, 1, 0))); // z rb gb bb
  _mm_storeu_ps(f + 24, _mm_shuffle_ps(st23, shiftUp(xy23), _MM_SHUFFLE(3, 0, 1, 0)));      // s2 t2 0 x3
  _mm_storeu_ps(f + 28, _mm_shuffle_ps(_mm_unpackhi_ps(xy23, z), cb, _MM_SHUFFLE(1, 0, 3, 2))); // y3 z rb gb
  _mm_storeu_ps(f + 32, _mm_shuffle_ps(b3, b3, _MM_SHUFFLE(1, 3, 2, 0)));                   // bb s3 t3 0
}
#endif

// Finite and not zero: a size that a transform may divide by.
bool UsableSize(float v) { return std::isfinite(v) && v != 0.0f; }

} // namespace

// ---- geometry

bool LBeamscapeSceneBuilder::AllFinite(std::initializer_list<float> values)
{
  for (float v : values)
    if (!std::isfinite(v))
      return false;
  return true;
}

bool LBeamscapeSceneBuilder::ComputeGraphicsTransform(const LChannelParams& record, const LBeamParamSet& set)
{
  graphicsIntensity = Combine(Pars().o_graphics_intensity, set.graphicsIntensity);
  float spanX = 1.0f;
  float spanY = 1.0f;
  if (record.useWindow) {
    spanX = 0.01f;
    if (record.windowX1 > 0.01f)
      spanX = record.windowX1;
    if (spanX < -record.windowX0)
      spanX = -record.windowX0;
    spanY = 0.01f;
    if (record.windowY1 > 0.01f)
      spanY = record.windowY1;
    if (spanY < -record.windowY0)
      spanY = -record.windowY0;
  }
  const float ratioX = halfWidth / spanX;
  const float ratioY = halfHeight / spanY;
  float fitWidth = halfWidth;
  float fitHeight = halfHeight;
  float depth = 0.0f;
  if (ratioY < ratioX) {
    fitWidth = halfWidth * ratioY / ratioX;
    const float s = std::fabs(Pars().o_graphics_size_y * set.graphicsSizeY) * halfHeight;
    depth = s / (spanY + s);
  } else {
    fitHeight = halfHeight * ratioX / ratioY;
    const float s = std::fabs(Pars().o_graphics_size_x * set.graphicsSizeX) * halfWidth;
    depth = s / (spanX + s);
  }
  const float ax = fitWidth * set.graphicsSizeX * Pars().o_graphics_size_x;
  graphicsScaleX = (ax - depth * ax) / spanX;
  const float ay = fitHeight * set.graphicsSizeY * Pars().o_graphics_size_y;
  graphicsScaleY = (ay - depth * ay) / spanY;
  graphicsDepth = depth;
  graphicsOffsetX = graphicsScaleX * set.graphicsPosX / set.graphicsSizeX + (1.0f - depth) * halfWidth * Pars().o_graphics_pos_x;
  graphicsOffsetY = graphicsScaleY * set.graphicsPosY / set.graphicsSizeY + (1.0f - depth) * halfHeight * Pars().o_graphics_pos_y;
  // A zero size (from a DSP, a show file or the parameters) would send non-finite coordinates
  // to the driver: the set is not drawn.
  return UsableSize(set.graphicsSizeX) && UsableSize(set.graphicsSizeY) && UsableSize(Pars().o_graphics_size_x) &&
         UsableSize(Pars().o_graphics_size_y) &&
         AllFinite({ graphicsIntensity, graphicsScaleX, graphicsScaleY, graphicsOffsetX, graphicsOffsetY, graphicsDepth });
}

bool LBeamscapeSceneBuilder::ComputeFogTransform(const LChannelParams& record, const LBeamParamSet& set)
{
  const bool ok = ComputeGraphicsTransform(record, set);
  fogNear = Combine(Pars().o_fog_intensity, set.fogIntensity);
  fogFar = Combine(Pars().o_fog_min_int, Combine(set.fogMinIntensity, fogNear));
  const float k = 1.0f / (1.0f - graphicsDepth);
  originX = k * set.scannerPosX * graphicsScaleX / (Pars().o_graphics_size_x * set.graphicsSizeX) + halfWidth * Pars().o_scanner_pos_x;
  originY = k * set.scannerPosY * graphicsScaleY / (Pars().o_graphics_size_y * set.graphicsSizeY) + halfHeight * Pars().o_scanner_pos_y;
  originZ = 0.0f;
  farDepth = 1.0f;
  if (graphicsDepth < 1e-6f) {
    farScaleX = farScaleY = 0.0f;
    farOffsetX = originX;
    farOffsetY = originY;
  } else {
    farScaleX = graphicsScaleX / graphicsDepth;
    farScaleY = graphicsScaleY / graphicsDepth;
    farOffsetX = originX + (graphicsOffsetX - originX) / graphicsDepth;
    farOffsetY = originY + (graphicsOffsetY - originY) / graphicsDepth;
  }
  if (!ok || !AllFinite({ fogNear, fogFar, originX, originY, farScaleX, farScaleY, farOffsetX, farOffsetY }))
    return false;
  FindSpot();
  return true;
}

bool LBeamscapeSceneBuilder::ComputeBeamTransform(const LChannelParams& record, const LBeamParamSet& set)
{
  const bool ok = ComputeFogTransform(record, set);
  beamNear = Combine(Pars().o_beam_detect_intensity, Combine(set.beamDetectIntensity, fogNear));
  beamFar = Combine(Pars().o_beam_detect_intensity, Combine(set.beamDetectIntensity, fogFar));
  // The set's repeat comes from a DSP or a show file: summed wide, so that no value overflows.
  const std::int64_t repeat = std::int64_t(Pars().o_beam_detect_repeat) + set.beamDetectRepeat;
  beamRepeat = int(std::clamp<std::int64_t>(repeat, INT32_MIN, INT32_MAX));
  return ok && AllFinite({ beamNear, beamFar });
}

bool LBeamscapeSceneBuilder::ComputeFigureTransform(const LChannelParams& record, const LBeamParamSet& set)
{
  const bool ok = ComputeFogTransform(record, set);
  figureIntensity = Combine(Pars().o_beam_tab_intensity, set.beamTabIntensity);
  return ok && std::isfinite(figureIntensity);
}

// ---- spots and colours

void LBeamscapeSceneBuilder::FindSpot()
{
  if (m_spotMarks) {
    SpotMark mark;
    mark.x = originX;
    mark.y = originY;
    m_spotMarks->push_back(mark);
    return;
  }
  FindSpotAt(originX, originY);
}

void LBeamscapeSceneBuilder::FindSpotAt(float x, float y)
{
  for (int i = 0; i < spotCount; ++i) {
    Spot& spot = spots[i];
    if (!spot.lit || (std::fabs(spot.x - x) <= 0.001f && std::fabs(spot.y - y) <= 0.001f)) {
      if (!spot.lit) {
        spot.x = x;
        spot.y = y;
      }
      currentSpot = i;
      return;
    }
  }
  if (spotCount >= kSpots) {
    currentSpot = -1;
    return;
  }
  spots[spotCount] = Spot { x, y, 0.0f, 0.0f, 0.0f, false };
  currentSpot = spotCount++;
}

void LBeamscapeSceneBuilder::LightCurrentSpot(float r, float g, float b)
{
  if (currentSpot < 0 || currentSpot >= kSpots)
    return;
  Spot& spot = spots[currentSpot];
  spot.r = std::max(spot.r, r);
  spot.g = std::max(spot.g, g);
  spot.b = std::max(spot.b, b);
  spot.lit = true;
}

void LBeamscapeSceneBuilder::PlaySpotMarks(const std::vector<SpotMark>& marks)
{
  for (const SpotMark& mark : marks) {
    FindSpotAt(mark.x, mark.y);
    if (mark.lit)
      LightCurrentSpot(mark.r, mark.g, mark.b);
  }
}

void LBeamscapeSceneBuilder::BeamColour(std::uint8_t r, std::uint8_t g, std::uint8_t b, float intensity, float* colour)
{
  const float k = intensity / 255.0f;
  float rf = float(r) * k;
  float gf = float(g) * k;
  float bf = float(b) * k;
  const float m = std::max({ rf, gf, bf });
  if (m > 1.0f) {
    rf /= m;
    gf /= m;
    bf /= m;
  }
  colour[0] = rf;
  colour[1] = gf;
  colour[2] = bf;
}

void LBeamscapeSceneBuilder::SetBeamColour(std::uint8_t r, std::uint8_t g, std::uint8_t b, float intensity, bool toSpot)
{
  float colour[3];
  BeamColour(r, g, b, intensity, colour);
  const float rf = colour[0], gf = colour[1], bf = colour[2];
  if (toSpot) {
    if (m_spotMarks) {
      // Every colour for a spot follows the lookup of its origin in the same image.
      if (!m_spotMarks->empty()) {
        SpotMark& mark = m_spotMarks->back();
        mark.r = std::max(mark.r, rf);
        mark.g = std::max(mark.g, gf);
        mark.b = std::max(mark.b, bf);
        mark.lit = true;
      }
    } else {
      LightCurrentSpot(rf, gf, bf);
    }
  }
  SetColour(rf, gf, bf);
}

void LBeamscapeSceneBuilder::SetScaledColour(float r, float g, float b, float s)
{
  r *= s;
  g *= s;
  b *= s;
  const float m = std::max({ r, g, b });
  if (m > 1.0f) {
    r /= m;
    g /= m;
    b /= m;
  }
  SetColour(r, g, b);
}

void LBeamscapeSceneBuilder::FogTexCoord(float x, float y, float z)
{
  if (Pars().o_fog_rot != fogRotCache) {
    fogRotCache = Pars().o_fog_rot;
    fogRotSin = std::sin(fogRotCache * kPi / 180.0f);
    fogRotCos = std::cos(fogRotCache * kPi / 180.0f);
  }
  const float scale = Pars().o_fog_scale;
  const float s = fogPhase[0] + 2.0f * z * scale * Pars().o_fog_scale_z;
  const float t = fogPhase[1] + (fogRotSin * x + fogRotCos * y) * scale * Pars().o_fog_scale_y;
  if (fogVolume)
    TexCoord3(s, t, fogPhase[2] + (fogRotCos * x - fogRotSin * y) * scale * Pars().o_fog_scale_x);
  else
    TexCoord2(s, t);
}

// ---- primitives

void LBeamscapeSceneBuilder::DrawFogTriangle(float ax, float ay, float bx, float by, std::uint8_t r, std::uint8_t g,
                                 std::uint8_t b, float i0, float i1)
{
  const FarEdge far = FarEdgeOf(ax, ay, bx, by);
  // A sheet whose far edge is a point (the scanner stood still) covers no pixel: its colours
  // still light the spot, but no vertex is sent.
  if (far.IsPoint()) {
    SetBeamColour(r, g, b, fogNear * std::max(i0, i1), true);
    SetBeamColour(r, g, b, fogFar * i0, true);
    if (i0 != i1)
      SetBeamColour(r, g, b, fogFar * i1, true);
    return;
  }
  SetBeamColour(r, g, b, fogNear * std::max(i0, i1), true);
  FogTexCoord(originX, originY, originZ);
  Vertex(originX, originY, originZ);
  SetBeamColour(r, g, b, fogFar * i0, true);
  FogTexCoord(far.ax, far.ay, farDepth);
  Vertex(far.ax, far.ay, farDepth);
  if (i0 != i1)
    SetBeamColour(r, g, b, fogFar * i1, true);
  FogTexCoord(far.bx, far.by, farDepth);
  Vertex(far.bx, far.by, farDepth);
}

void LBeamscapeSceneBuilder::DrawFogQuad(float ax, float ay, float bx, float by, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                             float i0, float i1)
{
  const FarEdge far = FarEdgeOf(ax, ay, bx, by);
  // Both near corners are the origin: with a far edge that is a point the quad covers nothing.
  if (far.IsPoint()) {
    SetBeamColour(r, g, b, fogNear * i0, true);
    SetBeamColour(r, g, b, fogNear * i1, true);
    SetBeamColour(r, g, b, fogFar * i0, true);
    SetBeamColour(r, g, b, fogFar * i1, true);
    return;
  }
  SetBeamColour(r, g, b, fogNear * i0, true);
  FogTexCoord(originX, originY, originZ);
  Vertex(originX, originY, originZ);
  SetBeamColour(r, g, b, fogNear * i1, true);
  FogTexCoord(originX, originY, originZ);
  Vertex(originX, originY, originZ);
  SetBeamColour(r, g, b, fogFar * i0, true);
  FogTexCoord(far.ax, far.ay, farDepth);
  Vertex(far.ax, far.ay, farDepth);
  SetBeamColour(r, g, b, fogFar * i1, true);
  FogTexCoord(far.bx, far.by, farDepth);
  Vertex(far.bx, far.by, farDepth);
}

void LBeamscapeSceneBuilder::FogTrianglesOfRun(const LScanPoint* points, int first, int end, bool fast)
{
  const int n = Pars().o_fog_oversample;
#if defined(__SSE2__)
  if (fast && m_spotMarks) {
    FogSheetsOfRun(points, first, end, n);
    return;
  }
#endif
  ForEachFogSheet(points, first, end, n, [this](auto... sheet) { DrawFogTriangle(sheet...); });
}

#if defined(__SSE2__)
void LBeamscapeSceneBuilder::FogSheetsOfRun(const LScanPoint* points, int first, int end, int n)
{
  // What DrawFogTriangle works out again for every sheet: the origin's texture coordinate and
  // the far plane's first one. The current colour and texture coordinate are left as it would
  // leave them.
  const float before[3] = { m_texCoord[0], m_texCoord[1], m_texCoord[2] };
  FogTexCoord(originX, originY, originZ);
  const float origin[3] = { m_texCoord[0], m_texCoord[1], m_texCoord[2] };
  FogTexCoord(0.0f, 0.0f, farDepth);
  const float farS = m_texCoord[0];
  std::copy(before, before + 3, m_texCoord);
  const float scale = Pars().o_fog_scale;
  const __m128 scaleT = _mm_set1_ps(Pars().o_fog_scale_y), scaleP = _mm_set1_ps(Pars().o_fog_scale_x);
  const __m128 scaleAll = _mm_set1_ps(scale);
  const __m128 rotSin = _mm_set1_ps(fogRotSin), rotCos = _mm_set1_ps(fogRotCos);
  const __m128 farSX = _mm_set1_ps(farScaleX), farOX = _mm_set1_ps(farOffsetX);
  const __m128 farSY = _mm_set1_ps(farScaleY), farOY = _mm_set1_ps(farOffsetY);
  // Every colour of the run lightens the spot mark of its origin, the last one.
  SpotMark* mark = m_spotMarks->empty() ? nullptr : &m_spotMarks->back();
  SpotMark spot = mark ? *mark : SpotMark {};
  float lastColour[3];
  bool coloured = false;
  float lastTex[3];
  bool texSet = false;

  // The sheets four at a time: far edges, colours and texture coordinates side by side, then
  // the spot, the vertices and what is left current one sheet after the other.
  constexpr int L = SegmentQueue::kLanes;
  SegmentQueue queue;
  const auto flush = [&] {
    const int count = queue.count;
    queue.count = 0;
    if (count == 0)
      return;
    queue.RepeatFirst(count);
    const __m128 i0 = Lanes(queue.i0), i1 = Lanes(queue.i1);
    const __m128 rgb[3] = { Lanes(queue.r), Lanes(queue.g), Lanes(queue.b) };
    alignas(16) float c[3][3][L]; // near, far at i0, far at i1; channel; lane
    for (int which = 0; which < 3; ++which) {
      const __m128 intensity = which == 0 ? _mm_mul_ps(_mm_set1_ps(fogNear), _mm_max_ps(i1, i0))
                                          : _mm_mul_ps(_mm_set1_ps(fogFar), which == 1 ? i0 : i1);
      __m128 channels[3];
      BeamColours(rgb, intensity, channels);
      for (int ch = 0; ch < 3; ++ch)
        _mm_store_ps(c[which][ch], channels[ch]);
    }
    const __m128 fax = _mm_add_ps(_mm_mul_ps(Lanes(queue.ax), farSX), farOX);
    const __m128 fay = _mm_add_ps(_mm_mul_ps(Lanes(queue.ay), farSY), farOY);
    const __m128 fbx = _mm_add_ps(_mm_mul_ps(Lanes(queue.bx), farSX), farOX);
    const __m128 fby = _mm_add_ps(_mm_mul_ps(Lanes(queue.by), farSY), farOY);
    // The far corners' texture coordinates, as FogTexCoord gives them.
    const auto texT = [&](__m128 x, __m128 y) {
      const __m128 rotated = _mm_add_ps(_mm_mul_ps(rotSin, x), _mm_mul_ps(rotCos, y));
      return _mm_add_ps(_mm_set1_ps(fogPhase[1]), _mm_mul_ps(_mm_mul_ps(rotated, scaleAll), scaleT));
    };
    const auto texP = [&](__m128 x, __m128 y) {
      if (!fogVolume)
        return _mm_setzero_ps();
      const __m128 rotated = _mm_sub_ps(_mm_mul_ps(rotCos, x), _mm_mul_ps(rotSin, y));
      return _mm_add_ps(_mm_set1_ps(fogPhase[2]), _mm_mul_ps(_mm_mul_ps(rotated, scaleAll), scaleP));
    };
    alignas(16) float far[4][L], t[2][L], p[2][L];
    _mm_store_ps(far[0], fax);
    _mm_store_ps(far[1], fay);
    _mm_store_ps(far[2], fbx);
    _mm_store_ps(far[3], fby);
    _mm_store_ps(t[0], texT(fax, fay));
    _mm_store_ps(t[1], texT(fbx, fby));
    _mm_store_ps(p[0], texP(fax, fay));
    _mm_store_ps(p[1], texP(fbx, fby));
    const int point = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(fax, fbx), _mm_cmpeq_ps(fay, fby)));
    const int twoColours = _mm_movemask_ps(_mm_cmpneq_ps(i0, i1));
    for (int k = 0; k < count; ++k) {
      const int colours = twoColours & (1 << k) ? 3 : 2;
      for (int which = 0; which < colours; ++which) {
        spot.r = std::max(spot.r, c[which][0][k]);
        spot.g = std::max(spot.g, c[which][1][k]);
        spot.b = std::max(spot.b, c[which][2][k]);
      }
      spot.lit = true;
      const int lastWhich = colours - 1;
      for (int ch = 0; ch < 3; ++ch)
        lastColour[ch] = c[lastWhich][ch][k];
      coloured = true;
      // A sheet whose far edge is a point covers no pixel: only its colours count.
      if (point & (1 << k))
        continue;
      if (LBeamscapeVertex* v = m_out ? m_out->Extend(3) : nullptr) {
        v[0] = { originX, originY, originZ, c[0][0][k], c[0][1][k], c[0][2][k], origin[0], origin[1], origin[2] };
        v[1] = { far[0][k], far[1][k], farDepth, c[1][0][k], c[1][1][k], c[1][2][k], farS, t[0][k], p[0][k] };
        v[2] = { far[2][k], far[3][k], farDepth, lastColour[0], lastColour[1], lastColour[2], farS, t[1][k], p[1][k] };
      }
      lastTex[0] = farS;
      lastTex[1] = t[1][k];
      lastTex[2] = p[1][k];
      texSet = true;
    }
  };
  ForEachFogSheet(points, first, end, n, [&](float ax, float ay, float bx, float by, std::uint8_t r, std::uint8_t g,
                                             std::uint8_t b, float i0, float i1) {
    if (queue.Add(ax, ay, bx, by, r, g, b, i0, i1))
      flush();
  });
  flush();
  if (mark)
    *mark = spot;
  if (coloured)
    SetColour(lastColour[0], lastColour[1], lastColour[2]);
  if (texSet)
    std::copy(lastTex, lastTex + 3, m_texCoord);
}
#endif

void LBeamscapeSceneBuilder::DrawBeam(bool enhanced, float u, float v, float r, float g, float b, float s)
{
  const float fx = u * farScaleX + farOffsetX;
  const float fy = v * farScaleY + farOffsetY;
  const bool fogCoords = Pars().o_beam_detect_texture;
  if (!enhanced) {
    SetScaledColour(r, g, b, beamNear * s);
    if (fogCoords)
      FogTexCoord(originX, originY, originZ);
    Vertex(originX, originY, originZ);
    if (fogNear != fogFar)
      SetScaledColour(r, g, b, beamFar * s);
    if (fogCoords)
      FogTexCoord(fx, fy, farDepth);
    Vertex(fx, fy, farDepth);
    return;
  }
  const bool profile = Pars().o_beam_profile;
  float ux, uy;
  Direction(fx - originX, fy - originY, ux, uy);
  const float lw = Pars().o_line_width * (profile ? Pars().o_beam_line_width : 1.0f);
  const float half = lw * pixelSize / 2.0f;
  const float hx = -uy * half, hy = ux * half;
  const float ax = ux * half, ay = uy * half;
  SetScaledColour(r, g, b, beamNear * s);
  if (profile && Pars().o_beam_cap) {
    TexCoord2(0.0f, 1.0f);
    Vertex(originX + hx - ax, originY + hy - ay, originZ);
    TexCoord2(0.0f, 0.0f);
    Vertex(originX - hx - ax, originY - hy - ay, originZ);
    TexCoord2(0.25f, 0.0f);
    Vertex(originX - hx, originY - hy, originZ);
    TexCoord2(0.25f, 1.0f);
    Vertex(originX + hx, originY + hy, originZ);
  }
  const auto coord = [&](float t, float x, float y, float z) {
    if (profile)
      TexCoord2(0.5f, t);
    else if (fogCoords)
      FogTexCoord(x, y, z);
  };
  coord(1.0f, originX, originY, originZ);
  Vertex(originX + hx, originY + hy, originZ);
  coord(0.0f, originX, originY, originZ);
  Vertex(originX - hx, originY - hy, originZ);
  if (fogNear != fogFar)
    SetScaledColour(r, g, b, beamFar * s);
  // The beam narrows to a tenth of its width at the far plane.
  coord(0.0f, fx, fy, farDepth);
  Vertex(fx - 0.1f * hx, fy - 0.1f * hy, farDepth);
  coord(1.0f, fx, fy, farDepth);
  Vertex(fx + 0.1f * hx, fy + 0.1f * hy, farDepth);
}

void LBeamscapeSceneBuilder::DrawGraphicsSegment(bool enhanced, float ax, float ay, float bx, float by, std::uint8_t r,
                                                 std::uint8_t g, std::uint8_t b, float i0, float i1)
{
  const float Ax = ax * graphicsScaleX + graphicsOffsetX;
  const float Ay = ay * graphicsScaleY + graphicsOffsetY;
  const float Bx = bx * graphicsScaleX + graphicsOffsetX;
  const float By = by * graphicsScaleY + graphicsOffsetY;
  const float z = graphicsDepth;
  if (!enhanced) {
    SetBeamColour(r, g, b, i0, false);
    Vertex(Ax, Ay, z);
    if (i0 != i1)
      SetBeamColour(r, g, b, i1, false);
    Vertex(Bx, By, z);
    return;
  }
  // A segment that ends where it starts has no direction and no width: its quads cover no
  // pixel, so none are sent.
  if (Ax == Bx && Ay == By)
    return;
  const LBeamscapePars& pars = Pars();
  const bool profile = pars.o_beam_profile;
  const bool cap = profile && pars.o_beam_cap;
  const bool cap2 = profile && pars.o_beam_cap2;
  float ux, uy;
  Direction(Bx - Ax, By - Ay, ux, uy);
  const float q = std::fabs(pars.o_graphics_size_x / pars.o_graphics_size_y);
  const float px = (1.0f - graphicsDepth) * pixelSize;
  const float kx = q > 1.0f ? q * px : px;
  const float ky = q > 1.0f ? px : px / q;
  const float lw = pars.o_line_width * (profile ? pars.o_beam_line_width : 1.0f);
  const float hx = -uy * kx * lw / 2.0f, hy = ux * ky * lw / 2.0f;
  const float tx = ux * kx * lw / 2.0f, ty = uy * ky * lw / 2.0f;
  // The vertices are written in place, four to a quad, as the immediate calls would give them:
  // the colour of i0 up to the segment's far end, the colour of i1 from there on.
  LBeamscapeVertex* v = m_out ? m_out->Extend(4 + (cap ? 4 : 0) + (cap2 ? 4 : 0)) : nullptr;
  if (!v)
    return;
  SetBeamColour(r, g, b, i0, false);
  const auto put = [&](float x, float y, float s, float t) {
    if (profile)
      *v++ = { x, y, z, m_colour[0], m_colour[1], m_colour[2], s, t, 0.0f };
    else
      *v++ = { x, y, z, m_colour[0], m_colour[1], m_colour[2], m_texCoord[0], m_texCoord[1], m_texCoord[2] };
  };
  SegmentQuads(cap, cap2, Ax, Ay, Bx, By, hx, hy, tx, ty, put, [&] {
    // The end intensity of an enhanced segment is divided by the graphics pass count.
    if (i0 != i1)
      SetBeamColour(r, g, b, i1 / float(std::max(1, pars.o_graphics_passes)), false);
  });
  if (profile)
    TexCoord2(cap2 ? 1.0f : 0.5f, 1.0f);
}

void LBeamscapeSceneBuilder::FlushProfileSegments(SegmentQueue& queue)
{
  const int n = queue.count;
  queue.count = 0;
  if (n <= 0)
    return;
#if defined(__SSE2__)
  constexpr int L = SegmentQueue::kLanes;
  queue.RepeatFirst(n);
  const LBeamscapePars& pars = Pars();
  const bool cap = pars.o_beam_cap;
  const bool cap2 = pars.o_beam_cap2;
  const float q = std::fabs(pars.o_graphics_size_x / pars.o_graphics_size_y);
  const float px = (1.0f - graphicsDepth) * pixelSize;
  const __m128 kx = _mm_set1_ps(q > 1.0f ? q * px : px);
  const __m128 ky = _mm_set1_ps(q > 1.0f ? px : px / q);
  const __m128 lw = _mm_set1_ps(pars.o_line_width * pars.o_beam_line_width);
  const __m128 half = _mm_set1_ps(0.5f); // x / 2 is x * 0.5 exactly
  const __m128 sx = _mm_set1_ps(graphicsScaleX), ox = _mm_set1_ps(graphicsOffsetX);
  const __m128 sy = _mm_set1_ps(graphicsScaleY), oy = _mm_set1_ps(graphicsOffsetY);
  const __m128 Ax = _mm_add_ps(_mm_mul_ps(Lanes(queue.ax), sx), ox);
  const __m128 Ay = _mm_add_ps(_mm_mul_ps(Lanes(queue.ay), sy), oy);
  const __m128 Bx = _mm_add_ps(_mm_mul_ps(Lanes(queue.bx), sx), ox);
  const __m128 By = _mm_add_ps(_mm_mul_ps(Lanes(queue.by), sy), oy);
  // Direction: the unit direction, or the difference times its length when it is too short.
  const __m128 dx = _mm_sub_ps(Bx, Ax), dy = _mm_sub_ps(By, Ay);
  const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)));
  const __m128 tiny = _mm_cmple_ps(len, _mm_set1_ps(1e-6f));
  const __m128 ux = Select(tiny, _mm_mul_ps(dx, len), _mm_div_ps(dx, len));
  const __m128 uy = Select(tiny, _mm_mul_ps(dy, len), _mm_div_ps(dy, len));
  const __m128 negUy = _mm_xor_ps(uy, _mm_set1_ps(-0.0f));
  const __m128 hx = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(negUy, kx), lw), half);
  const __m128 hy = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(ux, ky), lw), half);
  const __m128 tx = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(ux, kx), lw), half);
  const __m128 ty = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(uy, ky), lw), half);
  // Each segment's ends, half width and cap length as x, y, x, y.
  __m128 A[L], B[L], H[L], T[L];
  PairsOfLanes(Ax, Ay, A);
  PairsOfLanes(Bx, By, B);
  PairsOfLanes(hx, hy, H);
  PairsOfLanes(tx, ty, T);
  // The colours at both ends, as SetBeamColour gives them; the far end's intensity is divided
  // by the graphics pass count, unless both ends are the same.
  const __m128 rgb[3] = { Lanes(queue.r), Lanes(queue.g), Lanes(queue.b) };
  const __m128 i0 = Lanes(queue.i0), i1 = Lanes(queue.i1);
  __m128 c0[4], c1[4];
  BeamColours(rgb, i0, c0);
  BeamColours(rgb, _mm_div_ps(i1, _mm_set1_ps(float(std::max(1, pars.o_graphics_passes)))), c1);
  const __m128 same = _mm_cmpeq_ps(i0, i1);
  for (int ch = 0; ch < 3; ++ch)
    c1[ch] = Select(same, c0[ch], c1[ch]);
  // Lane k of the colours becomes C0[k] = r, g, b, 0 (and C1[k]).
  c0[3] = c1[3] = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(c0[0], c0[1], c0[2], c0[3]);
  _MM_TRANSPOSE4_PS(c1[0], c1[1], c1[2], c1[3]);
  const int still = _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(Ax, Bx), _mm_cmpeq_ps(Ay, By)));

  const int perSegment = 4 + (cap ? 4 : 0) + (cap2 ? 4 : 0);
  const __m128 z = _mm_set1_ps(graphicsDepth);
  // x, y, -x, -y and -x, -y, x, y: the first two corners of a quad and the last two.
  const __m128 firstTwo = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);
  const __m128 lastTwo = _mm_setr_ps(-0.0f, -0.0f, 0.0f, 0.0f);
  int last = -1;
  for (int k = 0; k < n; ++k) {
    // A segment that ends where it starts covers no pixel, as in DrawGraphicsSegment.
    if (still & (1 << k))
      continue;
    LBeamscapeVertex* v = m_out ? m_out->Extend(perSegment) : nullptr;
    if (!v)
      return;
    float* f = reinterpret_cast<float*>(v);
    // The corners as SegmentQuads gives them: A + h, A - h, B - h, B + h, less or more t.
    const __m128 Ah = _mm_add_ps(A[k], _mm_xor_ps(H[k], firstTwo));
    const __m128 AhLast = _mm_add_ps(A[k], _mm_xor_ps(H[k], lastTwo));
    if (cap) {
      PutQuad(f, _mm_sub_ps(Ah, T[k]), AhLast, z, c0[k], c0[k], _mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f),
              _mm_setr_ps(0.25f, 0.0f, 0.25f, 1.0f));
      f += 36;
    }
    PutQuad(f, Ah, _mm_add_ps(B[k], _mm_xor_ps(H[k], lastTwo)), z, c0[k], c1[k], _mm_setr_ps(0.5f, 1.0f, 0.5f, 0.0f),
            _mm_setr_ps(0.5f, 0.0f, 0.5f, 1.0f));
    f += 36;
    if (cap2)
      PutQuad(f, Ah, _mm_add_ps(AhLast, T[k]), z, c1[k], c1[k], _mm_setr_ps(0.75f, 1.0f, 0.75f, 0.0f),
              _mm_setr_ps(1.0f, 0.0f, 1.0f, 1.0f));
    last = k;
  }
  // The colour and texture coordinate the last drawn segment leaves current.
  if (last >= 0) {
    alignas(16) float c[4];
    _mm_store_ps(c, c1[last]);
    SetColour(c[0], c[1], c[2]);
    TexCoord2(cap2 ? 1.0f : 0.5f, 1.0f);
  }
#else
  for (int k = 0; k < n; ++k)
    DrawGraphicsSegment(true, queue.ax[k], queue.ay[k], queue.bx[k], queue.by[k], queue.r[k], queue.g[k], queue.b[k],
                        queue.i0[k], queue.i1[k]);
#endif
}

void LBeamscapeSceneBuilder::DrawFigureSegment(bool enhanced, float ax, float ay, float bx, float by, float z, std::uint8_t r,
                                   std::uint8_t g, std::uint8_t b)
{
  SetBeamColour(r, g, b, figureIntensity, true);
  if (!enhanced) {
    FogTexCoord(ax, ay, z);
    Vertex(ax, ay, z);
    FogTexCoord(bx, by, z);
    Vertex(bx, by, z);
    return;
  }
  const bool profile = Pars().o_beam_profile;
  float ux, uy;
  Direction(bx - ax, by - ay, ux, uy);
  const float q = std::fabs(Pars().o_graphics_size_x / Pars().o_graphics_size_y);
  const float px = (1.0f - z) * pixelSize;
  const float kx = q > 1.0f ? q * px : px;
  const float ky = q > 1.0f ? px : px / q;
  const float lw = Pars().o_line_width * (profile ? Pars().o_beam_line_width : 1.0f);
  const float hx = -uy * kx * lw / 2.0f, hy = ux * ky * lw / 2.0f;
  const auto coord = [&](float t, float x, float y) {
    if (profile)
      TexCoord2(0.5f, t);
    else
      FogTexCoord(x, y, z);
  };
  coord(1.0f, ax, ay);
  Vertex(ax + hx, ay + hy, z);
  coord(0.0f, ax, ay);
  Vertex(ax - hx, ay - hy, z);
  coord(0.0f, bx, by);
  Vertex(bx - hx, by - hy, z);
  coord(1.0f, bx, by);
  Vertex(bx + hx, by + hy, z);
}

// ---- passes

void LBeamscapeSceneBuilder::TakeViewFrom(const LBeamscapeSceneBuilder& other)
{
  sceneParameters = other.sceneParameters;
  halfWidth = other.halfWidth;
  halfHeight = other.halfHeight;
  pixelSize = other.pixelSize;
  fogRotCache = other.fogRotCache;
  fogRotSin = other.fogRotSin;
  fogRotCos = other.fogRotCos;
  for (int i = 0; i < 3; ++i)
    fogPhase[i] = other.fogPhase[i];
  fogVolume = other.fogVolume;
}

void LBeamscapeSceneBuilder::BuildImage(const LDspImage& image, const LChannelParamsTable& table, ImagePasses& out)
{
  for (Pass& pass : out.passes)
    pass.vertices.Clear();
  out.spotMarks.clear();
  out.info.Clear();
  if (image.Count() <= 0)
    return;
  image.Analyze(out.info);
  if (!out.points.Data() && !out.points.Alloc(kPointBufferPoints))
    return;
  LScanPoint* points = out.points.Data();
  const LBeamscapePars& pars = Pars();
  m_spotMarks = &out.spotMarks;

  // ---- passes 1 and 2 on the scan without simulation
  if (pars.o_fog_force != 0) {
    LDspImageInfo scanInfo;
    const int count = image.SimulateScan(points, kPointBufferPoints, &scanInfo, false, false, pars.o_sim_freqf,
                                         pars.o_sim_color_delayf, pars.o_sim_af, pars.o_sim_bf, 1, nullptr, nullptr);
    BuildFogPass(points, count, table, out.passes[kFogPass]);
    BuildBeamPass(points, count, table, out.passes[kBeamPass]);
  }

  // ---- pass 3: the projected picture on the simulated scan
  if (pars.o_graphics_force != 0) {
    LDspImageInfo scanInfo;
    const int count =
      image.SimulateScan(points, kPointBufferPoints, &scanInfo, pars.o_simulate, pars.o_sim_pos, pars.o_sim_freqf,
                         pars.o_sim_color_delayf, pars.o_sim_af, pars.o_sim_bf, std::max(1, pars.o_sim_o), &table, nullptr);
    BuildGraphicsPass(points, count, scanInfo.averageSpeed, table, out.passes[kGraphicsPass]);
  }

  // ---- pass 4: figure tables at the image's bitmap words
  if (pars.o_beam_tab_force != 0 && (out.refs.Data() || out.refs.Alloc(kRefBufferRefs))) {
    const int count = image.GetBitmapRefs(out.refs.Data(), kRefBufferRefs);
    if (count > 0)
      BuildFigurePass(out.refs.Data(), count, table, out.passes[kFigurePass]);
  }
  m_spotMarks = nullptr;
  SetOutput(nullptr);
}

void LBeamscapeSceneBuilder::BuildFogPass(const LScanPoint* points, int count, const LChannelParamsTable& table,
                                          Pass& out)
{
  const LBeamscapePars& pars = Pars();
  const bool quads = pars.o_fog_draw_quads;
  out.mode = quads ? GL_QUADS : GL_TRIANGLES;
  out.slot = kFogSlot;
  out.texCoords = true;
  SetOutput(&out.vertices);
  for (int first = 0; first < count;) {
    const int end = RunEnd(points, first, count);
    const LChannelParams& record = table.Get(points[first].ch, points[first].subCh);
    for (const LBeamParamSet& set : record.beamSets) {
      if (!set.enabled || !(set.fog || pars.o_fog_force == 1))
        continue;
      if (!ComputeFogTransform(record, set) || !(fogNear > kVisible))
        continue;
      if (quads)
        ForEachFogSheet(points, first, end, 1, [this](auto... sheet) { DrawFogQuad(sheet...); });
      else
        FogTrianglesOfRun(points, first, end, m_spotMarks != nullptr);
    }
    first = end;
  }
}

void LBeamscapeSceneBuilder::BuildBeamPass(const LScanPoint* points, int count, const LChannelParamsTable& table,
                                           Pass& out)
{
  const LBeamscapePars& pars = Pars();
  const bool enhanced = pars.o_enhanced_lines_beam;
  out.mode = enhanced ? GL_QUADS : GL_LINES;
  out.slot = enhanced && pars.o_beam_profile ? kProfileSlot : pars.o_beam_detect_texture ? kFogSlot : 0;
  out.texCoords = out.slot != 0;
  SetOutput(&out.vertices);
  const float eps2 = pars.o_beam_detect_epsilon * pars.o_beam_detect_epsilon;
  for (int first = 0; first < count;) {
    const int end = RunEnd(points, first, count);
    const LChannelParams& record = table.Get(points[first].ch, points[first].subCh);
    for (const LBeamParamSet& set : record.beamSets) {
      if (!set.enabled || pars.o_beam_detect_force == 0 || !(set.fog || pars.o_fog_force == 1) ||
          !(set.beamDetect || pars.o_beam_detect_force == 1))
        continue;
      if (!ComputeBeamTransform(record, set) || !(beamNear > kVisible))
        continue;
      int clustered = 0;
      float firstX = 0.0f, firstY = 0.0f;
      float sum[3] = { 0.0f, 0.0f, 0.0f };
      const auto drawCluster = [&]() {
        if (clustered > beamRepeat)
          DrawBeam(enhanced, firstX, firstY, sum[0], sum[1], sum[2], 1.0f / float(clustered));
      };
      for (int i = first; i < end; ++i) {
        const LScanPoint& p = points[i];
        const float x = float(p.x) * kImageScale;
        const float y = float(p.y) * kImageScale;
        if (clustered > 0) {
          const float dx = x - firstX, dy = y - firstY;
          if (dx * dx + dy * dy > eps2) {
            drawCluster();
            clustered = 0;
          }
        }
        // The run's last point never joins a cluster.
        if (i + 1 >= end)
          continue;
        const LScanPoint& q = points[i + 1];
        const float k = p.intensityEnd / 255.0f;
        const float kq = q.intensityStart / 255.0f;
        const float c[3] = { std::max(float(p.red) * k, float(q.red) * kq),
                             std::max(float(p.green) * k, float(q.green) * kq),
                             std::max(float(p.blue) * k, float(q.blue) * kq) };
        if (q.intensityStart > 0.0f && (c[0] > 0.0f || c[1] > 0.0f || c[2] > 0.0f)) {
          if (clustered > 0) {
            ++clustered;
            for (int ch = 0; ch < 3; ++ch)
              sum[ch] += c[ch];
          } else {
            clustered = 1;
            firstX = x;
            firstY = y;
            for (int ch = 0; ch < 3; ++ch)
              sum[ch] = c[ch];
          }
        }
      }
      drawCluster();
    }
    first = end;
  }
}

void LBeamscapeSceneBuilder::BuildGraphicsPass(const LScanPoint* points, int count, float averageDwell,
                                               const LChannelParamsTable& table, Pass& out)
{
  const LBeamscapePars& pars = Pars();
  const bool enhanced = pars.o_enhanced_lines;
  out.mode = enhanced ? GL_QUADS : GL_LINES;
  out.slot = enhanced && pars.o_beam_profile ? kProfileSlot : 0;
  out.texCoords = out.slot != 0;
  SetOutput(&out.vertices);
  const bool profileQuads = enhanced && pars.o_beam_profile;
  SegmentQueue queue;
  float prevX = 0.0f, prevY = 0.0f;
  int lastChannel = -1;
  for (int first = 0; first < count;) {
    const int end = RunEnd(points, first, count);
    if (points[first].ch != lastChannel) {
      prevX = 0.0f;
      prevY = 0.0f;
    }
    lastChannel = points[first].ch;
    const LChannelParams& record = table.Get(points[first].ch, points[first].subCh);
    const float runPrevX = prevX, runPrevY = prevY;
    for (const LBeamParamSet& set : record.beamSets) {
      if (!set.enabled || !(set.graphics || pars.o_graphics_force == 1))
        continue;
      if (!ComputeGraphicsTransform(record, set) || !(graphicsIntensity > kVisible))
        continue;
      // One line width in image units.
      const float w = pixelSize * (1.0f - graphicsDepth) / graphicsScaleX * pars.o_line_width;
      bool open = false;
      bool isShort = true;
      float startX = 0.0f, startY = 0.0f;
      std::uint8_t maxColour[3] = { 0, 0, 0 };
      float maxIntensity = 0.0f;
      float lastFactor = 0.0f;
      float px = runPrevX, py = runPrevY;
      for (int i = first; i < end; ++i) {
        const LScanPoint& p = points[i];
        const float x = float(p.x) * kImageScale;
        const float y = float(p.y) * kImageScale;
        float i0 = p.intensityStart;
        float i1 = p.intensityEnd;
        if (pars.o_simulate && pars.o_sim_intensity) {
          const float f = averageDwell > 0.0f && std::isfinite(averageDwell) ? p.speed / averageDwell : 1.0f;
          float factor = f < 0.001f ? 1000.0f : 1.0f / f;
          if (factor > pars.o_graphics_intensity_dyn_up)
            factor = pars.o_graphics_intensity_dyn_up;
          if (factor < pars.o_graphics_intensity_dyn_down)
            factor = pars.o_graphics_intensity_dyn_down;
          i0 *= lastFactor;
          i1 *= factor;
          lastFactor = factor;
        }
        i0 *= graphicsIntensity;
        i1 *= graphicsIntensity;
        if (!HasColour(p) || (i0 <= 0.0f && i1 <= 0.0f)) {
          open = false;
          px = x;
          py = y;
          continue;
        }
        if (open) {
          maxColour[0] = std::max(maxColour[0], p.red);
          maxColour[1] = std::max(maxColour[1], p.green);
          maxColour[2] = std::max(maxColour[2], p.blue);
          maxIntensity = std::max({ maxIntensity, i0, i1 });
        } else {
          open = true;
          startX = px;
          startY = py;
          isShort = true;
          maxColour[0] = p.red;
          maxColour[1] = p.green;
          maxColour[2] = p.blue;
          maxIntensity = std::max(i0, i1);
        }
        float ax = px, ay = py, bx = x, by = y;
        std::uint8_t cr = p.red, cg = p.green, cb = p.blue;
        float nextX = x;
        // One check per point: a segment that is still shorter than a line width when its lit
        // stretch ends becomes a dash one line width long.
        if (isShort) {
          const float dx = x - startX, dy = y - startY;
          if (w * w <= dx * dx + dy * dy) {
            isShort = false;
          } else {
            const bool lastLit =
              i + 1 >= end || (points[i + 1].intensityStart <= 0.0f && points[i + 1].intensityEnd <= 0.0f);
            if (lastLit) {
              cr = maxColour[0];
              cg = maxColour[1];
              cb = maxColour[2];
              open = false;
              const float m = (x + startX) / 2.0f;
              ax = m - w / 2.0f;
              bx = m + w / 2.0f;
              i0 = i1 = maxIntensity;
              nextX = m + w / 2.0f;
            }
          }
        }
        if (profileQuads)
          QueueProfileSegment(queue, ax, ay, bx, by, cr, cg, cb, i0, i1);
        else
          DrawGraphicsSegment(enhanced, ax, ay, bx, by, cr, cg, cb, i0, i1);
        px = nextX;
        py = y;
      }
      FlushProfileSegments(queue);
      prevX = px;
      prevY = py;
    }
    first = end;
  }
}

void LBeamscapeSceneBuilder::BuildFigurePass(const LDspBitmapRef* refs, int count, const LChannelParamsTable& table,
                                             Pass& out)
{
  const LBeamscapePars& pars = Pars();
  const bool enhanced = pars.o_enhanced_lines_beam;
  out.mode = enhanced ? GL_QUADS : GL_LINES;
  out.slot = enhanced && pars.o_beam_profile ? kProfileSlot : kFogSlot;
  out.texCoords = true;
  SetOutput(&out.vertices);
  for (int first = 0; first < count;) {
    const int end = RunEnd(refs, first, count);
    const LChannelParams& record = table.Get(refs[first].ch, refs[first].subCh);
    for (int setIndex = 0; setIndex < LChannelParams::kBeamSets; ++setIndex) {
      const LBeamParamSet& set = record.beamSets[setIndex];
      if (!set.enabled || !(set.beamTab || pars.o_beam_tab_force == 1))
        continue;
      if (!ComputeFigureTransform(record, set) || !(figureIntensity > kVisible))
        continue;
      const LPointFigureTable* figures = nullptr;
      if (set.beamTabTable == 2)
        figures = &figureTableB;
      else if (set.beamTabTable != 0)
        figures = &figureTableA;
      // Beam set 1 draws its figures mirrored.
      const float mirror = setIndex == 1 ? -1.0f : 1.0f;
      for (int i = first; i < end; ++i) {
        const LDspBitmapRef& ref = refs[i];
        if (ref.red == 0 && ref.green == 0 && ref.blue == 0)
          continue;
        if (!figures || ref.number < 0) {
          DrawFigureSegment(enhanced, originX, originY, mirror * float(ref.x) * kImageScale,
                            float(ref.y) * kImageScale, originZ, ref.red, ref.green, ref.blue);
          continue;
        }
        if (ref.number >= figures->FigureCount() || ref.number >= LPointFigureTable::kMaxFigures)
          continue;
        const std::uint16_t* words = figures->Figure(ref.number);
        const LPointFigureTable::Vertex* vertices = figures->Vertices();
        const int vertexCount = figures->VertexCount();
        bool drawn = false;
        for (int k = 0; k + 1 < LPointFigureTable::kFigureWords; ++k) {
          const int a = words[k] & 0xFF;
          const int b = words[k + 1] & 0xFF;
          if (a == 0 || b == 0)
            break;
          if (a >= vertexCount || b >= vertexCount)
            continue;
          const float sx = drawn ? mirror * halfWidth * vertices[a].x : originX;
          const float sy = drawn ? halfHeight * vertices[a].y : originY;
          DrawFigureSegment(enhanced, sx, sy, mirror * halfWidth * vertices[b].x, halfHeight * vertices[b].y,
                            originZ, ref.red, ref.green, ref.blue);
          drawn = true;
        }
      }
    }
    first = end;
  }
}
