#pragma once
// The windows of the codec layer: the format chooser of acmFormatChooseA (CAcmFormatChooseDlg).
// A program installs them once at start-up, before its first window, as it installs the standard
// controls; without them acmFormatChooseA answers ACMERR_CANCELED.

void codec_install_dialogs();
