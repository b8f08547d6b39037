#pragma once
// The visualisation window's own artwork in the resource table: bitmap 2191, the 32 x 32 grey
// spot of the scanner outputs (texture slot 2), and icon 2199, the window's icon (three beams
// fanning out of a glowing spot). Registered by the window's constructor; later calls do
// nothing. Any thread.

#include "platform/ui/core/WinUser.h"

enum : UINT {
  IDB_BEAMSCAPE_SPOT = 2191,
  IDI_BEAMSCAPE = 2199,
};

// The spot's grey value at distance r (in pixels) from its centre: 255 up to 2 px, falling
// smoothly to 0 at 13 px.
int beamscape_spot_value(float r);

void register_beamscape_resources();
