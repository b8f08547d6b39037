// LBeamscape: operations whose work comes with other parts of the window; until then they do
// nothing and report that nothing was done.

#include "beamscape/LBeamscape.h"

// ---- window
void LBeamscape::SetClientSize(int width, int height)
{
  (void)width;
  (void)height;
}

// ---- texture builder
bool LBeamscape::CreateTexture(int slot)
{
  (void)slot;
  return false;
}
