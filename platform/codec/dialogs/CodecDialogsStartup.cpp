// The start-up of programs that do not start through nzqcreator's main (test programs): the
// codec layer's windows are installed before main, as platform/ui/UiStartup.cpp installs the
// standard controls.

#include "platform/codec/dialogs/CodecDialogs.h"

namespace {

[[maybe_unused]] const bool g_codecDialogsInstalled = (codec_install_dialogs(), true);

} // namespace
