/*
 * Holds one plain link to a receiver and announces its changes to that receiver; m_receiver is
 * already updated when a callback runs.
 */
#include "values/messages/LMsgSourceSR.h"

#include "values/messages/LMsgReceiverInterface.h"

LMsgSourceSR::~LMsgSourceSR() { DisconnectReceiver(); }

bool LMsgSourceSR::Connect(LMsgReceiverInterface* receiver, int32_t priority)
{
  (void)priority;
  if (!receiver)
    return false;
  if (receiver == m_receiver)
    return true;
  if (m_receiver) {
    Disconnect(m_receiver);
    // The old receiver's OnDisconnect may have connected something else again.
    if (m_receiver)
      return false;
  }
  m_receiver = receiver;
  if (receiver->OnConnect(this))
    return true;
  // OnConnect may have put another receiver in place; only the refused one is cleared.
  if (m_receiver == receiver)
    m_receiver = nullptr;
  return false;
}

bool LMsgSourceSR::Disconnect(LMsgReceiverInterface* receiver)
{
  if (!receiver || receiver != m_receiver)
    return false;
  // Cleared before the callback, so a nested Disconnect from the receiver returns false instead of
  // notifying it again.
  m_receiver = nullptr;
  receiver->OnDisconnect(this);
  return true;
}

void LMsgSourceSR::Deliver(LMsg& message)
{
  if (m_receiver)
    m_receiver->Receive(message);
}

void LMsgSourceSR::DisconnectReceiver()
{
  if (!m_receiver)
    return;
  Disconnect(m_receiver);
  m_receiver = nullptr;
}
