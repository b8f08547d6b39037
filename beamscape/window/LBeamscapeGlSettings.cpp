// LBeamscape: its GL state (LBeamscapeGlState, which it owns) with the context made current, the
// quality defaults of the graphics driver as parameters, the machine-local "OpenGL" settings, the
// reaction to committed parameter changes and the start-up work once the context exists.
// UI thread only: the context is current there.

#include "beamscape/window/LBeamscape.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "beamscape/params/LBeamscapeParamHandlers.h"
#include "system/modules/SysTime.h"
#include "values/messages/LValueNotifyMsg.h"
#include "values/messages/LValueTransaction.h"

void LBeamscape::SetupGlState()
{
  if (!MakeCurrent())
    return;
  LBeamscapeGlState::Setup(*gl, pars);
}

void LBeamscape::BindTexture(int slot)
{
  if (slot < 0 || slot >= kTextureSlots)
    return;
  // Whatever binds a texture draws next: the queued images go first.
  FlushImages();
  if (!drawingFrame && !MakeCurrent())
    return;
  glState.Bind(*gl, textures, slot, drawingFrame);
}

void LBeamscape::DeleteShowTextures()
{
  if (!MakeCurrent())
    return;
  LBeamscapeGlState::DeleteShowTextures(*gl, textures);
}

void LBeamscape::SetupViewport(int width, int height)
{
  if (!MakeCurrent())
    return;
  paramChangeTick = std::int32_t(GetSysTicks());
  const LBeamscapeGlState::View view = LBeamscapeGlState::SetupViewport(*gl, width, height);
  clientWidth = view.width;
  clientHeight = view.height;
  halfWidth = view.halfWidth;
  halfHeight = view.halfHeight;
  pixelSize = view.pixelSize;
  pixelOffsetX = view.pixelOffsetX;
  pixelOffsetY = view.pixelOffsetY;
}

void LBeamscape::ApplyQualityDefaults(LBeamscapePars& record)
{
  if (!MakeCurrent())
    return;
  LBeamscapeGlState::ApplyQualityDefaults(*gl, glState.renderer, record);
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
  glState.ReadDriver(*gl);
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
