#pragma once
// The windows of the video layer: the compression-options dialog (AVISaveOptions,
// CVideoCompressionDlg), the compressors' configuration windows (ICM_CONFIGURE,
// CVideoConfigureDlg) and about boxes (ICM_ABOUT). Each is modal on the calling
// (user-interface) thread. Tests may replace the user through the responders of Vfw.h, which
// these functions consult first. The windows themselves live above this layer
// (platform/video/dialogs) and are installed by the program at start-up
// (video_install_dialogs). A thread without any window (a command-line use), or a program
// without the windows, has nobody to ask: the dialogs then answer Cancel at once, as a message
// box gives its default answer.

#include <cstdint>

#include "platform/video/Vfw.h"

struct LVideoCodecState;

// Lets the user edit a compressor's state record (LVideoCodecState form, size bytes) for the
// capabilities in flags (VIDCF_...); true when accepted, with the record changed.
bool video_run_configure(HWND owner, FOURCC handler, const char16_t* description, DWORD flags, std::uint8_t* record,
                         int size);
// Shows what the compressor is.
void video_show_about(HWND owner, const char16_t* description, const char* encoderName);
// Lets the user choose a compressor and its options into options (zeroed by the caller);
// TRUE when chosen.
INT_PTR video_run_save_options(HWND owner, UINT flags, AVICOMPRESSOPTIONS& options);

// The windows a program installs, called on the user-interface thread after the responders.
// configure edits state (parsed from the compressor's record) and returns true on OK; about shows
// the compressor; saveOptions fills options and returns TRUE when chosen.
struct VideoDialogWindows {
  bool (*configure)(HWND owner, const char16_t* description, DWORD flags, LVideoCodecState& state);
  void (*about)(HWND owner, const char16_t* description, const char* encoderName);
  INT_PTR (*saveOptions)(HWND owner, UINT flags, AVICOMPRESSOPTIONS& options);
};
// Installs the windows (null: none); the record must live as long as the program.
void video_set_dialog_windows(const VideoDialogWindows* windows);
