// LBeamscape: the playlist and the opening and closing of shows.

#include "beamscape/LBeamscape.h"

bool LBeamscape::PreviousFile() { return OpenNextFile(false, false); }

bool LBeamscape::NextFile() { return OpenNextFile(true, false); }

bool LBeamscape::OpenNextFile(bool forward, bool atEnd)
{
  // Will open the next or previous playlist entry (wrapping around) and play it.
  (void)forward;
  (void)atEnd;
  return false;
}

void LBeamscape::CloseAll(bool forgetPicture)
{
  // Will close the open show and empty the playlist, then reset clocks and title.
  (void)forgetPicture;
}
