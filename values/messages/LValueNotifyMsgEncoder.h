#pragma once
// LValueNotifyMsgEncoder: the sending side of notices; a base class of the value handler and
// of the transaction manager's receiver lists. The notices are copied from the transaction's
// context message; the CHANGED senders merge the error their receivers record back into it,
// which fails the transaction.

class LMsg;
class LValueHandler;
class LValueMsg;

// The handler that group notices carry: the dummy value handler. The handler classes live in the
// value library above this one, which installs the getter when it starts.
using LValueHandlerGetter = LValueHandler* (*)();
void SetGroupNoticeHandlerGetter(LValueHandlerGetter getter);
LValueHandler* GetGroupNoticeHandler();

class LValueNotifyMsgEncoder {
public:
  virtual ~LValueNotifyMsgEncoder() = default;
  virtual void Transmit(LMsg& message) = 0;

  void SendChanged(LValueHandler* handler, LValueMsg& context);
  void SendDiscarded(LValueHandler* handler, const LValueMsg& context);
  void SendCommitted(LValueHandler* handler, const LValueMsg& context);
  void SendGroupChanged(LValueMsg& context);
  void SendGroupDiscarded(const LValueMsg& context);
  void SendGroupCommitted(const LValueMsg& context);
};
