// LBeamscape: drawing the scene of a frame. The geometry of the run being drawn (projected
// picture, fog, beams, figures), the scanner spots, the test figures, the background pictures and
// the fog drift. The passes over a DSP image are in LBeamscapeSceneImage.cpp.
//
// UI thread, with the window's GL context current; GL only through the window's call table.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "beamscape/LBeamscape.h"

namespace {

// Texture slots bound here: the spot picture, the fog texture and the line profile. The target of
// the fog slot also decides whether fog vertices get two or three texture coordinates.
constexpr int kSpotSlot = 2;
constexpr int kFogSlot = 3;
constexpr int kProfileSlot = 5;
constexpr float kVisible = 0.001f;
constexpr float kPi = 3.1415927f;

// Finite and not zero: a size that a transform may divide by.
bool UsableSize(float v) { return std::isfinite(v) && v != 0.0f; }

// One NaN or infinity fails the whole list. The transforms rely on this as their last step: they
// divide first and test the results afterwards.
bool AllFinite(std::initializer_list<float> values)
{
  for (float v : values)
    if (!std::isfinite(v))
      return false;
  return true;
}

} // namespace

void LBeamscape::InitProjectionTables() { ResetTestGeometry(); }

// Brings a texture phase into the range from 0 up to but not including 1: 2.25 becomes 0.25 and
// -0.25 becomes 0.75.
float LBeamscape::WrapPhase(float phase)
{
  // Each frame adds to the previous phase, so a NaN let through here would stay in it for good.
  if (!std::isfinite(phase))
    return 0.0f;
  // Subtracting whole turns one at a time would never end for a large step, and a float above
  // 2^24 no longer changes by 1; the fraction is the same for ordinary steps.
  const float wrapped = phase - std::floor(phase);
  // A tiny negative phase such as -1e-9 has the floor -1, and the difference rounds to exactly
  // 1.0, which is outside the range and becomes 0.
  return wrapped >= 0.0f && wrapped < 1.0f ? wrapped : 0.0f;
}

// Starts a frame's clock. It must run before the frame's DrawImage calls, because it clears the
// time values they collect. A tick going from 0xFFFFFFFE to 3 counts as 5 ticks, a frame time of
// 0.05; a tick that steps back gives a negative time and the fog drifts backwards.
void LBeamscape::AdvanceAnimation(std::uint32_t tick)
{
  // Tick differences are signed 32-bit numbers (the tick counter wraps).
  const std::int32_t elapsed = std::int32_t(tick - std::uint32_t(lastAnimTick));
  frameSeconds = float(elapsed) / 100.0f;
  lastAnimTick = std::int32_t(tick);
  // -1 stands for no timecode yet; DrawImage then keeps the earliest start among the images it is
  // told to track.
  dspTimecodeUs = -1;
  imageSecondsMax = 0.0f;

  float v = pars.o_fog_speed;
  if (textures[kFogSlot].target != GL_TEXTURE_3D)
    v *= 0.5f;
  // The two angles give a unit vector, so the drift has the same speed in every direction. With 90
  // and 0 degrees, for example, the whole step goes into the second phase.
  const float a1 = pars.o_fog_dir * kPi / 180.0f;
  const float a2 = pars.o_fog_dir2 * kPi / 180.0f;
  const float step = frameSeconds * v;
  fogPhase[0] = WrapPhase(fogPhase[0] + std::cos(a1) * step);
  fogPhase[1] = WrapPhase(fogPhase[1] + std::cos(a2) * std::sin(a1) * step);
  fogPhase[2] = WrapPhase(fogPhase[2] + std::sin(a2) * std::sin(a1) * step);
}

// Order matters: the beam set is filled, then placed in the record, then the record goes into the
// table for every channel. DrawImage falls back on this table when its caller passes none.
void LBeamscape::ResetTestGeometry()
{
  testBeamSet.SetDefaults(true);
  testChannelParams.SetDefaults(true);
  testChannelParams.beamSets[0] = testBeamSet;
  defaultChannelTable.SetDefaults();
  for (int c = 0; c < LChannelParamsTable::kChannels; ++c)
    defaultChannelTable.Set(c, 0, testChannelParams);
  // Beam and figure transforms run the fog transform, which runs the graphics transform, so the
  // shared geometry members end up holding the test set. The results are ignored because the test
  // figures compute their transform again and check it before drawing.
  ComputeGraphicsTransform(testChannelParams, testBeamSet);
  ComputeFogTransform(testChannelParams, testBeamSet);
  ComputeBeamTransform(testChannelParams, testBeamSet);
  ComputeFigureTransform(testChannelParams, testBeamSet);
}

void LBeamscape::DrawScene()
{
  DrawBackgrounds();
  DrawTestFigures();
  DrawShowImages();
}

// ---- geometry

bool LBeamscape::ComputeGraphicsTransform(const LChannelParams& record, const LBeamParamSet& set)
{
  // Works out how scan coordinates land on the picture plane: position = coordinate *
  // graphicsScale + graphicsOffset, at depth graphicsDepth. The results are members that stay in
  // force until the next call, so a set must be drawn before the transform of another one is
  // computed.
  graphicsIntensity = Combine(pars.o_graphics_intensity, set.graphicsIntensity);
  float spanX = 1.0f;
  float spanY = 1.0f;
  // The span is the window's farthest reach from the centre on either side: a window from -0.5 to
  // 0.25 gives 0.5. The floor of 0.01 keeps an empty window from causing a division by zero.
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
  // The axis with the smaller ratio limits the size, and the other is reduced to match, so that
  // one scan unit is equally long on both before the size factors apply. With half sizes 2 and 1
  // and both spans 1, the ratios are 2 and 1 and the fitted width drops from 2 to 1.
  const float ratioX = halfWidth / spanX;
  const float ratioY = halfHeight / spanY;
  float fitWidth = halfWidth;
  float fitHeight = halfHeight;
  float depth = 0.0f;
  if (ratioY < ratioX) {
    fitWidth = halfWidth * ratioY / ratioX;
    // The depth is chosen so that the cone from the scanner through the picture reaches a scale of
    // 1 at the far plane on the limiting axis. With s = 1 and a span of 1 the depth is 0.5, the
    // picture scale 0.5 and the far scale 0.5 / 0.5 = 1.
    const float s = std::fabs(pars.o_graphics_size_y * set.graphicsSizeY) * halfHeight;
    depth = s / (spanY + s);
  } else {
    fitHeight = halfHeight * ratioX / ratioY;
    const float s = std::fabs(pars.o_graphics_size_x * set.graphicsSizeX) * halfWidth;
    depth = s / (spanX + s);
  }
  const float ax = fitWidth * set.graphicsSizeX * pars.o_graphics_size_x;
  graphicsScaleX = (ax - depth * ax) / spanX;
  const float ay = fitHeight * set.graphicsSizeY * pars.o_graphics_size_y;
  graphicsScaleY = (ay - depth * ay) / spanY;
  graphicsDepth = depth;
  // Dividing by the set's size takes that factor, and its sign, out of the scale again, so a
  // mirrored set keeps its position instead of moving to the other side.
  graphicsOffsetX = graphicsScaleX * set.graphicsPosX / set.graphicsSizeX + (1.0f - depth) * halfWidth * pars.o_graphics_pos_x;
  graphicsOffsetY = graphicsScaleY * set.graphicsPosY / set.graphicsSizeY + (1.0f - depth) * halfHeight * pars.o_graphics_pos_y;
  // A zero size (from a DSP, a show file or the parameters) would send non-finite coordinates
  // to the driver: the set is not drawn.
  return UsableSize(set.graphicsSizeX) && UsableSize(set.graphicsSizeY) && UsableSize(pars.o_graphics_size_x) &&
         UsableSize(pars.o_graphics_size_y) &&
         AllFinite({ graphicsIntensity, graphicsScaleX, graphicsScaleY, graphicsOffsetX, graphicsOffsetY, graphicsDepth });
}

// Adds the scanner origin and the far plane to the graphics transform, which has to run first
// because everything below is derived from its scale, offset and depth. On success it also selects
// the spot that SetBeamColour will light.
bool LBeamscape::ComputeFogTransform(const LChannelParams& record, const LBeamParamSet& set)
{
  const bool ok = ComputeGraphicsTransform(record, set);
  fogNear = Combine(pars.o_fog_intensity, set.fogIntensity);
  fogFar = Combine(pars.o_fog_min_int, Combine(set.fogMinIntensity, fogNear));
  // The picture scale contains the factor 1 - depth. The origin lies at depth 0, so k takes that
  // factor out again; the division by both sizes likewise makes the scanner position independent
  // of the picture size.
  const float k = 1.0f / (1.0f - graphicsDepth);
  originX = k * set.scannerPosX * graphicsScaleX / (pars.o_graphics_size_x * set.graphicsSizeX) + halfWidth * pars.o_scanner_pos_x;
  originY = k * set.scannerPosY * graphicsScaleY / (pars.o_graphics_size_y * set.graphicsSizeY) + halfHeight * pars.o_scanner_pos_y;
  originZ = 0.0f;
  farDepth = 1.0f;
  // With the picture practically at the scanner's depth there is no cone to extend, and dividing
  // by the depth would blow up. All far points then fall together straight behind the origin.
  if (graphicsDepth < 1e-6f) {
    farScaleX = farScaleY = 0.0f;
    farOffsetX = originX;
    farOffsetY = originY;
  } else {
    // Extends the line from the origin through a picture point to depth 1: far = origin + (point -
    // origin) / depth. With depth 0.5, origin 0, scale 0.4 and offset 0.2, the far scale is 0.8
    // and the far offset 0.4.
    farScaleX = graphicsScaleX / graphicsDepth;
    farScaleY = graphicsScaleY / graphicsDepth;
    farOffsetX = originX + (graphicsOffsetX - originX) / graphicsDepth;
    farOffsetY = originY + (graphicsOffsetY - originY) / graphicsDepth;
  }
  if (!ok || !AllFinite({ fogNear, fogFar, originX, originY, farScaleX, farScaleY, farOffsetX, farOffsetY }))
    return false;
  // Reached only with finite geometry, so no spot is stored at a position that could not be drawn.
  FindSpot();
  return true;
}

// The beam intensities build on fogNear and fogFar, so the fog transform comes first. DrawImage
// draws a dwell beam only for clusters of more than beamRepeat points.
bool LBeamscape::ComputeBeamTransform(const LChannelParams& record, const LBeamParamSet& set)
{
  const bool ok = ComputeFogTransform(record, set);
  beamNear = Combine(pars.o_beam_detect_intensity, Combine(set.beamDetectIntensity, fogNear));
  beamFar = Combine(pars.o_beam_detect_intensity, Combine(set.beamDetectIntensity, fogFar));
  // The set's repeat comes from a DSP or a show file: summed wide, so that no value overflows.
  const std::int64_t repeat = std::int64_t(pars.o_beam_detect_repeat) + set.beamDetectRepeat;
  beamRepeat = int(std::clamp<std::int64_t>(repeat, INT32_MIN, INT32_MAX));
  return ok && AllFinite({ beamNear, beamFar });
}

// The figures need the scanner origin and the current spot, which the fog transform supplies; only
// the intensity is their own.
bool LBeamscape::ComputeFigureTransform(const LChannelParams& record, const LBeamParamSet& set)
{
  const bool ok = ComputeFogTransform(record, set);
  figureIntensity = Combine(pars.o_beam_tab_intensity, set.beamTabIntensity);
  return ok && std::isfinite(figureIntensity);
}

// ---- spots and colours

void LBeamscape::FindSpot()
{
  // Finds the entry for the current origin. An entry that nothing has lit yet is moved to the new
  // origin, so sets that draw nothing use up no places. A new one is added only when no unlit
  // entry is left.
  for (int i = 0; i < spotCount; ++i) {
    Spot& spot = spots[i];
    if (!spot.lit || (std::fabs(spot.x - originX) <= 0.001f && std::fabs(spot.y - originY) <= 0.001f)) {
      if (!spot.lit) {
        spot.x = originX;
        spot.y = originY;
      }
      currentSpot = i;
      return;
    }
  }
  // With the list full, -1 makes SetBeamColour leave the spots alone; the beams themselves are
  // still drawn.
  if (spotCount >= kSpots) {
    currentSpot = -1;
    return;
  }
  spots[spotCount] = Spot { originX, originY, 0.0f, 0.0f, 0.0f, false };
  currentSpot = spotCount++;
}

// Scales a byte colour by the intensity and sends it to GL. Above 1 all channels are divided by
// the largest, which keeps the hue where clipping would shift it: 255, 51, 0 at intensity 2 gives
// 2, 0.4, 0 and then 1, 0.2, 0. With toSpot set, ComputeFogTransform must have run for this set,
// as it selects the spot.
void LBeamscape::SetBeamColour(std::uint8_t r, std::uint8_t g, std::uint8_t b, float intensity, bool toSpot)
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
  if (toSpot && currentSpot >= 0 && currentSpot < kSpots) {
    Spot& spot = spots[currentSpot];
    // The spot keeps the brightest value seen per channel, not a sum, so its colour does not grow
    // with the number of vertices. Even black marks the entry as lit and fixes its position;
    // DrawSpots then skips it for being too dark.
    spot.r = std::max(spot.r, rf);
    spot.g = std::max(spot.g, gf);
    spot.b = std::max(spot.b, bf);
    spot.lit = true;
  }
  gl->Color3f(rf, gf, bf);
}

// The counterpart of SetBeamColour for float colours, such as the cluster sums of DrawBeam. It
// limits the result the same way but never touches the spots.
void LBeamscape::SetScaledColour(float r, float g, float b, float s)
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
  gl->Color3f(r, g, b);
}

void LBeamscape::FogTexCoord(float x, float y, float z)
{
  // This runs for each fog vertex, so the sine and cosine are recomputed only when the angle
  // parameter changes.
  if (pars.o_fog_rot != fogRotCache) {
    fogRotCache = pars.o_fog_rot;
    fogRotSin = std::sin(fogRotCache * kPi / 180.0f);
    fogRotCos = std::cos(fogRotCache * kPi / 180.0f);
  }
  const float scale = pars.o_fog_scale;
  // The first coordinate follows the depth; the other two follow x and y turned by the fog angle.
  // At 0 degrees the second follows y and the third x. A two-dimensional texture has no third, so
  // there the fog does not vary along x.
  const float s = fogPhase[0] + 2.0f * z * scale * pars.o_fog_scale_z;
  const float t = fogPhase[1] + (fogRotSin * x + fogRotCos * y) * scale * pars.o_fog_scale_y;
  if (textures[kFogSlot].target == GL_TEXTURE_3D)
    gl->TexCoord3f(s, t, fogPhase[2] + (fogRotCos * x - fogRotSin * y) * scale * pars.o_fog_scale_x);
  else
    gl->TexCoord2f(s, t);
}

void LBeamscape::DrawSpots()
{
  // Draws the spots that the passes before it have lit, then empties the list, so it belongs after
  // the beams of those passes. b is half the side of the square.
  const float b = pixelSize * pars.o_scanner_dot_size;
  if (pars.o_draw_scanner && b >= 0.0001f) {
    const float bright = pars.o_scanner_dot_bright;
    for (int i = 0; i < spotCount && i < kSpots; ++i) {
      const Spot& spot = spots[i];
      const float m = std::max({ spot.r, spot.g, spot.b });
      if (m < 0.001f)
        continue;
      // A whitish core: every channel at least half the brightest.
      const float r = std::max(spot.r, m / 2.0f);
      const float g = std::max(spot.g, m / 2.0f);
      const float bl = std::max(spot.b, m / 2.0f);
      BindTexture(kSpotSlot);
      gl->Begin(GL_TRIANGLES);
      gl->Color3f(r * bright, g * bright, bl * bright);
      // Twice: under additive blending the spot shines doubled.
      for (int pass = 0; pass < 2; ++pass) {
        gl->TexCoord2f(0, 0);
        gl->Vertex3f(spot.x - b, spot.y - b, originZ);
        gl->TexCoord2f(1, 0);
        gl->Vertex3f(spot.x + b, spot.y - b, originZ);
        gl->TexCoord2f(1, 1);
        gl->Vertex3f(spot.x + b, spot.y + b, originZ);
        gl->TexCoord2f(0, 0);
        gl->Vertex3f(spot.x - b, spot.y - b, originZ);
        gl->TexCoord2f(1, 1);
        gl->Vertex3f(spot.x + b, spot.y + b, originZ);
        gl->TexCoord2f(0, 1);
        gl->Vertex3f(spot.x - b, spot.y + b, originZ);
      }
      gl->End();
    }
  }
  // Cleared even when spots are switched off. Otherwise old entries would fill the list and keep
  // later origins from getting one.
  spotCount = 0;
  currentSpot = 0;
}

// ---- test figures

void LBeamscape::DrawTestFigures()
{
  DrawTestCircle();
  DrawTestPlane();
}

void LBeamscape::DrawTestCircle()
{
  if (!pars.o_draw_circle)
    return;
  // One degree per segment, so the last 20 go over the first 20 again.
  constexpr int kSegments = 380;
  const float degree = kPi / 180.0f;
  if (ComputeFogTransform(testChannelParams, testBeamSet) && fogNear > kVisible) {
    BindTexture(kFogSlot);
    gl->Begin(GL_TRIANGLES);
    for (int i = 0; i < kSegments; ++i)
      DrawFogTriangle(std::sin(float(i) * degree), std::cos(float(i) * degree), std::sin(float(i + 1) * degree),
                      std::cos(float(i + 1) * degree), 255, 255, 0, 1.0f, 1.0f);
    gl->End();
  }
  // Computed again without the fog part: a scanner position that makes the fog transform fail must
  // not hide the outline.
  if (!ComputeGraphicsTransform(testChannelParams, testBeamSet))
    return;
  BindTexture(pars.o_enhanced_lines && pars.o_beam_profile ? kProfileSlot : 0);
  gl->Begin(pars.o_enhanced_lines ? GL_QUADS : GL_LINES);
  const float intensity = pars.o_graphics_intensity;
  for (int i = 0; i < kSegments; ++i)
    DrawGraphicsSegment(pars.o_enhanced_lines, std::sin(float(i) * degree), std::cos(float(i) * degree),
                        std::sin(float(i + 1) * degree), std::cos(float(i + 1) * degree), 255, 255, 0, intensity,
                        intensity);
  gl->End();
}

void LBeamscape::DrawTestPlane()
{
  // The sweep's phase and direction are process-wide and persist across windows and files.
  static float sweep = -1.0f;
  static bool horizontal = true;
  if (!pars.o_draw_plane || pars.o_fog_intensity < 0.001f)
    return;
  if (!ComputeFogTransform(testChannelParams, testBeamSet))
    return;
  BindTexture(kFogSlot);
  gl->Begin(GL_TRIANGLES);
  // frameSeconds has to add up to 200 for the plane to travel from -1 to 1; it then starts over
  // along the other axis. Negative frame times can take it below -1, and it re-enters at 1 on the
  // same axis.
  sweep += frameSeconds * 0.01f;
  if (sweep > 1.0f) {
    sweep = -1.0f;
    horizontal = !horizontal;
  } else if (sweep < -1.0f) {
    sweep = 1.0f;
  }
  // NaN fails both comparisons above, and as the value is static it would never recover on its
  // own.
  if (!std::isfinite(sweep))
    sweep = -1.0f;
  constexpr int kPieces = 100;
  // Both ends come from the index instead of a running sum, so neighbouring pieces share exactly
  // the same edge and no rounding error builds up.
  for (int i = 0; i < kPieces; ++i) {
    const float t0 = -1.0f + 2.0f * float(i) / kPieces;
    const float t1 = -1.0f + 2.0f * float(i + 1) / kPieces;
    if (horizontal)
      DrawFogTriangle(t0, sweep, t1, sweep, 0, 255, 255, 1.0f, 1.0f);
    else
      DrawFogTriangle(sweep, t0, sweep, t1, 0, 255, 255, 1.0f, 1.0f);
  }
  gl->End();
}

// ---- backgrounds and show pictures

void LBeamscape::DrawBackgrounds()
{
  // Draws the user's own pictures, those in mode 1 with a file name. DrawShowBitmaps skips the
  // same entries, so the two conditions have to change together.
  const LBeamscapePars::BackgroundTable& bg = pars.Backgrounds();
  for (int n = 0; n < LBeamscapePars::kBackgroundCount; ++n)
    if (*bg.bg[n] == 1 && !bg.fileName[n]->IsEmpty())
      DrawPictureRect(n, kUserPictureSlot + n, userBackgrounds[n], true);
}

void LBeamscape::DrawShowBitmaps()
{
  const LBeamscapePars::BackgroundTable& bg = pars.Backgrounds();
  for (int slot = kShowPictureSlot; slot < kUserPictureSlot; ++slot) {
    const int k = slot - kShowPictureSlot;
    // A texture can still be valid while the stream holds fewer pictures, so the index is checked
    // before the record is fetched.
    if (!textures[slot].valid || k >= stream.PictureCount())
      continue;
    // Pictures beyond the parameter table have no mode and are shown whenever their texture is
    // valid.
    if (k < LBeamscapePars::kBackgroundCount) {
      const int mode = *bg.bg[k];
      // Mode 0 shows nothing; mode 1 with a file name shows the user's picture instead.
      if (mode == 0 || (mode == 1 && !bg.fileName[k]->IsEmpty()))
        continue;
    }
    // The same record the texture builder took the picture from.
    DrawPictureRect(k, slot, stream.Picture(k), true);
  }
}

// Fits a picture into the window, keeping its proportions, then applies size and position. It only
// computes and returns false when there is nothing to draw.
bool LBeamscape::ComputePictureRect(int index, int slot, const LQuillonBitmap& placement, bool applyParameters,
                                    PictureRect& rect) const
{
  if (slot < 0 || slot >= kTextureSlots)
    return false;
  const Texture& t = textures[slot];
  if (!t.valid || (!placement.HasFile() && placement.Image().IsNull()))
    return false;
  const float w = float(t.usedWidth);
  const float h = float(t.usedHeight);
  if (w <= 0.0f || h <= 0.0f || t.allocatedWidth <= 0 || t.allocatedHeight <= 0)
    return false;
  const float big = std::max(w, h);
  // q is the ratio of the two picture size parameters. The fitted height is divided by it in both
  // branches below, which differ only in how the factors are grouped.
  const float q = std::fabs(pars.o_graphics_size_x / pars.o_graphics_size_y);
  const float o = std::max(halfWidth, halfHeight);
  float unit, height, ext, ux, uy;
  if (q < 1.0f) {
    unit = halfWidth / w;
    height = h / q * unit;
    ext = o / q;
    ux = big * unit;
    uy = big / q * unit;
  } else {
    unit = halfWidth / (w * q);
    height = h * unit;
    ext = o;
    ux = q * big * unit;
    uy = big * unit;
  }
  float scale = 1.0f;
  // A picture too tall at full width is reduced on both axes. With 100 by 200 pixels, q = 1 and
  // both half sizes 1, the height is 2, the scale 0.5, and the picture ends up with half sizes 0.5
  // and 1.
  if (height > halfHeight) {
    scale = halfHeight / height;
    height = halfHeight;
    ux *= scale;
    uy *= scale;
  }
  float sizeX = placement.SizeX();
  float sizeY = placement.SizeY();
  float posX = placement.PositionX();
  float posY = placement.PositionY();
  float intensity = placement.Intensity();
  if (applyParameters && index >= 0 && index < LBeamscapePars::kBackgroundCount) {
    const LBeamscapePars::BackgroundTable& bg = pars.Backgrounds();
    // The parameters adjust the picture only in mode 1; otherwise the placement counts as it is.
    if (*bg.bg[index] == 1) {
      sizeX *= *bg.sizeX[index];
      sizeY *= *bg.sizeY[index];
      posX += *bg.posX[index];
      posY += *bg.posY[index];
      intensity = Combine(*bg.intensity[index], intensity);
    }
  }
  const float hw = sizeX * halfWidth * scale;
  const float hh = height * sizeY;
  const float e = std::fabs(q >= 1.0f ? q * o : o);
  // Positions from -5 to 5 move the centre, in units of the picture's longer side. Beyond that the
  // picture is placed from a window edge: -10 puts its left edge on the left border, 10 its right
  // edge on the right border, and -9.5 lies half an e inside. The vertical position below works
  // the same way.
  float cx;
  if (posX < -5.0f)
    cx = hw + e * (posX + 10.0f) - halfWidth;
  else if (posX > 5.0f)
    cx = e * (posX - 10.0f) + halfWidth - hw;
  else
    cx = posX * std::fabs(ux);
  float cy;
  if (posY < -5.0f)
    cy = hh + std::fabs(ext) * (posY + 10.0f) - halfHeight;
  else if (posY > 5.0f)
    cy = halfHeight + std::fabs(ext) * (posY - 10.0f) - hh;
  else
    cy = posY * std::fabs(uy);
  rect.centreX = cx;
  rect.centreY = cy;
  rect.halfWidth = hw;
  rect.halfHeight = hh;
  // The picture may fill only part of its texture: 300 used of 512 columns end at about 0.586, so
  // the unused rest never shows.
  rect.texRight = w / float(t.allocatedWidth);
  rect.texTop = h / float(t.allocatedHeight);
  rect.intensity = intensity;
  // A zero picture size parameter gives a rectangle that is not finite: nothing is drawn.
  return AllFinite({ cx - hw, cx + hw, cy - hh, cy + hh, intensity });
}

void LBeamscape::DrawPictureRect(int index, int slot, const LQuillonBitmap& placement, bool applyParameters)
{
  PictureRect rect;
  if (!ComputePictureRect(index, slot, placement, applyParameters, rect))
    return;
  // The texture is bound before Begin because OpenGL accepts no binding between Begin and End.
  BindTexture(slot);
  gl->Begin(GL_QUADS);
  gl->Color3f(rect.intensity, rect.intensity, rect.intensity);
  gl->TexCoord2f(0.0f, 0.0f);
  gl->Vertex2f(rect.centreX - rect.halfWidth, rect.centreY - rect.halfHeight);
  gl->TexCoord2f(rect.texRight, 0.0f);
  gl->Vertex2f(rect.centreX + rect.halfWidth, rect.centreY - rect.halfHeight);
  gl->TexCoord2f(rect.texRight, rect.texTop);
  gl->Vertex2f(rect.centreX + rect.halfWidth, rect.centreY + rect.halfHeight);
  gl->TexCoord2f(0.0f, rect.texTop);
  gl->Vertex2f(rect.centreX - rect.halfWidth, rect.centreY + rect.halfHeight);
  gl->End();
}
