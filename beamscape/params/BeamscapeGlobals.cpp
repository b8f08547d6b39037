// The globals of the visualisation parameters, built together in this order on the first use of
// any of them and destroyed in the reverse order at exit: the default record, the settings path,
// the 132 handlers, the current-parameters cache. The application makes that first use at
// start-up, in its order of globals. The parameter table they read is constant data, ready before
// any of them.

#include "beamscape/params/BeamscapeRegistration.h"
#include "beamscape/params/LBeamscapeParamHandlers.h"
#include "beamscape/params/LBeamscapePars.h"
#include "beamscape/params/LCurrentOBPPars.h"

bool BeamscapeParsRegistered = false;

namespace {

struct BeamscapeGlobals {
  LBeamscapePars defaultPars;
  XAString<char> settingsPath;
  LBeamscapeParamHandlers handlers;
  LCurrentOBPPars current;
};

BeamscapeGlobals& Globals()
{
  static BeamscapeGlobals globals;
  return globals;
}

} // namespace

LBeamscapePars& BeamscapeDefaultPars() { return Globals().defaultPars; }
XAString<char>& BeamscapeSettingsPath() { return Globals().settingsPath; }
LCurrentOBPPars& CurrentOBPPars() { return Globals().current; }

LValueHandler* beamscape_param_handler(int index) { return Globals().handlers.Get(index); }
