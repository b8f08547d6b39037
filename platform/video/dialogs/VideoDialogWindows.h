#pragma once
// The windows of the video layer: the compression-options dialog of AVISaveOptions
// (CVideoCompressionDlg), the compressors' configuration windows (CVideoConfigureDlg) and their
// about boxes. A program installs them once at start-up, before its first window, as it
// installs the standard controls; without them the video layer's calls that ask the user
// answer Cancel (platform/video/VideoDialogs.h).

void video_install_dialogs();
