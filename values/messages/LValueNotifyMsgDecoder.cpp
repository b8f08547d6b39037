/*
 * Sorts an incoming message by type, then by kind, and returns whether an operation was called.
 */
#include "values/messages/LValueNotifyMsgDecoder.h"

#include <typeinfo>

#include "values/messages/LValueNotifyMsg.h"

bool LValueNotifyMsgDecoder::Receive(LMsg& message)
{
  // Compares the dynamic type, so a class derived from LValueNotifyMsg is turned away too.
  if (typeid(message) != typeid(LValueNotifyMsg))
    return false;
  return Dispatch(static_cast<LValueNotifyMsg&>(message));
}

bool LValueNotifyMsgDecoder::Dispatch(LValueNotifyMsg& notice)
{
  switch (notice.m_kind) {
  case VALUE_NOTIFY_CHANGED:
    OnValueChanged(notice);
    return true;
  case VALUE_NOTIFY_DISCARDED:
    OnValueDiscarded(notice);
    return true;
  case VALUE_NOTIFY_COMMITTED:
    OnValueCommitted(notice);
    return true;
  default:
    return false;
  }
}
