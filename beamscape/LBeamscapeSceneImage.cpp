// LBeamscape: one DSP image drawn in four passes - fog sheets and dwell beams on the scan points
// without simulation, the projected picture on the simulated scan, and the figure tables of the
// image's bitmap words - with the primitives each pass emits.
//
// UI thread, with the window's GL context current; GL only through the window's call table. The
// point and reference buffers are allocated once and kept: nothing is allocated per frame.

#include <algorithm>
#include <cmath>

#include "beamscape/LBeamscape.h"

namespace {

// The slots and the threshold repeat those of LBeamscapeScene.cpp and must keep the same values,
// since both draw with the same textures.
constexpr int kFogSlot = 3;
constexpr int kProfileSlot = 5;
constexpr float kVisible = 0.001f;
// Takes scan coordinates to the range of -1 to 1 that the transforms expect: 16384 becomes 0.5.
constexpr float kImageScale = 1.0f / 32768.0f;

// A point without colour is a dark move: nothing is drawn, but the position still advances.
bool HasColour(const LScanPoint& p) { return p.red != 0 || p.green != 0 || p.blue != 0; }

// The end of the run of points (or references) that starts at first: the same channel and
// sub-channel throughout.
template <typename T> int RunEnd(const T* items, int first, int count)
{
  // Starting at first + 1 means that a run holds at least one item, so the loops stepping from run
  // to run always advance. Only neighbours are joined: a channel that comes back later in the list
  // starts a new run.
  int end = first + 1;
  while (end < count && items[end].ch == items[first].ch && items[end].subCh == items[first].subCh)
    ++end;
  return end;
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

} // namespace

// ---- primitives

void LBeamscape::DrawFogTriangle(float ax, float ay, float bx, float by, std::uint8_t r, std::uint8_t g,
                                 std::uint8_t b, float i0, float i1)
{
  // Emits one sheet of light, from the scanner origin to the stretch between a and b on the far
  // plane. It uses the members left by the last ComputeFogTransform and must be called between
  // Begin(GL_TRIANGLES) and End.
  const float fax = ax * farScaleX + farOffsetX;
  const float fay = ay * farScaleY + farOffsetY;
  const float fbx = bx * farScaleX + farOffsetX;
  const float fby = by * farScaleY + farOffsetY;
  // The apex is a single vertex and can carry only one brightness, so it takes that of the
  // brighter end.
  SetBeamColour(r, g, b, fogNear * std::max(i0, i1), true);
  FogTexCoord(originX, originY, originZ);
  gl->Vertex3f(originX, originY, originZ);
  SetBeamColour(r, g, b, fogFar * i0, true);
  FogTexCoord(fax, fay, farDepth);
  gl->Vertex3f(fax, fay, farDepth);
  // GL keeps the current colour, so it is sent again only when the second end differs.
  if (i0 != i1)
    SetBeamColour(r, g, b, fogFar * i1, true);
  FogTexCoord(fbx, fby, farDepth);
  gl->Vertex3f(fbx, fby, farDepth);
}

void LBeamscape::DrawFogQuad(float ax, float ay, float bx, float by, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                             float i0, float i1)
{
  const float fax = ax * farScaleX + farOffsetX;
  const float fay = ay * farScaleY + farOffsetY;
  const float fbx = bx * farScaleX + farOffsetX;
  const float fby = by * farScaleY + farOffsetY;
  // GL_QUADS takes four vertices per sheet, so the origin is sent twice, once with the intensity
  // of each end.
  SetBeamColour(r, g, b, fogNear * i0, true);
  FogTexCoord(originX, originY, originZ);
  gl->Vertex3f(originX, originY, originZ);
  SetBeamColour(r, g, b, fogNear * i1, true);
  FogTexCoord(originX, originY, originZ);
  gl->Vertex3f(originX, originY, originZ);
  SetBeamColour(r, g, b, fogFar * i0, true);
  FogTexCoord(fax, fay, farDepth);
  gl->Vertex3f(fax, fay, farDepth);
  SetBeamColour(r, g, b, fogFar * i1, true);
  FogTexCoord(fbx, fby, farDepth);
  gl->Vertex3f(fbx, fby, farDepth);
}

// Draws one beam from the scanner origin to the far plane. The colour is a sum over a cluster of
// points and s the reciprocal of their number, so together they give the average.
// ComputeBeamTransform must have run for the set.
void LBeamscape::DrawBeam(bool enhanced, float u, float v, float r, float g, float b, float s)
{
  const float fx = u * farScaleX + farOffsetX;
  const float fy = v * farScaleY + farOffsetY;
  const bool fogCoords = pars.o_beam_detect_texture;
  if (!enhanced) {
    SetScaledColour(r, g, b, beamNear * s);
    if (fogCoords)
      FogTexCoord(originX, originY, originZ);
    gl->Vertex3f(originX, originY, originZ);
    // beamNear and beamFar are built alike and differ only through fogNear and fogFar, so
    // comparing those two is enough to know whether a second colour is needed.
    if (fogNear != fogFar)
      SetScaledColour(r, g, b, beamFar * s);
    if (fogCoords)
      FogTexCoord(fx, fy, farDepth);
    gl->Vertex3f(fx, fy, farDepth);
    return;
  }
  const bool profile = pars.o_beam_profile;
  float ux, uy;
  Direction(fx - originX, fy - originY, ux, uy);
  const float lw = pars.o_line_width * (profile ? pars.o_beam_line_width : 1.0f);
  const float half = lw * pixelSize / 2.0f;
  // (hx, hy) is half the width across the beam and (ax, ay) the same length along it. A beam
  // running straight along x has hx = 0 and hy = half.
  const float hx = -uy * half, hy = ux * half;
  const float ax = ux * half, ay = uy * half;
  SetScaledColour(r, g, b, beamNear * s);
  // The cap is a quad of its own that reaches half a width back behind the origin. It uses the
  // first quarter of the profile texture, while the body stays at 0.5.
  if (profile && pars.o_beam_cap) {
    gl->TexCoord2f(0.0f, 1.0f);
    gl->Vertex3f(originX + hx - ax, originY + hy - ay, originZ);
    gl->TexCoord2f(0.0f, 0.0f);
    gl->Vertex3f(originX - hx - ax, originY - hy - ay, originZ);
    gl->TexCoord2f(0.25f, 0.0f);
    gl->Vertex3f(originX - hx, originY - hy, originZ);
    gl->TexCoord2f(0.25f, 1.0f);
    gl->Vertex3f(originX + hx, originY + hy, originZ);
  }
  // The coordinates must suit the texture that DrawImage has bound: profile, fog or none. With the
  // profile, t runs across the beam, 1 on the +h side and 0 on the other.
  const auto coord = [&](float t, float x, float y, float z) {
    if (profile)
      gl->TexCoord2f(0.5f, t);
    else if (fogCoords)
      FogTexCoord(x, y, z);
  };
  coord(1.0f, originX, originY, originZ);
  gl->Vertex3f(originX + hx, originY + hy, originZ);
  coord(0.0f, originX, originY, originZ);
  gl->Vertex3f(originX - hx, originY - hy, originZ);
  if (fogNear != fogFar)
    SetScaledColour(r, g, b, beamFar * s);
  // The beam narrows to a tenth of its width at the far plane.
  coord(0.0f, fx, fy, farDepth);
  gl->Vertex3f(fx - 0.1f * hx, fy - 0.1f * hy, farDepth);
  coord(1.0f, fx, fy, farDepth);
  gl->Vertex3f(fx + 0.1f * hx, fy + 0.1f * hy, farDepth);
}

// Draws one segment of the projected picture, taking scan coordinates through the last
// ComputeGraphicsTransform. The colour does not go to the spots, which only the fog sheets and the
// figures light.
void LBeamscape::DrawGraphicsSegment(bool enhanced, float ax, float ay, float bx, float by, std::uint8_t r,
                                     std::uint8_t g, std::uint8_t b, float i0, float i1)
{
  const float Ax = ax * graphicsScaleX + graphicsOffsetX;
  const float Ay = ay * graphicsScaleY + graphicsOffsetY;
  const float Bx = bx * graphicsScaleX + graphicsOffsetX;
  const float By = by * graphicsScaleY + graphicsOffsetY;
  const float z = graphicsDepth;
  if (!enhanced) {
    SetBeamColour(r, g, b, i0, false);
    gl->Vertex3f(Ax, Ay, z);
    if (i0 != i1)
      SetBeamColour(r, g, b, i1, false);
    gl->Vertex3f(Bx, By, z);
    return;
  }
  const bool profile = pars.o_beam_profile;
  float ux, uy;
  Direction(Bx - Ax, By - Ay, ux, uy);
  // The line width is stretched in the same proportion as the picture. kx / ky always equals q,
  // and the smaller of the two stays at px: q = 2 gives 2px and px, q = 0.5 gives px and 2px.
  const float q = std::fabs(pars.o_graphics_size_x / pars.o_graphics_size_y);
  const float px = (1.0f - graphicsDepth) * pixelSize;
  const float kx = q > 1.0f ? q * px : px;
  const float ky = q > 1.0f ? px : px / q;
  const float lw = pars.o_line_width * (profile ? pars.o_beam_line_width : 1.0f);
  // (hx, hy) is half a line width across the segment and (tx, ty) half a line width along it, used
  // for the caps.
  const float hx = -uy * kx * lw / 2.0f, hy = ux * ky * lw / 2.0f;
  const float tx = ux * kx * lw / 2.0f, ty = uy * ky * lw / 2.0f;
  SetBeamColour(r, g, b, i0, false);
  if (profile && pars.o_beam_cap) {
    gl->TexCoord2f(0.0f, 1.0f);
    gl->Vertex3f(Ax + hx - tx, Ay + hy - ty, z);
    gl->TexCoord2f(0.0f, 0.0f);
    gl->Vertex3f(Ax - hx - tx, Ay - hy - ty, z);
    gl->TexCoord2f(0.25f, 0.0f);
    gl->Vertex3f(Ax - hx, Ay - hy, z);
    gl->TexCoord2f(0.25f, 1.0f);
    gl->Vertex3f(Ax + hx, Ay + hy, z);
  }
  if (profile)
    gl->TexCoord2f(0.5f, 1.0f);
  gl->Vertex3f(Ax + hx, Ay + hy, z);
  if (profile)
    gl->TexCoord2f(0.5f, 0.0f);
  gl->Vertex3f(Ax - hx, Ay - hy, z);
  if (i0 != i1) {
    // The end intensity of an enhanced segment is divided by the graphics pass count.
    const int passes = std::max(1, pars.o_graphics_passes);
    SetBeamColour(r, g, b, i1 / float(passes), false);
  }
  if (profile)
    gl->TexCoord2f(0.5f, 0.0f);
  gl->Vertex3f(Bx - hx, By - hy, z);
  if (profile)
    gl->TexCoord2f(0.5f, 1.0f);
  gl->Vertex3f(Bx + hx, By + hy, z);
  if (profile && pars.o_beam_cap2) {
    gl->TexCoord2f(0.75f, 1.0f);
    gl->Vertex3f(Ax + hx, Ay + hy, z);
    gl->TexCoord2f(0.75f, 0.0f);
    gl->Vertex3f(Ax - hx, Ay - hy, z);
    gl->TexCoord2f(1.0f, 0.0f);
    gl->Vertex3f(Ax - hx + tx, Ay - hy + ty, z);
    gl->TexCoord2f(1.0f, 1.0f);
    gl->Vertex3f(Ax + hx + tx, Ay + hy + ty, z);
  }
}

// Unlike DrawGraphicsSegment this takes finished window coordinates and applies no transform. One
// colour serves the whole segment, and it lights the current spot.
void LBeamscape::DrawFigureSegment(bool enhanced, float ax, float ay, float bx, float by, float z, std::uint8_t r,
                                   std::uint8_t g, std::uint8_t b)
{
  SetBeamColour(r, g, b, figureIntensity, true);
  if (!enhanced) {
    FogTexCoord(ax, ay, z);
    gl->Vertex3f(ax, ay, z);
    FogTexCoord(bx, by, z);
    gl->Vertex3f(bx, by, z);
    return;
  }
  const bool profile = pars.o_beam_profile;
  float ux, uy;
  Direction(bx - ax, by - ay, ux, uy);
  const float q = std::fabs(pars.o_graphics_size_x / pars.o_graphics_size_y);
  // The same width rule as for the picture, with z in the place of graphicsDepth; at depth 0 the
  // factor is 1.
  const float px = (1.0f - z) * pixelSize;
  const float kx = q > 1.0f ? q * px : px;
  const float ky = q > 1.0f ? px : px / q;
  const float lw = pars.o_line_width * (profile ? pars.o_beam_line_width : 1.0f);
  const float hx = -uy * kx * lw / 2.0f, hy = ux * ky * lw / 2.0f;
  const auto coord = [&](float t, float x, float y) {
    if (profile)
      gl->TexCoord2f(0.5f, t);
    else
      FogTexCoord(x, y, z);
  };
  coord(1.0f, ax, ay);
  gl->Vertex3f(ax + hx, ay + hy, z);
  coord(0.0f, ax, ay);
  gl->Vertex3f(ax - hx, ay - hy, z);
  coord(0.0f, bx, by);
  gl->Vertex3f(bx - hx, by - hy, z);
  coord(1.0f, bx, by);
  gl->Vertex3f(bx + hx, by + hy, z);
}

// ---- the image

void LBeamscape::DrawImage(const LDspImage& image, const LChannelParamsTable* table, bool trackTime)
{
  // Without a table, every channel uses the test record that ResetTestGeometry has stored.
  if (!table)
    table = &defaultChannelTable;
  if (image.Count() <= 0)
    return;
  // Allocated on first use and kept. If that fails the whole image is skipped, the figure pass
  // included.
  if (!pointBuffer.Data() && !pointBuffer.Alloc(kPointBufferPoints))
    return;
  LScanPoint* points = pointBuffer.Data();

  LDspImageInfo info;
  image.Analyze(info);
  // AdvanceAnimation resets both values per frame. The earliest start is taken only from images
  // with trackTime, while the longest duration counts all of them: 1000000 to 1040000 gives 0.04
  // seconds.
  if (info.timeSeen) {
    if (trackTime && (dspTimecodeUs < 0 || info.startUs < dspTimecodeUs))
      dspTimecodeUs = info.startUs;
    const float seconds = float(std::fabs(double(info.endUs - info.startUs)) / 1000000.0);
    imageSecondsMax = std::max(imageSecondsMax, seconds);
  }

  // ---- passes 1 and 2 on the scan without simulation
  if (pars.o_fog_force != 0) {
    LDspImageInfo scanInfo;
    // These points serve both fog sheets and dwell beams. Pass 3 fills the same buffer again, so
    // the two passes have to finish before it.
    const int count = image.SimulateScan(points, kPointBufferPoints, &scanInfo, false, false, pars.o_sim_freqf,
                                         pars.o_sim_color_delayf, pars.o_sim_af, pars.o_sim_bf, 1, nullptr, nullptr);

    // Pass 1: fog sheets.
    const bool quads = pars.o_fog_draw_quads;
    BindTexture(kFogSlot);
    // One Begin and End covers all channels and sets. That works because each set's transform is
    // applied to the vertices here and not by a GL matrix, which could not be changed in between.
    gl->Begin(quads ? GL_QUADS : GL_TRIANGLES);
    for (int first = 0; first < count;) {
      const int end = RunEnd(points, first, count);
      const LChannelParams& record = table->Get(points[first].ch, points[first].subCh);
      for (const LBeamParamSet& set : record.beamSets) {
        // A force value of 1 draws the fog for every enabled set; other values that are not 0
        // leave it to the set's own flag.
        if (!set.enabled || !(set.fog || pars.o_fog_force == 1))
          continue;
        // The transform must come first in this condition, since it sets the fogNear tested after
        // it.
        if (!ComputeFogTransform(record, set) || !(fogNear > kVisible))
          continue;
        // Every set starts its path at the centre of the image, so the first lit point of a run is
        // joined to the centre.
        float prevX = 0.0f, prevY = 0.0f;
        for (int i = first; i < end; ++i) {
          const LScanPoint& p = points[i];
          const float x = float(p.x) * kImageScale;
          const float y = float(p.y) * kImageScale;
          const float i0 = p.intensityStart;
          const float i1 = p.intensityEnd;
          if (HasColour(p) && (i0 > 0.0f || i1 > 0.0f)) {
            if (quads) {
              DrawFogQuad(prevX, prevY, x, y, p.red, p.green, p.blue, i0, i1);
            } else if (i0 == i1 || pars.o_fog_oversample < 2) {
              DrawFogTriangle(prevX, prevY, x, y, p.red, p.green, p.blue, i0, i1);
            } else {
              // A triangle's apex takes the brighter end, so a fade drawn in one piece would be
              // too bright near the scanner. Split into 4, a fade from 0 to 1 has apex
              // brightnesses of 0.25, 0.5, 0.75 and 1 times fogNear.
              const int n = pars.o_fog_oversample;
              const float dx = (x - prevX) / float(n), dy = (y - prevY) / float(n), di = (i1 - i0) / float(n);
              float sx = prevX, sy = prevY, si = i0;
              for (int j = 0; j < n; ++j) {
                DrawFogTriangle(sx, sy, sx + dx, sy + dy, p.red, p.green, p.blue, si, si + di);
                sx += dx;
                sy += dy;
                si += di;
              }
            }
          }
          // Dark points move the position too, so the next sheet starts where the dark move ended.
          prevX = x;
          prevY = y;
        }
      }
      first = end;
    }
    gl->End();

    // Pass 2: dwell beams where the scanner stays on one spot, on pass 1's points.
    const bool enhanced = pars.o_enhanced_lines_beam;
    // The texture chosen here must match the coordinates DrawBeam sends: the profile only for
    // enhanced beams, otherwise fog or no texture.
    if (enhanced && pars.o_beam_profile)
      BindTexture(kProfileSlot);
    else if (pars.o_beam_detect_texture)
      BindTexture(kFogSlot);
    else
      BindTexture(0);
    gl->Begin(enhanced ? GL_QUADS : GL_LINES);
    // Squared once, so the distance test for each point needs no square root.
    const float eps2 = pars.o_beam_detect_epsilon * pars.o_beam_detect_epsilon;
    for (int first = 0; first < count;) {
      const int end = RunEnd(points, first, count);
      const LChannelParams& record = table->Get(points[first].ch, points[first].subCh);
      for (const LBeamParamSet& set : record.beamSets) {
        if (!set.enabled || pars.o_beam_detect_force == 0 || !(set.fog || pars.o_fog_force == 1) ||
            !(set.beamDetect || pars.o_beam_detect_force == 1))
          continue;
        if (!ComputeBeamTransform(record, set) || !(beamNear > kVisible))
          continue;
        // Counts lit points that stay near the first point of the cluster, not near the previous
        // one, so a slow drift ends it as well. With an epsilon of 0.01, points at 0, 0.006 and
        // 0.012 give a cluster of two and a new one starting at the third.
        int clustered = 0;
        float firstX = 0.0f, firstY = 0.0f;
        float sum[3] = { 0.0f, 0.0f, 0.0f };
        const auto drawCluster = [&]() {
          // With beamRepeat at 3 the beam appears from four points on. Passing 1 / clustered turns
          // the colour sums into an average, so a longer stay does not make it brighter.
          if (clustered > beamRepeat)
            DrawBeam(enhanced, firstX, firstY, sum[0], sum[1], sum[2], 1.0f / float(clustered));
        };
        for (int i = first; i < end; ++i) {
          const LScanPoint& p = points[i];
          const float x = float(p.x) * kImageScale;
          const float y = float(p.y) * kImageScale;
          // Only distance ends a cluster. A dark point close by adds nothing, but it does not
          // break the cluster either.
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
          // The light at a point is the end of the segment arriving there and the start of the one
          // leaving it. Each channel takes the brighter of the two, and the departing segment must
          // be lit for the point to count.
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
        // The last cluster has no following move to close it, so it is drawn here.
        drawCluster();
      }
      first = end;
    }
    gl->End();
  }

  // ---- pass 3: the projected picture on the simulated scan
  if (pars.o_graphics_force != 0) {
    LDspImageInfo scanInfo;
    // Overwrites the points of the first two passes. The oversampling is held to at least 1,
    // whatever the parameter says.
    const int count =
      image.SimulateScan(points, kPointBufferPoints, &scanInfo, pars.o_simulate, pars.o_sim_pos, pars.o_sim_freqf,
                         pars.o_sim_color_delayf, pars.o_sim_af, pars.o_sim_bf, std::max(1, pars.o_sim_o), table, nullptr);
    const float averageDwell = scanInfo.averageSpeed;
    const bool enhanced = pars.o_enhanced_lines;
    BindTexture(enhanced && pars.o_beam_profile ? kProfileSlot : 0);
    gl->Begin(enhanced ? GL_QUADS : GL_LINES);
    // The position is carried from run to run, so a change of sub-channel continues the line,
    // while a change of channel starts again at the centre.
    float prevX = 0.0f, prevY = 0.0f;
    int lastChannel = -1;
    for (int first = 0; first < count;) {
      const int end = RunEnd(points, first, count);
      if (points[first].ch != lastChannel) {
        prevX = 0.0f;
        prevY = 0.0f;
      }
      lastChannel = points[first].ch;
      const LChannelParams& record = table->Get(points[first].ch, points[first].subCh);
      // Each beam set has to start from the same point. The carried position is overwritten at the
      // end of every drawn set, so its value on entry is saved here.
      const float runPrevX = prevX, runPrevY = prevY;
      for (const LBeamParamSet& set : record.beamSets) {
        if (!set.enabled || !(set.graphics || pars.o_graphics_force == 1))
          continue;
        // Besides dropping invisible sets, this keeps the transform's results finite for the line
        // width computed from them below.
        if (!ComputeGraphicsTransform(record, set) || !(graphicsIntensity > kVisible))
          continue;
        // One line width in image units.
        const float w = pixelSize * (1.0f - graphicsDepth) / graphicsScaleX * pars.o_line_width;
        // State of the current lit stretch: where it began, whether it is still shorter than a
        // line width, and its brightest colour and intensity, which a dash would take.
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
            // A point's brightness goes against its speed relative to the average: twice the
            // average gives a factor of 0.5. Without a usable average the factor is 1. The cap at
            // 1000 avoids dividing by a speed near zero before the two limits apply.
            const float f = averageDwell > 0.0f && std::isfinite(averageDwell) ? p.speed / averageDwell : 1.0f;
            float factor = f < 0.001f ? 1000.0f : 1.0f / f;
            if (factor > pars.o_graphics_intensity_dyn_up)
              factor = pars.o_graphics_intensity_dyn_up;
            if (factor < pars.o_graphics_intensity_dyn_down)
              factor = pars.o_graphics_intensity_dyn_down;
            // The start of a segment uses the factor of the point before it, so the brightness
            // does not jump where segments meet. lastFactor begins at 0, so the first segment of a
            // run fades in from dark.
            i0 *= lastFactor;
            i1 *= factor;
            lastFactor = factor;
          }
          i0 *= graphicsIntensity;
          i1 *= graphicsIntensity;
          // A dark point closes the stretch and only moves the position.
          if (!HasColour(p) || (i0 <= 0.0f && i1 <= 0.0f)) {
            open = false;
            px = x;
            py = y;
            continue;
          }
          // The maxima are gathered along the whole stretch because the dash that may replace its
          // end has a single colour.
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
            // Compared as squares, and once the stretch has reached a line width it is not tested
            // again until a new one opens.
            if (w * w <= dx * dx + dy * dy) {
              isShort = false;
            } else {
              // The stretch ends with the run or before a point whose intensity is zero at both
              // ends.
              const bool lastLit =
                i + 1 >= end || (points[i + 1].intensityStart <= 0.0f && points[i + 1].intensityEnd <= 0.0f);
              if (lastLit) {
                cr = maxColour[0];
                cg = maxColour[1];
                cb = maxColour[2];
                open = false;
                // The dash lies along x, centred between the start and the end of the stretch.
                // From 0.100 to 0.102 with a width of 0.01, the middle is 0.101 and the dash runs
                // from 0.096 to 0.106. A stretch of no length thus still shows as a dot.
                const float m = (x + startX) / 2.0f;
                ax = m - w / 2.0f;
                bx = m + w / 2.0f;
                i0 = i1 = maxIntensity;
                nextX = m + w / 2.0f;
              }
            }
          }
          DrawGraphicsSegment(enhanced, ax, ay, bx, by, cr, cg, cb, i0, i1);
          px = nextX;
          py = y;
        }
        // Kept for the next run; when several sets are drawn, the last one decides.
        prevX = px;
        prevY = py;
      }
      first = end;
    }
    gl->End();
  }

  // ---- pass 4: figure tables at the image's bitmap words
  if (pars.o_beam_tab_force != 0) {
    // This pass has its own buffer, also allocated once. Both early returns come before Begin, so
    // none is left open.
    if (!refBuffer.Data() && !refBuffer.Alloc(kRefBufferRefs))
      return;
    LDspBitmapRef* refs = refBuffer.Data();
    const int count = image.GetBitmapRefs(refs, kRefBufferRefs);
    if (count <= 0)
      return;
    const bool enhanced = pars.o_enhanced_lines_beam;
    // Without the profile the fog texture is bound, because DrawFigureSegment then sends fog
    // coordinates for its vertices.
    BindTexture(enhanced && pars.o_beam_profile ? kProfileSlot : kFogSlot);
    gl->Begin(enhanced ? GL_QUADS : GL_LINES);
    for (int first = 0; first < count;) {
      const int end = RunEnd(refs, first, count);
      const LChannelParams& record = table->Get(refs[first].ch, refs[first].subCh);
      for (int setIndex = 0; setIndex < LChannelParams::kBeamSets; ++setIndex) {
        const LBeamParamSet& set = record.beamSets[setIndex];
        if (!set.enabled || !(set.beamTab || pars.o_beam_tab_force == 1))
          continue;
        if (!ComputeFigureTransform(record, set) || !(figureIntensity > kVisible))
          continue;
        // Table 2 selects B, 0 no table at all, and any other number A.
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
          // Without a table, or with a negative figure number, the word gives a single line from
          // the scanner origin to its own position.
          if (!figures || ref.number < 0) {
            DrawFigureSegment(enhanced, originX, originY, mirror * float(ref.x) * kImageScale,
                              float(ref.y) * kImageScale, originZ, ref.red, ref.green, ref.blue);
            continue;
          }
          // The figure number comes with the image, so it is checked against both the loaded count
          // and the fixed maximum before it is used as an index.
          if (ref.number >= figures->FigureCount() || ref.number >= LPointFigureTable::kMaxFigures)
            continue;
          const std::uint16_t* words = figures->Figure(ref.number);
          const LPointFigureTable::Vertex* vertices = figures->Vertices();
          const int vertexCount = figures->VertexCount();
          bool drawn = false;
          // The low byte of each word is a vertex index, and neighbouring words form a segment
          // until a 0 ends the figure. The words 1, 2, 3, 0 give two segments, one ending at
          // vertex 2 and one from 2 to 3.
          for (int k = 0; k + 1 < LPointFigureTable::kFigureWords; ++k) {
            const int a = words[k] & 0xFF;
            const int b = words[k + 1] & 0xFF;
            if (a == 0 || b == 0)
              break;
            // An index past the vertex table drops only the segments that use it; the rest of the
            // figure is still drawn.
            if (a >= vertexCount || b >= vertexCount)
              continue;
            // The first segment drawn starts at the scanner origin instead of its own first
            // vertex, which ties the figure to the scanner.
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
    gl->End();
  }
}
