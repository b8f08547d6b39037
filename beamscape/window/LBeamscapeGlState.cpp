// LBeamscape: the GL state every frame is drawn with, the viewport and perspective, the quality
// defaults chosen by the graphics driver, the machine-local "OpenGL" settings, the reaction to
// committed parameter changes, the start-up work once the context exists, and the beam profile.
// UI thread only: the context is current there.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "beamscape/window/LBeamscape.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "beamscape/params/LBeamscapeParamHandlers.h"
#include "system/modules/SysTime.h"
#include "values/messages/LValueNotifyMsg.h"
#include "values/messages/LValueTransaction.h"

namespace {

// The value of pi the view geometry is computed with.
constexpr float kPi = 3.1415927f;
// Field of view of a window taller than wide, in degrees.
constexpr double kPortraitFieldOfView = 90.0;
constexpr double kNearPlane = 0.001;
constexpr double kFarPlane = 10.0;
// Drivers that draw lines at least this wide get the enhanced lines switched off.
constexpr float kWideLineLimit = 1.49f;
constexpr int kExtensionLineLimit = 80;

void Switch(LBeamscapeGl& gl, GLenum capability, bool on)
{
  if (on)
    gl.Enable(capability);
  else
    gl.Disable(capability);
}

std::string Lower(const XAString<char>& text)
{
  std::string s(text.CStr(), std::size_t(std::max(text.Length(), 0)));
  for (char& c : s)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

XAString<char> GlText(LBeamscapeGl& gl, GLenum name)
{
  const char* text = gl.GetString(name);
  return XAString<char>(text ? text : "");
}

} // namespace

void LBeamscape::SetupGlState()
{
  if (!MakeCurrent())
    return;
  gl->ClearColor(0.0f, 0.0f, 0.0f, 0.5f);
  gl->ClearDepth(10.0);
  gl->DepthFunc(GL_LEQUAL);
  gl->Disable(GL_DEPTH_TEST);
  gl->ShadeModel(GL_SMOOTH);
  gl->Enable(GL_TEXTURE_2D);
  gl->Enable(GL_BLEND);
  // Light adds up by default; "no blending" is plain transparency.
  gl->BlendFunc(GL_SRC_ALPHA, pars.o_no_blending ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
  gl->LineWidth(pars.o_line_width);
  Switch(*gl, GL_POINT_SMOOTH, pars.o_point_smooth);
  Switch(*gl, GL_LINE_SMOOTH, pars.o_line_smooth);
  Switch(*gl, GL_POLYGON_SMOOTH, pars.o_polygon_smooth);
  if (pars.o_enable_hints) {
    gl->Hint(GL_POINT_SMOOTH_HINT, pars.o_point_smooth_nicest ? GL_NICEST : GL_FASTEST);
    gl->Hint(GL_LINE_SMOOTH_HINT, pars.o_line_smooth_nicest ? GL_NICEST : GL_FASTEST);
    gl->Hint(GL_POLYGON_SMOOTH_HINT, pars.o_polygon_smooth_nicest ? GL_NICEST : GL_FASTEST);
    gl->Hint(GL_PERSPECTIVE_CORRECTION_HINT, pars.o_perspective_nicest ? GL_NICEST : GL_FASTEST);
  }
}

void LBeamscape::BindTexture(int slot)
{
  if (slot < 0 || slot >= kTextureSlots)
    return;
  // Whatever binds a texture draws next: the queued images go first.
  FlushImages();
  const Texture& t = textures[slot];
  const int volume = t.target == GL_TEXTURE_3D ? 1 : 0;
  if (drawingFrame) {
    if (slot != boundSlot)
      gl->BindTexture(t.target, t.name);
    if (volume != volumeTextureOn)
      Switch(*gl, GL_TEXTURE_3D, volume != 0);
    boundSlot = slot;
    volumeTextureOn = volume;
    return;
  }
  if (!MakeCurrent())
    return;
  gl->BindTexture(t.target, t.name);
  Switch(*gl, GL_TEXTURE_3D, volume != 0);
}

void LBeamscape::DeleteShowTextures()
{
  if (!MakeCurrent())
    return;
  for (int slot = 6; slot <= 13; ++slot) {
    Texture& t = textures[slot];
    if (t.name) {
      gl->DeleteTextures(1, &t.name);
      t.name = 0;
      t.valid = false;
    }
  }
}

void LBeamscape::SetupViewport(int width, int height)
{
  if (!MakeCurrent())
    return;
  paramChangeTick = std::int32_t(GetSysTicks());
  width = std::max(width, 1);
  height = std::max(height, 1);
  clientWidth = width;
  clientHeight = height;
  gl->Viewport(0, 0, width, height);
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadIdentity();
  double fieldOfView = kPortraitFieldOfView;
  if (width < height) {
    halfHeight = 1.0f;
    halfWidth = float(width) / float(height);
  } else {
    halfWidth = 1.0f;
    halfHeight = float(height) / float(width);
    fieldOfView = 2.0 * std::atan(std::tan(double(kPi) / 4.0) * double(halfHeight)) * 180.0 / double(kPi);
  }
  pixelSize = 2.0f * halfWidth / float(width);
  pixelOffsetX = (width & 1) ? pixelSize / 2.0f : 0.0f;
  pixelOffsetY = (height & 1) ? pixelSize / 2.0f : 0.0f;
  gl->Perspective(fieldOfView, double(halfWidth) / double(halfHeight), kNearPlane, kFarPlane);
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
}

void LBeamscape::ApplyQualityDefaults(LBeamscapePars& record)
{
  if (!MakeCurrent())
    return;
  record.o_force_generic_opengl = false;
  record.o_enhanced_lines = true;
  record.o_enhanced_lines_beam = false;
  record.o_beam_profile = false;
  record.o_polygon_smooth = true;
  record.o_fog_3d = true;
  GLfloat range[2] = { 1.0f, 1.0f };
  gl->GetFloatv(GL_LINE_WIDTH_RANGE, range);
  const std::string renderer = Lower(glRenderer);
  if (Contains(renderer, "radeon")) {
    if (Contains(renderer, "radeon 7000"))
      record.o_fog_3d = false;
  } else if (Contains(renderer, "microsoft") || Contains(renderer, "gdi")) {
    record.o_fog_3d = false;
    record.o_beam_profile = true;
    record.o_polygon_smooth = false;
  } else if (range[1] >= kWideLineLimit) {
    record.o_fog_3d = false;
    record.o_beam_profile = true;
    record.o_enhanced_lines = false;
  } else {
    record.o_fog_3d = false;
    record.o_beam_profile = true;
    record.o_enhanced_lines_beam = true;
  }
}

void LBeamscape::ApplyQualityDefaultsToParameters()
{
  qualityApplied = true;
  register_beamscape_parameters(nullptr);
  // With the generic renderer forced, the first pass switches it off, which recreates the
  // context with the hardware driver; the second pass sees that driver's name.
  const int passes = pars.o_force_generic_opengl ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    LValueTransaction transaction(kBeamscapeChangeFlags);
    LBeamscapePars defaults(BeamscapeDefaultPars());
    ApplyQualityDefaults(defaults);
    if (!defaults.Equals(BeamscapeDefaultPars(), kBeamscapeMaskAll))
      defaults.SetAsDefaults();
    LBeamscapePars current(pars);
    ApplyQualityDefaults(current);
    if (!current.Equals(pars, kBeamscapeMaskAll))
      current.SendToHandlers(kBeamscapeMaskAll);
  }
}

bool LBeamscape::LoadOpenGlSettings(bool fallBackToQuality)
{
  register_beamscape_parameters(nullptr);
  LBeamscapePars stored(pars);
  if (stored.ReadOpenGlRegistry()) {
    if (!stored.Equals(pars, kBeamscapeMaskAll))
      stored.SendToHandlers(kBeamscapeMaskAll);
    // The first send may have recreated the context, which can change parameters of its own.
    LBeamscapePars again(pars);
    again.ReadOpenGlRegistry();
    if (!again.Equals(pars, kBeamscapeMaskAll))
      again.SendToHandlers(kBeamscapeMaskAll);
    return true;
  }
  if (fallBackToQuality)
    ApplyQualityDefaultsToParameters();
  return false;
}

void LBeamscape::SaveOpenGlSettings() { pars.WriteOpenGlRegistry(); }

void LBeamscape::OnValueCommitted(LValueNotifyMsg& notice)
{
  LBeamscapePars next;
  next.ReadFromHandlers();
  if (!m_hWnd || !MakeCurrent()) {
    pars = next;
    ResetTestGeometry();
    return;
  }
  const LBeamscapePars& p = pars;
  const bool regenerate = next.o_force_generic_opengl != p.o_force_generic_opengl;
  bool state = next.o_point_smooth != p.o_point_smooth || next.o_line_smooth != p.o_line_smooth ||
               next.o_polygon_smooth != p.o_polygon_smooth || next.o_enable_hints != p.o_enable_hints ||
               next.o_point_smooth_nicest != p.o_point_smooth_nicest ||
               next.o_line_smooth_nicest != p.o_line_smooth_nicest ||
               next.o_polygon_smooth_nicest != p.o_polygon_smooth_nicest ||
               next.o_perspective_nicest != p.o_perspective_nicest || next.o_line_width != p.o_line_width ||
               next.o_no_blending != p.o_no_blending;
  const bool fog = next.o_fog_3d != p.o_fog_3d || next.o_fog_3d_64 != p.o_fog_3d_64 ||
                   next.o_fog_clouds != p.o_fog_clouds || next.o_fog_cloud_mix != p.o_fog_cloud_mix ||
                   next.o_fog_cloud_coverage != p.o_fog_cloud_coverage ||
                   next.o_fog_cloud_sharpness != p.o_fog_cloud_sharpness || next.o_fog_mul != p.o_fog_mul ||
                   next.o_fog_base_freqs != p.o_fog_base_freqs || next.o_fog_structure != p.o_fog_structure;
  const bool filters = next.o_texture_bi_linear != p.o_texture_bi_linear ||
                       next.o_texture_tri_linear != p.o_texture_tri_linear ||
                       next.o_texture_mipmap != p.o_texture_mipmap;
  const bool profile = next.o_beam_pow != p.o_beam_pow || next.o_beam_glow != p.o_beam_glow ||
                       next.o_beam_glow_pow != p.o_beam_glow_pow;
  state = state || fog || filters || profile;
  bool backgrounds = false;
  int loadBackground = -1;
  for (int n = 0; n < LBeamscapePars::kBackgroundCount; ++n) {
    LQuillonBitmap& picture = userBackgrounds[n];
    if ((picture.HasFile() || !picture.Image().IsNull()) && next.Backgrounds().fileName[n]->IsEmpty()) {
      picture.Clear();
      backgrounds = true;
    }
    if (loadBackground < 0 && *next.Backgrounds().load[n] != *p.Backgrounds().load[n])
      loadBackground = n;
  }
  const bool reset = next.o_opengl_reset != p.o_opengl_reset;
  const bool loadDefaults = next.o_opengl_default != p.o_opengl_default;
  const bool saveAsDefault = next.o_opengl_save_as_default != p.o_opengl_save_as_default;

  pars = next;
  ResetTestGeometry();
  if (!regenerate) {
    if (state)
      SetupGlState();
    if (filters) {
      CreateAllTextures();
    } else {
      if (fog)
        CreateTexture(3);
      if (profile)
        CreateTexture(5);
      if (backgrounds)
        for (int slot = 14; slot <= 21; ++slot)
          CreateTexture(slot);
    }
    Redraw();
  } else if (!RecreateGlWindow()) {
    return;
  }

  // These act as buttons of the parameter window: any change its controls make runs the action,
  // whatever value it ends on. Parameter files and resets change them without effect.
  if (!(notice.m_flags & VALUE_MSG_INTERACTIVE))
    return;
  if (reset)
    ApplyQualityDefaultsToParameters();
  if (loadDefaults)
    LoadOpenGlSettings(true);
  if (saveAsDefault)
    SaveOpenGlSettings();
  if (loadBackground >= 0)
    ChooseBackground(loadBackground);
}

bool LBeamscape::OnGlReady()
{
  // A fog build that waited for an earlier window of this object went with that window.
  fogDeferred = false;
  glVendor = GlText(*gl, GL_VENDOR);
  glRenderer = GlText(*gl, GL_RENDERER);
  glVersion = GlText(*gl, GL_VERSION);
  glExtensions = GlText(*gl, GL_EXTENSIONS);
  glInfoLine = glVendor + " " + glRenderer + " " + glVersion;
  glExtensionText = WrapExtensionText(glExtensions.CStr());
  if (!qualityApplied) {
    // The renderer's defaults first, so that stored settings win over them.
    ApplyQualityDefaultsToParameters();
    LoadOpenGlSettings(false);
  }
  SetupGlState();
  LoadDisplayInfos(false);
  glReady = true;
  CreateAllTextures();
  return true;
}

XAString<char> LBeamscape::WrapExtensionText(const char* extensions)
{
  std::string text;
  std::string line;
  const auto close = [&]() {
    if (!text.empty())
      text += '\r';
    text += line;
  };
  const std::string all = extensions ? extensions : "";
  std::size_t at = 0;
  while (at <= all.size()) {
    std::size_t end = all.find(' ', at);
    if (end == std::string::npos)
      end = all.size();
    const std::string piece = all.substr(at, end - at);
    at = end + 1;
    if (piece.empty())
      continue;
    if (line.empty()) {
      line = piece;
    } else if (line.size() + 1 + piece.size() > std::size_t(kExtensionLineLimit)) {
      close();
      line = piece;
    } else {
      line += ' ';
      line += piece;
    }
  }
  if (!line.empty())
    close();
  return XAString<char>(text.c_str());
}

float LBeamscape::BeamProfile(float x) const
{
  // With pi rounded up, cos(+-pi/2) comes out a hair below 0, and a negative base with a
  // fractional exponent has no power: the edge of the beam is 0.
  const float c = std::max(std::cos(x * kPi / 2.0f), 0.0f);
  const float glow = pars.o_beam_glow;
  return (1.0f - glow) * std::pow(c, std::exp(pars.o_beam_pow) - 1.0f) +
         glow * std::pow(c, std::exp(pars.o_beam_glow_pow) - 1.0f);
}

int LBeamscape::BeamProfileTexel(float u, float v) const
{
  float end = 1.0f;
  if (u < 0.25f)
    end = BeamProfile((u - 0.25f) * 4.0f);
  else if (u > 0.75f)
    end = BeamProfile((u - 0.75f) * 4.0f);
  const float value = BeamProfile(2.0f * v - 1.0f) * end * 256.0f;
  // Negative exponents make the edge infinite: compared before any conversion.
  if (!(value > 0.0f))
    return 0;
  if (value >= 255.0f)
    return 255;
  return int(value);
}
