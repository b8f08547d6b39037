#pragma once
// The process-wide objects of the picture conversion, all defined in ConvertGlobals.cpp so that
// they are built in one fixed order before the program's entry function runs and destroyed in
// the reverse order after it:
//   the four colour lookup cache slots (empty),
//   a colour record,
//   the display palette with its colour slots and contrast map,
//   the global conversion option record (all defaults of mode 0),
//   the option dependency checker (its links unbound),
//   the 356 option values in option order,
//   a table of 23 empty shared-block handles.
//
// None of them needs another library's globals while it is built. The program's start-up calls
// convert_globals_constructed first thing, which also makes the linker keep them.

#include <cstdint>

#include "convert/LColorCacheSlot.h"
#include "system/defines/amem/AMem.h"

class ColorPalette256;
class LCvtPars;
class LCvtParsDependencyChecker;
class LPicColor;
class LValueHandler;

// The lookup caches: the 64-colour palette refined over its levels (mode 0) and at full
// brightness (any other mode), the 256-colour palette, the third palette.
extern LColorCacheSlot DspLookupCache64Refined;
extern LColorCacheSlot DspLookupCache64;
extern LColorCacheSlot DspLookupCache256;
extern LColorCacheSlot DspLookupCacheThird;

constexpr int kCvtSharedBlockCount = 23;

// True once every global above is constructed, false again once their destruction has begun.
bool convert_globals_constructed();

LPicColor& convert_color_record();
ColorPalette256& display_palette();
// The current option values against which the dependency checker works out follow-ups.
LCvtPars& cvt_global_pars();
LCvtParsDependencyChecker& cvt_dependency_checker();
// The global handler of option 0 to 355; null outside.
LValueHandler* cvt_option_handler(int option);
// Shared-block handle 0 to 22, null outside; nothing in the program fills them.
AMem<std::uint8_t>* cvt_shared_block(int index);
