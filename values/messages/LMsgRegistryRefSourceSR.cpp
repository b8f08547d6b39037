/*
 * Reports a lost receiver to the owning reference, after the base has confirmed the disconnect.
 */
#include "values/messages/LMsgRegistryRefSourceSR.h"

#include "values/messages/LMsgRegistryRef.h"

bool LMsgRegistryRefSourceSR::Disconnect(LMsgReceiverInterface* receiver)
{
  if (!LMsgSourceSR::Disconnect(receiver))
    return false;
  if (m_owner)
    m_owner->ForgetConnection();
  return true;
}
