// LBeamscape and LBeamscapeDsp: operations that the main menu and the command line already call
// and whose work is done elsewhere. Each does nothing here and reports that nothing was done.

#include "beamscape/LBeamscapeDsp.h"

// ---- playlist and opening files

bool LBeamscape::OnOpen(bool append)
{
  (void)append;
  return false;
}

bool LBeamscape::OpenPaths(const char* path, bool replace)
{
  (void)path;
  (void)replace;
  return false;
}

void LBeamscape::CloseCurrent() {}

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
