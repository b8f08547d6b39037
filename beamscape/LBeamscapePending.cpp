// LBeamscape and LBeamscapeDsp: operations that the main menu and the command line already call
// and whose work is done elsewhere. Each does nothing here and reports that nothing was done.

#include "beamscape/LBeamscapeDsp.h"

