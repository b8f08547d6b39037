/*
 * Wraps the manager in a stack message that lives only until Transmit returns.
 */
#include "values/messages/LRegisterValueDependantsMsgEncoder.h"

#include "values/messages/LRegisterValueDependantsMsg.h"

void LRegisterValueDependantsMsgEncoder::SendRegister(LValueTransactionManager* manager)
{
  LRegisterValueDependantsMsg message(manager);
  Transmit(message);
}
