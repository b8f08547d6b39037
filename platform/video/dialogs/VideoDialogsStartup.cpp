// The start-up of programs that do not start through nzqcreator's main (test programs): the
// video layer's windows are installed before main, as platform/ui/UiStartup.cpp installs the
// standard controls.

#include "platform/video/dialogs/VideoDialogWindows.h"

namespace {

[[maybe_unused]] const bool g_videoDialogsInstalled = (video_install_dialogs(), true);

} // namespace
