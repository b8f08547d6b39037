// The start-up of programs that do not start through AfxWinMain (test and benchmark programs):
// before main, the standard controls' classes and the default backend are installed, as
// AfxWinMain does for the program. Tests that want the headless backend still install it first
// (ui_use_headless) or set NZQ_UI_BACKEND=headless.

#include "platform/ui/backend/UiDefaultBackend.h"
#include "platform/ui/controls/StandardControls.h"

namespace {

[[maybe_unused]] const bool g_started = (ui_install_standard_controls(), ui_install_default_backend(), true);

} // namespace
