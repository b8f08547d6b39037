#include "values/messages/LMsgSourceInterface.h"

void LMsgSourceInterface::Send(LMsg& message)
{
  // The source may be destroyed by a receiver; the guard touches only the message.
  LMsgSourceStampGuard stamp(message, static_cast<LMsgSourceID*>(this));
  Deliver(message);
}
