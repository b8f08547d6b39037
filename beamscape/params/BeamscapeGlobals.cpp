// The globals of the visualisation parameters, defined together so that they are built in this
// order before the program's entry function runs and destroyed in the reverse order after it:
// the default record, the settings path, the 132 handlers, the current-parameters cache. The
// parameter table they read is constant data, ready before any of them.

#include "beamscape/params/BeamscapeRegistration.h"
#include "beamscape/params/LBeamscapeParamHandlers.h"
#include "beamscape/params/LBeamscapePars.h"
#include "beamscape/params/LCurrentOBPPars.h"

LBeamscapePars BeamscapeDefaultPars;
XAString<char> BeamscapeSettingsPath;
bool BeamscapeParsRegistered = false;

namespace {

LBeamscapeParamHandlers g_handlers;

} // namespace

LCurrentOBPPars CurrentOBPPars;

LValueHandler* beamscape_param_handler(int index) { return g_handlers.Get(index); }
