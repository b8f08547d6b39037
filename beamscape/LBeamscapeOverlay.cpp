// LBeamscape: the information overlay.

#include "beamscape/LBeamscape.h"

void LBeamscape::DrawInfoText()
{
  // Will write the window size and the changed picture parameters after a gesture.
}

void LBeamscape::DrawOverlay()
{
  // Will draw the scanner spots and the overlay texts over the scene.
}
