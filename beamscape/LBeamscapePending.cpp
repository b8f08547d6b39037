// LBeamscape and LBeamscapeDsp: operations that the main menu and the command line already call
// and whose work is done elsewhere. Each does nothing here and reports that nothing was done.

#include "beamscape/LBeamscapeDsp.h"

// ---- overlay switches and text
void LBeamscape::ToggleDisplayInfos() {}
void LBeamscape::ToggleDisplayTimecode() {}
void LBeamscape::ToggleDisplayDspTimecode() {}
void LBeamscape::ToggleDisplayPcFps() {}
void LBeamscape::ToggleDisplayLaserFps() {}

bool LBeamscape::BuildFontTexture(int slot)
{
  (void)slot;
  return false;
}

void LBeamscape::LoadDisplayInfos(bool redraw) { (void)redraw; }

void LBeamscape::AddShowStatusTexts() {}

// ---- production flows
bool LBeamscape::OnConvert() { return false; }

bool LBeamscapeDsp::OnWriteAvi(const XAString<char>& destination)
{
  (void)destination;
  return false;
}
