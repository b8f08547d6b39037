// LBeamscapeDsp: construction and destruction, and the steps it adds to the window's operations.

#include "beamscape/LBeamscapeDsp.h"

#include "beamscape/params/BeamscapeRegistration.h"

LBeamscapeDsp::LBeamscapeDsp() : LBeamscape(true) { LoadAviSettings(); }

LBeamscapeDsp::~LBeamscapeDsp()
{
  CloseAll(false);
  StopSound();
}

bool LBeamscapeDsp::OnKey(UINT key, UINT repeat, UINT flags)
{
  // 'S' will open the DSP selection (when a settings path is set); every other key is the base's.
  return LBeamscape::OnKey(key, repeat, flags);
}

bool LBeamscapeDsp::OnSysKey(UINT key, UINT repeat, UINT flags)
{
  // The Alt keys of the production commands will come first; every other key is the base's.
  return LBeamscape::OnSysKey(key, repeat, flags);
}

bool LBeamscapeDsp::OnGlReady()
{
  if (!LBeamscape::OnGlReady())
    return false;
  // The stored selection once, when the window is first ready; later recreations keep what the
  // user selected since.
  if (!dspListLoaded && !BeamscapeSettingsPath().IsEmpty()) {
    dspListLoaded = true;
    LoadDspList();
  }
  return true;
}

void LBeamscapeDsp::DrawScene()
{
  LBeamscape::DrawScene();
  if (pars.o_draw_from_dsp)
    DrawLiveFrame();
}
