// LBeamscape: parameter files and the stored AVI settings.

#include "beamscape/LBeamscape.h"

void LBeamscape::LoadAviSettings()
{
  // Will read the AVI settings blob "Avi" of the key "WriteAvi" below the settings path.
}
