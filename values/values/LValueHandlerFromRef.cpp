#include "values/values/LValueHandlerFromRef.h"

#include "values/values/LValueHandler.h"
#include "values/values/LValueHandlerToRef.h"

bool LValueHandlerFromRef::Connect()
{
  if (m_handler)
    return true;
  if (!LMsgRegistryFromRef::Connect())
    return false;
  // The resolver lives for this call only; its destruction leaves the handler again.
  LValueHandlerToRef resolver;
  if (!resolver.Bind(m_path.CStr(), m_node))
    return false;
  LValueHandler* handler = resolver.QueryHandler();
  if (!handler)
    return false;
  // A single-source receiver: connecting to the handler drops the node, which makes the
  // reference forget its connection; the handler is kept once the direct connection stands.
  if (!ConnectDirect(handler->AsDistributor(), 0))
    return false;
  m_handler = handler;
  return true;
}

void LValueHandlerFromRef::ForgetConnection()
{
  m_handler = nullptr;
  LMsgRegistryFromRef::ForgetConnection();
}
