// LBeamscapeDsp: the live view of the selected DSPs.

#include "beamscape/LBeamscapeDsp.h"

void LBeamscapeDsp::LoadDspSelection()
{
  // Will read "DSPs" and "DSP%d", set dspListLoaded and start one preview connection per DSP.
}

void LBeamscapeDsp::DrawLiveFrame()
{
  // Will draw the newest image of every live channel.
}
