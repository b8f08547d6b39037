/*
 * Pairs each successful Enter on the manager with one Leave, using m_joined to remember that a
 * Leave is owed.
 */
#include "values/messages/LValueTransactionLock.h"

#include "values/messages/LValueTransactionMemberInterface.h"

LValueTransactionLock::LValueTransactionLock(LValueTransactionMemberInterface* handler, LValueMsg* context)
    : LValueTransactionLock(handler, context, handler ? handler->GetTransactionManager() : nullptr)
{
}

LValueTransactionLock::LValueTransactionLock(LValueTransactionMemberInterface* handler, LValueMsg* context, LValueTransactionManager* manager)
    : m_handler(handler), m_context(context), m_manager(manager ? manager : GetValueTransactionManager())
{
}

bool LValueTransactionLock::Join()
{
  // A second Enter would raise the depth twice for a single Leave, and the transaction would not
  // close.
  if (m_joined || !m_manager->Enter(m_handler, m_context))
    return false;
  m_joined = true;
  return true;
}

void LValueTransactionLock::Release()
{
  if (!m_joined)
    return;
  // Cleared before Leave, which can run receivers: a Release called from there returns at once.
  m_joined = false;
  m_manager->Leave(m_context);
}
