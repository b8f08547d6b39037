// The start-up of programs that do not start through nzqcreator's main (test programs): the
// failure reporter's message box is installed before main, as platform/ui/UiStartup.cpp
// installs the standard controls.

#include "system/modules/window/FailureMessageBox.h"

namespace {

[[maybe_unused]] const bool g_failureMessageBoxInstalled = (fail_install_message_box(), true);

} // namespace
