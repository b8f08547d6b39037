#pragma once
// The page list of the visualisation parameters: the declared layout that the parameter window
// is given with its title. It names the pages and, under each, the value path and row kind of
// every parameter that belongs to it, in the order of the parameter table. Blocks whose group
// word carries the hidden bit (block D) are left out with their pages.

#include "system/defines/HArray.h"
#include "values/controls/LAutoDialogEntry.h"

// The group-word bit of blocks that the parameter window does not show.
constexpr uint32_t kBeamscapeGroupHidden = 0x10000;

// Replaces whatever the list held by the 82 entries of the layout, the end entry last, and trims
// its capacity to them. True when the list holds an entry, which it always does unless memory
// runs out. Reads only the parameter table; any number of calls.
bool build_beamscape_page_list(HArray<LAutoDialogEntry>& list);
