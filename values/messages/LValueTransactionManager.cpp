#include "values/messages/LValueTransactionManager.h"

#include "values/messages/LValueContextMsgTo.h"
#include "values/messages/LValueMsg.h"
#include "values/messages/LValueNotifyMsgTo.h"
#include "values/messages/LValueTransactionMemberInterface.h"

namespace {

// Built by this static initialiser at start-up, so that it exists before the first handler is
// used; reset and destroyed at exit.
[[maybe_unused]] LValueTransactionManager* const g_startupManager = GetValueTransactionManager();

} // namespace

LValueTransactionManager* GetValueTransactionManager()
{
  static LValueTransactionManager manager;
  return &manager;
}

LValueTransactionManager::LValueTransactionManager()
{
  m_announcedHandlers.SetGrowth(kListGrowth);
  m_announcedReceivers.SetGrowth(kListGrowth);
  m_pendingHandlers.SetGrowth(kListGrowth);
  m_pendingReceivers.SetGrowth(kListGrowth);
  Reset();
}

LValueTransactionManager::~LValueTransactionManager() { Reset(); }

bool LValueTransactionManager::Enter(LValueTransactionMemberInterface* handler, LValueMsg* context)
{
  if (m_state == LValueTransactionState::Failed || !context)
    return false;
  if (handler) {
    LMsgReceiverInterface* receiver = handler->GetTransactionReceiver();
    if (!receiver)
      return false;
    if (m_announcedHandlers.IsConnected(receiver) || m_pendingHandlers.IsConnected(receiver)) {
      ++m_depth;
      return true;
    }
    if (!m_pendingHandlers.Connect(receiver, 0))
      return false;
    if (!handler->BeginEdit()) {
      m_pendingHandlers.Disconnect(receiver);
      return false;
    }
  }
  if (m_state == LValueTransactionState::Idle) {
    m_firstHandler = handler;
    m_context = context;
  }
  m_state = LValueTransactionState::Open;
  ++m_depth;
  return true;
}

bool LValueTransactionManager::Leave(LValueMsg* context)
{
  if (m_state == LValueTransactionState::Idle || !context)
    return false;
  if (m_depth <= 1) {
    Announce(context);
    // A receiver reset the manager while it was being told; nothing is left to close.
    if (m_state == LValueTransactionState::Idle)
      return true;
  }
  if (m_state == LValueTransactionState::Open)
    MergeError(context);
  --m_depth;
  if (m_depth > 0)
    return true;
  Close();
  return true;
}

void LValueTransactionManager::Announce(LValueMsg* context)
{
  // Pending handlers always go before pending receivers: values that a receiver's reaction
  // changes are announced before the next receiver hears anything.
  while (m_state == LValueTransactionState::Open && !context->m_handled) {
    if (LMsgReceiverInterface* handler = m_pendingHandlers.FirstReceiver()) {
      if (!m_announcedHandlers.Connect(handler, 0)) {
        // Left pending it would be taken again forever; failing the transaction discards it.
        context->SetError(CError::FromOutOfMemory(), -1);
        break;
      }
      LValueContextMsgTo(handler).SendChanged(this, *context);
      m_pendingHandlers.Disconnect(handler);
    } else if (LMsgReceiverInterface* receiver = m_pendingReceivers.FirstReceiver()) {
      if (!m_announcedReceivers.Connect(receiver, 0)) {
        context->SetError(CError::FromOutOfMemory(), -1);
        break;
      }
      LValueNotifyMsgTo(receiver).SendGroupChanged(*context);
      m_pendingReceivers.Disconnect(receiver);
    } else {
      break;
    }
  }
}

void LValueTransactionManager::MergeError(const LValueMsg* context)
{
  const CError& error = context->m_error;
  if (m_context && LValueMsg::MayReplace(m_context->m_error, error)) {
    if (m_depth > 1) {
      const XAString<char> text = XAString<char>("Indirect ") + error.GetAnyText();
      CError indirect;
      if (error.IsError())
        indirect.SetError(text, 0);
      else
        indirect.SetInfo(text, 0);
      m_context->SetError(indirect, -1);
    } else {
      m_context->SetError(error, context->m_errorPosition);
    }
  }
  if (m_context && m_context->m_handled)
    m_state = LValueTransactionState::Failed;
}

namespace {

// Moves every member of one list into the closing list, in order; each gets OnConnect from the
// closing list and OnDisconnect from the old one. A handler that the closing list cannot take
// is told to drop its working copy at once rather than keep it beyond the transaction.
void MoveMembers(LMsgDistributor& from, LMsgDistributor& to, bool handlers)
{
  while (LMsgReceiverInterface* member = from.FirstReceiver()) {
    if (!to.Connect(member, 0) && handlers)
      LValueContextMsgTo(member).SendDiscard();
    from.Disconnect(member);
  }
}

} // namespace

void LValueTransactionManager::Close()
{
  LValueContextMsgDistributor closingHandlers;
  LValueNotifyMsgDistributor closingReceivers;
  MoveMembers(m_announcedHandlers, closingHandlers, true);
  MoveMembers(m_pendingHandlers, closingHandlers, true);
  MoveMembers(m_announcedReceivers, closingReceivers, false);
  MoveMembers(m_pendingReceivers, closingReceivers, false);

  const bool failed = m_state == LValueTransactionState::Failed;
  const LValueMsg* context = m_context;
  // Idle before any closing message goes out: a change made in reaction to one opens a new
  // transaction.
  Reset();

  if (failed) {
    closingHandlers.SendDiscard();
    closingHandlers.SendDiscarded(*context);
    closingReceivers.SendGroupDiscarded(*context);
  } else {
    closingHandlers.SendCommit();
    closingHandlers.SendCommitted(*context);
    closingReceivers.SendGroupCommitted(*context);
  }
}

bool LValueTransactionManager::AddDependant(LMsgReceiverInterface* receiver)
{
  if (m_state != LValueTransactionState::Open || !receiver)
    return false;
  if (m_pendingReceivers.IsConnected(receiver) || m_announcedReceivers.IsConnected(receiver))
    return false;
  return m_pendingReceivers.Connect(receiver, 0);
}

void LValueTransactionManager::Reset()
{
  if (m_announcedHandlers.GetReceiverCount() > 0) {
    m_announcedHandlers.SendDiscard();
    m_announcedHandlers.DisconnectAll();
  }
  if (m_pendingHandlers.GetReceiverCount() > 0) {
    m_pendingHandlers.SendDiscard();
    m_pendingHandlers.DisconnectAll();
  }
  m_announcedReceivers.DisconnectAll();
  m_pendingReceivers.DisconnectAll();
  // Emptying the lists shrank their growth step; give them back their own.
  m_announcedHandlers.SetGrowth(kListGrowth);
  m_announcedReceivers.SetGrowth(kListGrowth);
  m_pendingHandlers.SetGrowth(kListGrowth);
  m_pendingReceivers.SetGrowth(kListGrowth);
  m_state = LValueTransactionState::Idle;
  m_depth = 0;
  m_firstHandler = nullptr;
  m_context = nullptr;
}
