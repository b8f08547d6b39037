/*
 * Builds each transaction step as a stack message and hands it to Transmit, so receivers must not
 * keep a pointer to it.
 */
#include "values/messages/LValueContextMsgEncoder.h"

#include "values/messages/LValueContextMsg.h"

void LValueContextMsgEncoder::SendChanged(LValueTransactionManager* manager, LValueMsg& context)
{
  LValueContextMsg message(VALUE_CONTEXT_CHANGED, context, manager);
  Transmit(message);
  // Receivers record their error in the copy, which ends with this call; without this step the
  // context would not learn of it.
  context.SetError(message.m_error, message.m_errorPosition);
}

void LValueContextMsgEncoder::SendCommit()
{
  LValueContextMsg message(VALUE_CONTEXT_COMMIT);
  Transmit(message);
}

void LValueContextMsgEncoder::SendDiscard()
{
  LValueContextMsg message(VALUE_CONTEXT_DISCARD);
  Transmit(message);
}

void LValueContextMsgEncoder::SendDiscarded(const LValueMsg& context)
{
  LValueContextMsg message(VALUE_CONTEXT_DISCARDED, context, nullptr);
  Transmit(message);
}

void LValueContextMsgEncoder::SendCommitted(const LValueMsg& context)
{
  LValueContextMsg message(VALUE_CONTEXT_COMMITTED, context, nullptr);
  Transmit(message);
}
