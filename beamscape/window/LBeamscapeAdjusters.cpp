// LBeamscape: the parameter resets, the merge of a show's embedded parameters, the quick
// adjusters of the keys and the live-view switch. Every change works on a copy of the current
// values and goes to the value handlers as one transaction; the window hears the committed
// values back through its value-notice decoder. UI thread only.

#include <algorithm>

#include "beamscape/window/LBeamscape.h"

namespace {

// Below and above these the line width wraps to the other end of its range.
constexpr float kLineWidthLow = 0.499f;
constexpr float kLineWidthHigh = 10.001f;
constexpr float kLineWidthMin = 0.5f;
constexpr float kLineWidthMax = 10.0f;
// The cloud mix wraps likewise between 0 and 1.
constexpr float kCloudMixLow = -0.001f;
constexpr float kCloudMixHigh = 1.001f;
// o_fog_force and o_graphics_force: 1 forced by the user, 2 automatic (the beam sets decide).
constexpr int kForced = 1;
constexpr int kAutomatic = 2;
// An intensity this close to 1 or 0 counts as the end of the adjuster's range.
constexpr float kNearOne = 0.999f;
constexpr float kNearZero = 0.001f;

} // namespace

void LBeamscape::SetFileParameters(const XAString<char>& text)
{
  if (fileParsText.IsEmpty() && text.IsEmpty())
    return;
  RegisterWithParameters();
  LBeamscapePars next(pars);
  // Take the show's values back where the user has not changed them since.
  if (!fileParsText.IsEmpty())
    next.Merge(filePars, userPars, kBeamscapeMaskShowFile);
  fileParsText = text;
  if (!text.IsEmpty()) {
    userPars.CopyFrom(next, kBeamscapeMaskShowFile);
    filePars = userPars;
    filePars.FromText(text, kBeamscapeMaskShowFile);
    // The show's values apply only where the user had left the default.
    next.Merge(BeamscapeDefaultPars(), filePars, kBeamscapeMaskShowFile);
  }
  if (!next.Equals(pars, kBeamscapeMaskShowFile))
    next.SendToHandlers(kBeamscapeMaskShowFile);
}

void LBeamscape::ResetParameters(bool useFile, uint32_t mask)
{
  RegisterWithParameters();
  LBeamscapePars next(BeamscapeDefaultPars());
  next.ReadOpenGlRegistry();
  if (!fileParsText.IsEmpty()) {
    userPars.CopyFrom(next, kBeamscapeMaskShowFile);
    filePars = userPars;
    filePars.FromText(fileParsText, kBeamscapeMaskShowFile);
    if (useFile)
      next.CopyFrom(filePars, kBeamscapeMaskShowFile);
  }
  if (!next.Equals(pars, mask))
    next.SendToHandlers(mask);
}

void LBeamscape::ResetFogAdjuster()
{
  LBeamscapePars next(pars);
  next.o_fog_force = kAutomatic;
  next.o_fog_intensity = 1;
  next.o_fog_min_int = 1;
  next.SendToHandlers(kBeamscapeMaskAll);
}

void LBeamscape::StepFog(float step)
{
  LBeamscapePars next(pars);
  if (next.o_fog_force != kForced) {
    next.o_fog_force = kForced;
    next.o_fog_intensity = step >= 0 ? 0.1f : 1.0f;
    next.o_fog_min_int = step >= 0 ? 0.0f : 1.0f;
  } else if (step >= 0) {
    // Up: the near intensity first, then the far one, then back to automatic.
    if (next.o_fog_min_int > kNearOne)
      return ResetFogAdjuster();
    if (next.o_fog_intensity > kNearOne)
      next.o_fog_min_int = std::min(next.o_fog_min_int + step, 1.0f);
    else
      next.o_fog_intensity = std::min(next.o_fog_intensity + step, 1.0f);
  } else {
    // Down: the far intensity first, then the near one, then back to automatic.
    if (next.o_fog_intensity < kNearZero)
      return ResetFogAdjuster();
    if (next.o_fog_min_int > kNearZero)
      next.o_fog_min_int = std::max(next.o_fog_min_int + step, 0.0f);
    else
      next.o_fog_intensity = std::max(next.o_fog_intensity + step, 0.0f);
  }
  next.SendToHandlers(kBeamscapeMaskAll);
}

void LBeamscape::ResetGraphicsAdjuster()
{
  LBeamscapePars next(pars);
  next.o_graphics_force = kAutomatic;
  next.o_graphics_intensity = 1;
  next.SendToHandlers(kBeamscapeMaskAll);
}

void LBeamscape::StepGraphics(float step)
{
  LBeamscapePars next(pars);
  if (next.o_graphics_force != kForced) {
    next.o_graphics_force = kForced;
    next.o_graphics_intensity = step >= 0 ? 0.1f : 1.0f;
  } else if (step >= 0) {
    if (next.o_graphics_intensity > kNearOne)
      return ResetGraphicsAdjuster();
    next.o_graphics_intensity = std::min(next.o_graphics_intensity + step, 1.0f);
  } else {
    if (next.o_graphics_intensity < kNearZero)
      return ResetGraphicsAdjuster();
    next.o_graphics_intensity = std::max(next.o_graphics_intensity + step, 0.0f);
  }
  next.SendToHandlers(kBeamscapeMaskAll);
}

void LBeamscape::ResetLineWidth()
{
  LBeamscapePars next(pars);
  next.o_line_width = BeamscapeDefaultPars().o_line_width;
  next.SendToHandlers(kBeamscapeMaskAll);
}

void LBeamscape::StepLineWidth(float step)
{
  LBeamscapePars next(pars);
  next.o_line_width += step;
  if (next.o_line_width > kLineWidthHigh)
    next.o_line_width = kLineWidthMin;
  else if (next.o_line_width < kLineWidthLow)
    next.o_line_width = kLineWidthMax;
  next.SendToHandlers(kBeamscapeMaskAll);
}

void LBeamscape::ResetCloudMix()
{
  LBeamscapePars next(pars);
  next.o_fog_cloud_mix = BeamscapeDefaultPars().o_fog_cloud_mix;
  next.SendToHandlers(kBeamscapeMaskAll);
}

void LBeamscape::StepCloudMix(float step)
{
  LBeamscapePars next(pars);
  next.o_fog_cloud_mix += step;
  if (next.o_fog_cloud_mix > kCloudMixHigh)
    next.o_fog_cloud_mix = 0;
  else if (next.o_fog_cloud_mix < kCloudMixLow)
    next.o_fog_cloud_mix = 1;
  next.SendToHandlers(kBeamscapeMaskAll);
}

void LBeamscape::SetDrawFromDsp(bool on)
{
  RegisterWithParameters();
  const LBeamscapePars& defaults = BeamscapeDefaultPars();
  if (defaults.o_draw_from_dsp != on) {
    LBeamscapePars next(defaults);
    next.o_draw_from_dsp = on;
    next.SetAsDefaults();
  }
  LBeamscapePars current;
  current.ReadFromHandlers();
  if (current.o_draw_from_dsp != on) {
    current.o_draw_from_dsp = on;
    current.SendToHandlers(kBeamscapeMaskAll);
  }
}
