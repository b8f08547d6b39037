/*
 * Enters one transaction level on behalf of no handler, with its own message as context.
 */
#include "values/messages/LValueTransaction.h"

LValueTransaction::LValueTransaction(uint32_t flags, LValueTransactionManager* manager)
    : m_msg(VALUE_MODIFY_SET_INT, VALUE_ATTR_VALUE, flags), m_lock(nullptr, &m_msg, manager)
{
  m_lock.Join();
}
