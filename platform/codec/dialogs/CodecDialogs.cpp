/*
 * Hooks the format dialog into the codec layer.
 */
#include "platform/codec/dialogs/CodecDialogs.h"

#include "platform/codec/MsAcm.h"
#include "platform/codec/dialogs/CAcmFormatChooseDlg.h"

// Choose is static, so registering needs no dialog object.
void codec_install_dialogs() { acm_set_format_chooser(&CAcmFormatChooseDlg::Choose); }
