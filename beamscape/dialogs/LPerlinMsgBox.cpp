/*
 * Pumps first, so a press handled meanwhile already counts.
 */
#include "beamscape/dialogs/LPerlinMsgBox.h"

bool LPerlinMsgBox::IsCancelled()
{
  if (!PumpMessages(true))
    return true;
  return GetResult() != kNone;
}
