/*
 * Wraps a transaction's context message in a notice of one kind and transmits it from the stack.
 * The group forms differ only in taking the handler from the installed getter. Errors travel back
 * from changed notices alone; the other two kinds leave the context as it was.
 */
#include "values/messages/LValueNotifyMsgEncoder.h"

#include "values/messages/LValueNotifyMsg.h"

namespace {

// Written once at start-up by the value library, read on the user-interface thread.
LValueHandlerGetter g_groupNoticeHandlerGetter = nullptr;

} // namespace

void SetGroupNoticeHandlerGetter(LValueHandlerGetter getter) { g_groupNoticeHandlerGetter = getter; }

// Null until a getter is installed, and the group senders then put that null into their notices.
LValueHandler* GetGroupNoticeHandler() { return g_groupNoticeHandlerGetter ? g_groupNoticeHandlerGetter() : nullptr; }

void LValueNotifyMsgEncoder::SendChanged(LValueHandler* handler, LValueMsg& context)
{
  LValueNotifyMsg notice(VALUE_NOTIFY_CHANGED, handler, context);
  Transmit(notice);
  // The notice started with the context's own error, so if the receivers record nothing new, this
  // replaces nothing.
  context.SetError(notice.m_error, notice.m_errorPosition);
}

void LValueNotifyMsgEncoder::SendDiscarded(LValueHandler* handler, const LValueMsg& context)
{
  LValueNotifyMsg notice(VALUE_NOTIFY_DISCARDED, handler, context);
  Transmit(notice);
}

void LValueNotifyMsgEncoder::SendCommitted(LValueHandler* handler, const LValueMsg& context)
{
  LValueNotifyMsg notice(VALUE_NOTIFY_COMMITTED, handler, context);
  Transmit(notice);
}

void LValueNotifyMsgEncoder::SendGroupChanged(LValueMsg& context) { SendChanged(GetGroupNoticeHandler(), context); }

void LValueNotifyMsgEncoder::SendGroupDiscarded(const LValueMsg& context) { SendDiscarded(GetGroupNoticeHandler(), context); }

void LValueNotifyMsgEncoder::SendGroupCommitted(const LValueMsg& context) { SendCommitted(GetGroupNoticeHandler(), context); }
