#include "values/values/LValueHandlerBiRef.h"

#include "values/messages/LValueModifyMsg.h"
#include "values/values/LValueHandler.h"

bool LValueHandlerBiRef::Connect()
{
  if (m_handler)
    return true;
  if (!LMsgRegistryBiRef::Connect())
    return false;
  LValueModifyMsg query(VALUE_MODIFY_QUERY, 0, 0);
  LMsgRegistryBiRef::Send(query);
  LValueHandler* handler = query.m_result;
  if (!handler)
    return false;
  // Leaving the node makes the reference forget its connection; the handler is kept only once
  // both direct connections stand.
  if (!ConnectDirect(handler->AsDistributor(), handler->AsReceiver(), 0))
    return false;
  m_handler = handler;
  return true;
}

void LValueHandlerBiRef::ForgetConnection()
{
  m_handler = nullptr;
  LMsgRegistryBiRef::ForgetConnection();
}

void LValueHandlerBiRef::Transmit(LMsg& message)
{
  LMsgSourceStampGuard stamp(message, AsSourceID());
  if (!m_handler)
    Connect();
  if (m_handler)
    m_handler->Receive(message);
}
