/*
 * Joins a receiving link and a sending link under one connected state, which Connect or
 * ConnectDirect sets once both are made.
 */
#include "values/messages/LMsgRegistryBiRef.h"

#include "values/messages/LMsgRegistryNode.h"

LMsgRegistryBiRef::~LMsgRegistryBiRef()
{
  SetReceiver(nullptr);
  LMsgRegistryBiRef::Disconnect();
}

bool LMsgRegistryBiRef::Connect()
{
  if (!m_node)
    return false;
  if (m_node->ConnectSourceAndReceiver(&m_send, AsReceiver(), m_path.CStr(), 0)) {
    m_connected = true;
    return true;
  }
  // Takes down whichever half was connected.
  Disconnect();
  return false;
}

void LMsgRegistryBiRef::Disconnect()
{
  m_send.DisconnectReceiver();
  LMsgRegistryFromRef::Disconnect();
}

bool LMsgRegistryBiRef::ConnectDirect(LMsgSourceInterface* source, LMsgReceiverInterface* receiver, int32_t priority)
{
  if (source && receiver && source->Connect(AsReceiver(), priority) && m_send.Connect(receiver, 0)) {
    m_connected = true;
    return true;
  }
  Disconnect();
  return false;
}

void LMsgRegistryBiRef::Deliver(LMsg& message) { m_send.Deliver(message); }

void LMsgRegistryBiRef::Send(LMsg& message)
{
  // Receivers see this reference as the source during the send; the previous source returns
  // afterwards.
  LMsgSourceStampGuard stamp(message, AsSourceID());
  Deliver(message);
}
