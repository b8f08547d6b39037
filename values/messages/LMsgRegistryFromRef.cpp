/*
 * Sits between a source and one receiver: Receive restamps each message and passes it to
 * m_forward. The incoming and forwarding links are separate, so the receiver can be changed
 * without reconnecting to the path.
 */
#include "values/messages/LMsgRegistryFromRef.h"

#include "values/messages/LMsgRegistryNode.h"

LMsgRegistryFromRef::~LMsgRegistryFromRef()
{
  SetReceiver(nullptr);
  LMsgRegistryFromRef::Disconnect();
}

bool LMsgRegistryFromRef::Connect()
{
  if (m_connected)
    return true;
  if (!m_node)
    return false;
  if (!m_node->ConnectReceiver(AsReceiver(), m_path.CStr(), 0))
    return false;
  m_connected = true;
  return true;
}

void LMsgRegistryFromRef::Disconnect() { DisconnectFromSource(); }

bool LMsgRegistryFromRef::ConnectDirect(LMsgSourceInterface* source, int32_t priority)
{
  if (source && source->Connect(AsReceiver(), priority)) {
    m_connected = true;
    return true;
  }
  Disconnect();
  return false;
}

bool LMsgRegistryFromRef::SetReceiver(LMsgReceiverInterface* receiver)
{
  if (receiver)
    return m_forward.Connect(receiver, 0);
  m_forward.DisconnectReceiver();
  return true;
}

bool LMsgRegistryFromRef::Attach(LMsgReceiverInterface* receiver, const char* path, LMsgRegistryNode* node)
{
  // Set before binding, so messages that arrive once connected already have a receiver.
  SetReceiver(receiver);
  return Bind(path, node);
}

bool LMsgRegistryFromRef::Receive(LMsg& message)
{
  LMsgSourceStampGuard stamp(message, AsSourceID());
  m_forward.Deliver(message);
  // Reports the message as taken even when no receiver is set.
  return true;
}

void LMsgRegistryFromRef::OnDisconnect(LMsgSourceInterface* source)
{
  // The base clears the source link before the connected state is dropped.
  LMsgReceiverSS::OnDisconnect(source);
  ForgetConnection();
}
