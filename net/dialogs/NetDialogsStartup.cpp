// The start-up of programs that do not start through nzqcreator's main (test programs): the DSP
// network layer's windows are installed before main, as platform/ui/UiStartup.cpp installs the
// standard controls.

#include "net/dialogs/NetDialogs.h"

namespace {

[[maybe_unused]] const bool g_netDialogsInstalled = (net_install_dialogs(), true);

} // namespace
