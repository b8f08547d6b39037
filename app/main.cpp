// nzqcreator: the application object (AppGlobals.cpp) runs the program.

#include "platform/codec/dialogs/CodecDialogs.h"
#include "platform/ui/framework/CWinApp.h"
#include "platform/video/dialogs/VideoDialogWindows.h"

int main(int argc, char** argv)
{
  // The codec layers' windows (the sound-format chooser, the video compression dialogs), which
  // those layers reach only through what is installed here; AfxWinMain installs the window
  // layer's own parts.
  codec_install_dialogs();
  video_install_dialogs();
  return AfxWinMain(argc, argv);
}
