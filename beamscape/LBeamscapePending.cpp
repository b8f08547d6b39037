// LBeamscape: operations whose work comes with other parts of the window; until then they do
// nothing.

#include "beamscape/LBeamscape.h"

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
