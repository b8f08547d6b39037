// nzqcreator: the application object (AppGlobals.cpp) runs the program.

#include "net/dialogs/NetDialogs.h"
#include "platform/codec/dialogs/CodecDialogs.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/video/dialogs/VideoDialogWindows.h"
#include "system/modules/window/FailureMessageBox.h"

int main(int argc, char** argv)
{
  // The windows of libraries that do not use the window layer themselves (the failure reporter's
  // message box, the sound-format chooser, the video compression dialogs, the visualisation
  // output dialog), which those libraries reach only through what is installed here; AfxWinMain
  // installs the window layer's own parts.
  fail_install_message_box();
  codec_install_dialogs();
  video_install_dialogs();
  net_install_dialogs();
  return AfxWinMain(argc, argv);
}
