// LBeamscape: drawing the scene of a frame. The geometry of the run being drawn (projected
// picture, fog, beams, figures), the scanner spots, the test figures, the background pictures and
// the fog drift. The passes over a DSP image are in LBeamscapeSceneImage.cpp.
//
// UI thread, with the window's GL context current; GL only through the window's call table.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "beamscape/window/LBeamscape.h"

void LBeamscape::InitProjectionTables() { ResetTestGeometry(); }

float LBeamscape::WrapPhase(float phase)
{
  if (!std::isfinite(phase))
    return 0.0f;
  // Subtracting whole turns one at a time would never end for a large step, and a float above
  // 2^24 no longer changes by 1; the fraction is the same for ordinary steps.
  const float wrapped = phase - std::floor(phase);
  // The range test catches rounding: a phase of -1e-9 has the floor -1, and the difference rounds
  // to exactly 1.0, which becomes 0. Ordinary values keep their fraction: 2.25 gives 0.25 and
  // -0.25 gives 0.75.
  return wrapped >= 0.0f && wrapped < 1.0f ? wrapped : 0.0f;
}

void LBeamscape::AdvanceAnimation(std::uint32_t tick)
{
  // Tick differences are signed 32-bit numbers (the tick counter wraps).
  const std::int32_t elapsed = std::int32_t(tick - std::uint32_t(lastAnimTick));
  // A tick of 5 after a last tick of 0xFFFFFFFB gives elapsed 10 and frameSeconds 0.1. A tick that
  // goes back gives a negative value, so the fog drift and the test plane's sweep run backwards
  // for that frame.
  frameSeconds = float(elapsed) / 100.0f;
  lastAnimTick = std::int32_t(tick);
  // Both values are collected anew for each frame: DeliverImage keeps the earliest start of the
  // tracked images, taking a negative value as none yet, and the longest duration. This reset
  // therefore has to come before the frame's images are delivered.
  dspTimecodeUs = -1;
  imageSecondsMax = 0.0f;

  float v = pars.o_fog_speed;
  if (textures[kFogSlot].target != GL_TEXTURE_3D)
    v *= 0.5f;
  const float a1 = pars.o_fog_dir * kPi / 180.0f;
  const float a2 = pars.o_fog_dir2 * kPi / 180.0f;
  const float step = frameSeconds * v;
  // The three factors form a vector of length 1, so the angles turn the drift without changing its
  // speed. With o_fog_dir at 90 and o_fog_dir2 at 0 practically the whole step goes into
  // fogPhase[1].
  fogPhase[0] = WrapPhase(fogPhase[0] + std::cos(a1) * step);
  fogPhase[1] = WrapPhase(fogPhase[1] + std::cos(a2) * std::sin(a1) * step);
  fogPhase[2] = WrapPhase(fogPhase[2] + std::sin(a2) * std::sin(a1) * step);
}

// Works from the inside out: the beam set gets its defaults before it goes into the channel
// parameters, and these are complete before they fill entry 0 of every channel in the table.
// DrawImage falls back on that table when its caller passes none.
void LBeamscape::ResetTestGeometry()
{
  testBeamSet.SetDefaults(true);
  testChannelParams.SetDefaults(true);
  testChannelParams.beamSets[0] = testBeamSet;
  defaultChannelTable.SetDefaults();
  for (int c = 0; c < LChannelParamsTable::kChannels; ++c)
    defaultChannelTable.Set(c, 0, testChannelParams);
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

void LBeamscape::DrawSpots()
{
  const float b = pixelSize * pars.o_scanner_dot_size;
  if (pars.o_draw_scanner && b >= 0.0001f) {
    const float bright = pars.o_scanner_dot_bright;
    // Every spot in one list: they share the texture and the primitive.
    scenePass.vertices.Clear();
    scenePass.mode = GL_TRIANGLES;
    scenePass.slot = kSpotSlot;
    scenePass.texCoords = true;
    SetOutput(&scenePass.vertices);
    // The second bound keeps the loop inside the array even if spotCount is larger than kSpots.
    for (int i = 0; i < spotCount && i < kSpots; ++i) {
      const Spot& spot = spots[i];
      const float m = std::max({ spot.r, spot.g, spot.b });
      if (m < 0.001f)
        continue;
      // A whitish core: every channel at least half the brightest.
      const float r = std::max(spot.r, m / 2.0f);
      const float g = std::max(spot.g, m / 2.0f);
      const float bl = std::max(spot.b, m / 2.0f);
      SetColour(r * bright, g * bright, bl * bright);
      // Twice: under additive blending the spot shines doubled.
      for (int pass = 0; pass < 2; ++pass) {
        // GL_TRIANGLES shares no corners, so the square is two triangles that repeat the
        // diagonal's ends: 6 vertices a pass, 12 a spot. Its side is 2 * b.
        TexCoord2(0, 0);
        Vertex(spot.x - b, spot.y - b, originZ);
        TexCoord2(1, 0);
        Vertex(spot.x + b, spot.y - b, originZ);
        TexCoord2(1, 1);
        Vertex(spot.x + b, spot.y + b, originZ);
        TexCoord2(0, 0);
        Vertex(spot.x - b, spot.y - b, originZ);
        TexCoord2(1, 1);
        Vertex(spot.x + b, spot.y + b, originZ);
        TexCoord2(0, 1);
        Vertex(spot.x - b, spot.y + b, originZ);
      }
    }
    SetOutput(nullptr);
    SubmitPass(scenePass);
  }
  // The spots are dropped even when drawing is switched off or the dot size is too small;
  // otherwise they would pile up and appear in a later frame.
  spotCount = 0;
  currentSpot = 0;
}

// ---- test figures

void LBeamscape::DrawTestFigures()
{
  DrawTestCircle();
  DrawTestPlane();
}

// Starts a new list in the one shared scenePass. Each call needs its EndScenePass before the next
// begins, because a second start clears the vertices not yet submitted.
void LBeamscape::BeginScenePass(GLenum mode, int slot, bool texCoords)
{
  scenePass.vertices.Clear();
  scenePass.mode = mode;
  scenePass.slot = slot;
  scenePass.texCoords = texCoords;
  SetOutput(&scenePass.vertices);
}

void LBeamscape::EndScenePass()
{
  SetOutput(nullptr);
  SubmitPass(scenePass);
}

void LBeamscape::DrawTestCircle()
{
  if (!pars.o_draw_circle)
    return;
  PrepareSceneView();
  // Each segment spans one degree, so the last 20 run over the first 20 again.
  constexpr int kSegments = 380;
  const float degree = kPi / 180.0f;
  // The fog pass is submitted before the graphics transform is computed. If the fog cannot be
  // computed or lies at or below kVisible, the circle's outline is still drawn.
  if (ComputeFogTransform(testChannelParams, testBeamSet) && fogNear > kVisible) {
    BeginScenePass(GL_TRIANGLES, kFogSlot, true);
    for (int i = 0; i < kSegments; ++i)
      DrawFogTriangle(std::sin(float(i) * degree), std::cos(float(i) * degree), std::sin(float(i + 1) * degree),
                      std::cos(float(i + 1) * degree), 255, 255, 0, 1.0f, 1.0f);
    EndScenePass();
  }
  if (!ComputeGraphicsTransform(testChannelParams, testBeamSet))
    return;
  // Texture coordinates go with the beam profile only, which needs both switches; in the other
  // cases slot 0 is used without them.
  const int slot = pars.o_enhanced_lines && pars.o_beam_profile ? kProfileSlot : 0;
  BeginScenePass(pars.o_enhanced_lines ? GL_QUADS : GL_LINES, slot, slot != 0);
  const float intensity = pars.o_graphics_intensity;
  for (int i = 0; i < kSegments; ++i)
    DrawGraphicsSegment(pars.o_enhanced_lines, std::sin(float(i) * degree), std::cos(float(i) * degree),
                        std::sin(float(i + 1) * degree), std::cos(float(i + 1) * degree), 255, 255, 0, intensity,
                        intensity);
  EndScenePass();
}

void LBeamscape::DrawTestPlane()
{
  // The sweep's phase and direction are process-wide and persist across windows and files.
  static float sweep = -1.0f;
  static bool horizontal = true;
  if (!pars.o_draw_plane || pars.o_fog_intensity < 0.001f)
    return;
  PrepareSceneView();
  if (!ComputeFogTransform(testChannelParams, testBeamSet))
    return;
  BeginScenePass(GL_TRIANGLES, kFogSlot, true);
  // The sweep moves only in frames that draw the plane. Crossing from -1 to 1 takes frameSeconds
  // adding up to 200, after which the plane changes between horizontal and vertical.
  sweep += frameSeconds * 0.01f;
  if (sweep > 1.0f) {
    sweep = -1.0f;
    horizontal = !horizontal;
  } else if (sweep < -1.0f) {
    // Reached when time ran backwards: the sweep enters from the other end and keeps its
    // orientation.
    sweep = 1.0f;
  }
  // Both comparisons above are false for NaN, so it has to be caught here or the sweep would never
  // recover.
  if (!std::isfinite(sweep))
    sweep = -1.0f;
  constexpr int kPieces = 100;
  for (int i = 0; i < kPieces; ++i) {
    // Each piece is 0.02 wide. Both ends are computed from the index, not added up, so neighbours
    // meet at the same value and the last piece ends at 1.
    const float t0 = -1.0f + 2.0f * float(i) / kPieces;
    const float t1 = -1.0f + 2.0f * float(i + 1) / kPieces;
    if (horizontal)
      DrawFogTriangle(t0, sweep, t1, sweep, 0, 255, 255, 1.0f, 1.0f);
    else
      DrawFogTriangle(sweep, t0, sweep, t1, 0, 255, 255, 1.0f, 1.0f);
  }
  EndScenePass();
}

// ---- backgrounds and show pictures

void LBeamscape::DrawBackgrounds()
{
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
    if (!textures[slot].valid || k >= stream.PictureCount())
      continue;
    // Pictures beyond the background table have no mode and are drawn whenever their texture is
    // valid. A table picture in mode 1 without a file name is drawn too, with the user's size,
    // position and intensity applied.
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

// Fits the picture to the view's width, shrinks it if it is then too tall, and applies size and
// position last, so these may push it past the view. The rectangle may be used only when the
// result is true; a failed finite test leaves it filled in.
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
  // Both branches below give the same height, halfWidth * h / (w * q), and the same ux and uy;
  // only ext differs. For a 200 x 100 picture and halfWidth 1, the height is 0.5 at q = 1, 1 at q
  // = 0.5 and 0.25 at q = 2.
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
  // The width takes the same factor later, in hw, so the proportions hold. A 100 x 200 picture
  // with both view halves 1 and q = 1 has height 2, giving scale 0.5, height 1 and, at sizeX 1, hw
  // 0.5.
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
  // Positions from -5 to 5 count from the centre in steps of ux and uy; beyond that they count
  // from an edge. At posX -10, cx is hw - halfWidth, so the left sides meet whatever the picture's
  // size; at 10 the right sides meet.
  const float e = std::fabs(q >= 1.0f ? q * o : o);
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
  // The picture may fill only part of its texture: 300 used of 512 allocated gives 0.586, which
  // keeps the unused rest out of the rectangle.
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
  // The texture is bound before Begin because GL does not allow binding between Begin and End.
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
