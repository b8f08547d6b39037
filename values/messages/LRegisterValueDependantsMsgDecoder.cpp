#include "values/messages/LRegisterValueDependantsMsgDecoder.h"

#include <typeinfo>

#include "values/messages/LRegisterValueDependantsMsg.h"

bool LRegisterValueDependantsMsgDecoder::Receive(LMsg& message)
{
  // Exact class only: a message derived from this one is not taken for it.
  if (typeid(message) != typeid(LRegisterValueDependantsMsg))
    return false;
  OnRegisterValueDependants(static_cast<LRegisterValueDependantsMsg&>(message));
  return true;
}
