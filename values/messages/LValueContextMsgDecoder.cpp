/*
 * Routes a transaction step in two stages: Receive checks the class, then the virtual Dispatch
 * picks the operation by kind.
 */
#include "values/messages/LValueContextMsgDecoder.h"

#include <typeinfo>

#include "values/messages/LValueContextMsg.h"

bool LValueContextMsgDecoder::Receive(LMsg& message)
{
  // The comparison is exact, so a message of a derived class is turned down as well.
  if (typeid(message) != typeid(LValueContextMsg))
    return false;
  return Dispatch(static_cast<LValueContextMsg&>(message));
}

bool LValueContextMsgDecoder::Dispatch(LValueContextMsg& message)
{
  switch (message.m_kind) {
  case VALUE_CONTEXT_CHANGED:
    OnContextChanged(message);
    return true;
  case VALUE_CONTEXT_COMMIT:
    OnContextCommit(message);
    return true;
  case VALUE_CONTEXT_DISCARD:
    OnContextDiscard(message);
    return true;
  case VALUE_CONTEXT_DISCARDED:
    OnContextDiscarded(message);
    return true;
  case VALUE_CONTEXT_COMMITTED:
    OnContextCommitted(message);
    return true;
  // An unknown kind, such as 5, reaches no operation and counts as not received.
  default:
    return false;
  }
}
