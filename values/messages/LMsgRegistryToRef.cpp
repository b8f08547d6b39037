/*
 * Ties a named reference to its registry node through the embedded source, which holds the actual
 * link.
 */
#include "values/messages/LMsgRegistryToRef.h"

#include "values/messages/LMsgRegistryNode.h"

// Runs while m_source is still whole, so its override can still report back to this object.
LMsgRegistryToRef::~LMsgRegistryToRef() { LMsgRegistryToRef::Disconnect(); }

bool LMsgRegistryToRef::Connect()
{
  if (m_connected)
    return true;
  if (!m_node)
    return false;
  if (!m_node->ConnectSource(&m_source, m_path.CStr()))
    return false;
  m_connected = true;
  return true;
}

// The flag m_connected is cleared indirectly: the source's Disconnect calls ForgetConnection.
void LMsgRegistryToRef::Disconnect() { m_source.DisconnectReceiver(); }

bool LMsgRegistryToRef::ConnectDirect(LMsgReceiverInterface* receiver)
{
  if (m_source.Connect(receiver, 0)) {
    m_connected = true;
    return true;
  }
  Disconnect();
  return false;
}

void LMsgRegistryToRef::Deliver(LMsg& message) { m_source.Deliver(message); }

void LMsgRegistryToRef::Send(LMsg& message)
{
  LMsgSourceStampGuard stamp(message, static_cast<LMsgSourceID*>(this));
  // Not m_source.Send, which would stamp the inner source over the reference.
  Deliver(message);
}
