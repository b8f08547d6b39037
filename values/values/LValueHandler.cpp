#include "values/values/LValueHandler.h"

#include "values/messages/LMsgRegistryNode.h"
#include "values/messages/LValueContextMsg.h"
#include "values/messages/LValueModifyMsg.h"
#include "values/messages/LValueTransactionLock.h"
#include "values/messages/LValueTransactionManager.h"
#include "values/values/LValue.h"

namespace {

// Group notices carry the dummy handler; the message library below this one asks for it through
// this getter, installed before the entry function runs.
[[maybe_unused]] const bool g_groupNoticeHandlerInstalled = [] {
  SetGroupNoticeHandlerGetter(&GetDummyValueHandler);
  return true;
}();

} // namespace

LValueHandler::LValueHandler(LValue* value) : m_value(value), m_edit(value) {}

LValueHandler::~LValueHandler()
{
  for (DestroyWatch* watch = m_destroyWatch; watch; watch = watch->outer)
    watch->destroyed = true;
}

bool LValueHandler::Receive(LMsg& message) { return LValueModifyMsgDecoder::Receive(message) || LValueContextMsgDecoder::Receive(message); }

bool LValueHandler::BeginEdit()
{
  if (m_edit != m_value)
    return true;
  return SaveBackup();
}

LValueTransactionManager* LValueHandler::GetTransactionManager() { return GetValueTransactionManager(); }

void LValueHandler::OnQueryHandler(LValueModifyMsg& message) { message.m_result = this; }

bool LValueHandler::Dispatch(LValueModifyMsg& message)
{
  if (message.m_kind < VALUE_MODIFY_SET_BOOL || message.m_kind > VALUE_MODIFY_RESET)
    return false;
  LValueTransactionLock lock(this, &message);
  // Refused while the transaction has failed or when no working copy could be made: the message
  // is taken and nothing changes. Releasing the lock (at the end of this scope) leaves the level;
  // the outermost level announces and then commits or discards.
  if (!lock.Join())
    return true;
  if (m_edit)
    m_edit->Receive(message);
  return true;
}

bool LValueHandler::Dispatch(LValueContextMsg& message) { return LValueContextMsgDecoder::Dispatch(message); }

void LValueHandler::OnContextChanged(LValueContextMsg& message)
{
  // An error a receiver records in the notice comes back into the context message and fails the
  // transaction. A receiver may destroy this handler meanwhile; then nothing more is sent for
  // it, and its ancestors are not registered with the transaction.
  DestroyWatch watch { false, m_destroyWatch };
  m_destroyWatch = &watch;
  SendChanged(this, message);
  if (watch.destroyed)
    return;
  m_destroyWatch = watch.outer;
  if (message.m_manager)
    SendRegister(message.m_manager);
}

void LValueHandler::OnContextCommit(LValueContextMsg& message)
{
  (void)message;
  RestoreBackup();
}

void LValueHandler::OnContextDiscard(LValueContextMsg& message)
{
  (void)message;
  DropBackup();
}

void LValueHandler::OnContextDiscarded(LValueContextMsg& message) { SendDiscarded(this, message); }

void LValueHandler::OnContextCommitted(LValueContextMsg& message) { SendCommitted(this, message); }

void LValueHandler::Transmit(LMsg& message) { LMsgDistributor::Send(message); }

bool LValueHandler::Register(const char* path, LMsgRegistryNode* node)
{
  if (!node)
    node = GetMsgRegistryRoot();
  return node->ConnectSourceAndReceiver(AsDistributor(), AsReceiver(), path, 0);
}

LValueTransactionManager* GetTransactionManager(LValueHandler* handler)
{
  return handler ? handler->GetTransactionManager() : GetValueTransactionManager();
}
