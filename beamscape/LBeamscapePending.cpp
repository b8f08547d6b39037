// LBeamscape and LBeamscapeDsp: operations that the main menu and the command line already call
// and whose work is done elsewhere. Each does nothing here and reports that nothing was done.

#include "beamscape/LBeamscapeDsp.h"

// ---- scene drawing
void LBeamscape::ResetTestGeometry() {}
void LBeamscape::DrawShowBitmaps() {}
void LBeamscape::DrawSpots() {}

// ---- production flows
bool LBeamscapeDsp::OnWriteAvi(const XAString<char>& destination)
{
  (void)destination;
  return false;
}

bool LBeamscapeDsp::CanWriteAvi() const { return !busy && !fullScreen; }
