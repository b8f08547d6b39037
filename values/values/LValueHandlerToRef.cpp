#include "values/values/LValueHandlerToRef.h"

#include "values/messages/LValueModifyMsg.h"
#include "values/values/LValueHandler.h"

bool LValueHandlerToRef::Connect()
{
  if (m_handler)
    return true;
  if (!LMsgRegistryToRef::Connect())
    return false;
  LValueModifyMsg query(VALUE_MODIFY_QUERY, 0, 0);
  LMsgRegistryToRef::Send(query);
  LValueHandler* handler = query.m_result;
  if (!handler)
    return false;
  // Leaving the node makes the reference forget its connection; the handler is kept only once
  // the direct connection stands.
  if (!ConnectDirect(handler->AsReceiver()))
    return false;
  m_handler = handler;
  return true;
}

void LValueHandlerToRef::ForgetConnection()
{
  m_handler = nullptr;
  LMsgRegistryToRef::ForgetConnection();
}

void LValueHandlerToRef::Transmit(LMsg& message)
{
  LMsgSourceStampGuard stamp(message, static_cast<LMsgSourceID*>(this));
  if (!m_handler)
    Connect();
  if (m_handler)
    m_handler->Receive(message);
}
