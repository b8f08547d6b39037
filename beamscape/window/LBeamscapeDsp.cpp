// LBeamscapeDsp: construction and destruction, and the steps it adds to the window's operations.

#include "beamscape/window/LBeamscapeDsp.h"

#include "beamscape/window/BeamscapePopupMenu.h"
#include "beamscape/params/BeamscapeRegistration.h"
#include "platform/ui/framework/CCmdUI.h"

BEGIN_MESSAGE_MAP(LBeamscapeDsp, LBeamscape)
ON_COMMAND(LBeamscapeDsp::IDM_FILE_RECORD, OnRecordCommand)
ON_UPDATE_COMMAND_UI(LBeamscapeDsp::IDM_FILE_RECORD, OnUpdateRecord)
END_MESSAGE_MAP()

LBeamscapeDsp::LBeamscapeDsp() : LBeamscape(true) { LoadAviSettings(); }

LBeamscapeDsp::~LBeamscapeDsp()
{
  CloseAll(false);
  StopSound();
}

bool LBeamscapeDsp::OnKey(UINT key, UINT repeat, UINT flags)
{
  // S (with or without Ctrl, as the menus show it) opens the DSP selection when there is a
  // place to remember it.
  if (key == 'S' && !BeamscapeSettingsPath().IsEmpty()) {
    SelectDsps(true);
    return true;
  }
  return LBeamscape::OnKey(key, repeat, flags);
}

bool LBeamscapeDsp::OnPopupCommand(UINT id)
{
  if (id == IDM_POPUP_SELECT_DSPS) {
    SelectDsps(true);
    return true;
  }
  return LBeamscape::OnPopupCommand(id);
}

bool LBeamscapeDsp::OnSysKey(UINT key, UINT repeat, UINT flags)
{
  // The production commands come first; a refused one (busy, say) still counts as handled, so
  // that the key does nothing else. Every other key is the base's.
  const bool altHeld = GetKeyState(VK_MENU) < 0;
  switch (key) {
  case 'A':
    if (altHeld) {
      if (CanWriteAvi())
        OnWriteAvi(XAString<char>());
      return true;
    }
    break;
  case 'C':
    if (altHeld) {
      if (!busy)
        OnConvert();
      return true;
    }
    break;
  case 'R':
    if (altHeld) {
      if (CanRecord())
        OnRecord();
      return true;
    }
    break;
  case 'S':
    if (!BeamscapeSettingsPath().IsEmpty()) {
      SelectDsps(true);
      return true;
    }
    break;
  default:
    break;
  }
  return LBeamscape::OnSysKey(key, repeat, flags);
}

void LBeamscapeDsp::OnUpdateRecord(CCmdUI* cmdUI) { cmdUI->Enable(CanRecord()); }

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
