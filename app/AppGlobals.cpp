// The program's globals, made here in their fixed order before the entry function runs and
// destroyed in the reverse order after it. C++ orders globals only within one translation unit,
// and the libraries are separate archives, so nothing is left to the order in which they are
// linked: every global that lives in a library is built on its first use, and the first uses
// below come in the program's order:
//
//   1. the visualisation output and the NetTimecode switches with their socket (network);
//   2. the noise volume of the fog (visualisation);
//   3. the application object, defined here;
//   4. the default parameter record, the settings path, the 132 parameter value handlers and the
//      current-parameters cache (visualisation parameters, built together);
//   5. the control colour providers (value framework);
//   6. the character-set tables, SysLock and the memory manager's lock (system library);
//   7. the DSP discovery handler and the DSP directory (network, built together);
//   8. the default projection parameters of a beam set (show files);
//   9. the message-registry root and the value transaction manager (value framework);
//  10. the globals of picture conversion, last.
//
// A global whose construction uses a later one builds that one first, and so outlives it. The
// value transaction manager is built by its own library's start-up code, before all of these,
// so that it outlives every value handler; its place in the list changes nothing.
//
// Never destroyed, on purpose, because handlers, references and memory blocks may still reach
// them while the others are destroyed at exit: the message-registry root, the dummy value
// handler, the memory manager's handle table, and the closed flag of the DSP directory.
//
// This file belongs to the program (and to the tests that run the program's start-up), not to
// the application library.

#include "app/COBPreviewApp.h"
#include "beamscape/scene/LPerlinNoiseUChar.h"
#include "beamscape/params/LBeamscapePars.h"
#include "convert/ConvertGlobals.h"
#include "net/LNetTimecode.h"
#include "net/LVisualizationOutput.h"
#include "net/NetDspComHandler.h"
#include "showfile/LBeamParamSet.h"
#include "system/modules/DspCharset.h"
#include "system/modules/LMutex.h"
#include "system/modules/hmem/HMem.h"
#include "values/messages/LMsgRegistryNode.h"
#include "values/controls/LGlobalOverridesForControls.h"
#include "values/messages/LValueTransactionManager.h"

namespace {

struct GlobalsBeforeTheApplication {
  GlobalsBeforeTheApplication()
  {
    visualization_output();
    net_timecode();
    LPerlinNoiseUChar::Global();
  }
};

const GlobalsBeforeTheApplication g_beforeTheApplication;

} // namespace

COBPreviewApp theApp;

namespace {

struct GlobalsAfterTheApplication {
  GlobalsAfterTheApplication()
  {
    BeamscapeDefaultPars();
    GetDefaultOverridesForControls();
    GetGlobalOverridesForControls();
    dsp_charset_init();
    SysLock.Lock(); // the first lock operation sets the record up
    SysLock.Unlock();
    init_hmem();
    net_dsp_com_handler();
    LBeamParamSet::GlobalDefault();
    GetMsgRegistryRoot();
    GetValueTransactionManager();
    // Picture conversion keeps its globals in one translation unit of its own, in their order;
    // asking for them here links them into the program.
    convert_globals_constructed();
  }
};

const GlobalsAfterTheApplication g_afterTheApplication;

} // namespace
