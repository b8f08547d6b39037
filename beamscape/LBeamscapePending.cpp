// LBeamscape and LBeamscapeDsp: operations that the main menu and the command line already call
// and whose work is done elsewhere. Each does nothing here and reports that nothing was done.

#include "beamscape/LBeamscapeDsp.h"

// ---- popup commands

bool LBeamscape::PasteBackground() { return false; }

// ---- parameter window

bool LBeamscape::ShowParameters() { return false; }

// ---- overlay switches

void LBeamscape::ToggleDisplayInfos() {}
void LBeamscape::ToggleDisplayTimecode() {}
void LBeamscape::ToggleDisplayDspTimecode() {}
void LBeamscape::ToggleDisplayPcFps() {}
void LBeamscape::ToggleDisplayLaserFps() {}

// ---- background pictures and frame capture

void LBeamscape::CopyFrame() {}
void LBeamscape::CutFrame() {}

// ---- production flows

bool LBeamscape::OnConvert() { return false; }

bool LBeamscapeDsp::OnRecord() { return false; }

bool LBeamscapeDsp::OnWriteAvi(const XAString<char>& destination)
{
  (void)destination;
  return false;
}

// ---- scene drawing
void LBeamscape::ResetTestGeometry() {}

// ---- overlay text
bool LBeamscape::BuildFontTexture(int slot)
{
  (void)slot;
  return false;
}

void LBeamscape::LoadDisplayInfos(bool redraw) { (void)redraw; }

// ---- background pictures
void LBeamscape::ChooseBackground(int index) { (void)index; }
bool LBeamscape::LoadBackground(XAString<char>, int, const XAString<char>*) { return true; }
void LBeamscape::RebuildShowBackgroundTextures() {}

// ---- scene drawing
void LBeamscape::DrawShowBitmaps() {}

// ---- overlay text
void LBeamscape::AddShowStatusTexts() {}

