// The globals of the picture conversion, defined together so that C++ builds them in this order
// before the program's entry function runs and destroys them in the reverse order after it.
// The option table and the palettes they read are constant data, ready before any of them.
//
// They reach the value framework only through objects of their own (handlers and links built
// here); the framework's own globals (the registry root, the transaction manager, the dummy
// handler) are function-local statics that build themselves on first use, so the order in
// which the libraries' globals are built does not matter.

#include "convert/ConvertGlobals.h"

#include "convert/ColorPalette256.h"
#include "convert/LCvtOptionValues.h"
#include "convert/LCvtPars.h"
#include "convert/LCvtParsDependencyChecker.h"
#include "convert/LPicColor.h"

// Constant-initialised: usable by a lookup at any time during start-up.
constinit LColorCacheSlot DspLookupCache64Refined;
constinit LColorCacheSlot DspLookupCache64;
constinit LColorCacheSlot DspLookupCache256;
constinit LColorCacheSlot DspLookupCacheThird;

namespace {

LPicColor g_colorRecord;
ColorPalette256 g_displayPalette;
LCvtPars g_globalPars;
LCvtParsDependencyChecker g_dependencyChecker;
LCvtOptionValues g_optionValues;
AMem<std::uint8_t> g_sharedBlocks[kCvtSharedBlockCount];

// Last in the order: its constructor runs after every global above, its destructor before.
struct ConstructedMark {
  ConstructedMark() { constructed = true; }
  ~ConstructedMark() { constructed = false; }
  ConstructedMark(const ConstructedMark&) = delete;
  ConstructedMark& operator=(const ConstructedMark&) = delete;
  static inline bool constructed = false;
};

ConstructedMark g_constructedMark;

} // namespace

bool convert_globals_constructed() { return ConstructedMark::constructed; }

LPicColor& convert_color_record() { return g_colorRecord; }

ColorPalette256& display_palette() { return g_displayPalette; }

LCvtPars& cvt_global_pars() { return g_globalPars; }

LCvtParsDependencyChecker& cvt_dependency_checker() { return g_dependencyChecker; }

LValueHandler* cvt_option_handler(int option) { return g_optionValues.Get(option); }

AMem<std::uint8_t>* cvt_shared_block(int index)
{
  return index >= 0 && index < kCvtSharedBlockCount ? &g_sharedBlocks[index] : nullptr;
}
