/*
 * Holds one source link, set in OnConnect and cleared through OnDisconnect, and leaves the source
 * on destruction.
 */
#include "values/messages/LMsgReceiverSS.h"

#include "values/messages/LMsgSourceInterface.h"

LMsgReceiverSS::~LMsgReceiverSS() { DisconnectFromSource(); }

bool LMsgReceiverSS::OnConnect(LMsgSourceInterface* source)
{
  if (source == m_source)
    return true;
  // The old source comes back through OnDisconnect and clears the link.
  if (m_source)
    m_source->Disconnect(this);
  m_source = source;
  return true;
}

void LMsgReceiverSS::OnDisconnect(LMsgSourceInterface* source)
{
  // A notice from any other source must not clear the current link.
  if (source == m_source)
    m_source = nullptr;
}

void LMsgReceiverSS::DisconnectFromSource()
{
  if (!m_source)
    return;
  m_source->Disconnect(this);
  m_source = nullptr;
}
