// LBeamscape: parameter files and the stored AVI settings.

#include "beamscape/LBeamscape.h"

void LBeamscape::LoadAviSettings()
{
  // Will read the AVI settings blob "Avi" of the key "WriteAvi" below the settings path.
}

bool LBeamscape::LoadParameters(XAString<char> path)
{
  // Will read a parameter file (asking for one when the path is empty) into the parameters.
  (void)path;
  return false;
}

bool LBeamscape::SaveParameters(XAString<char> path)
{
  // Will write the parameters to a parameter file (asking for one when the path is empty).
  (void)path;
  return false;
}
