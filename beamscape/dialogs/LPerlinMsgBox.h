#pragma once
// LPerlinMsgBox: the progress box of a fog-noise computation ("&Abort"). The computation asks it
// once per slice whether to stop; each question pumps the messages of the whole thread, so the
// program stays responsive while the volume is computed. UI thread only.

#include "beamscape/dialogs/LModelessMessageBox.h"
#include "beamscape/scene/LPerlinNoiseCallback.h"

class LPerlinMsgBox : public LModelessMessageBox, public LPerlinNoiseCallback {
public:
  LPerlinMsgBox() = default;
  ~LPerlinMsgBox() override = default;

  // Pumps the thread's messages. True when the pump met WM_QUIT (posted again for the
  // application's loop) or a button has been pressed (the box has closed itself then).
  bool IsCancelled() override;
};
