#pragma once
// LValueContextMsgEncoder: the sending side of transaction steps; used by the transaction
// manager only. VALUE_CONTEXT_CHANGED merges the error its receivers record back into the
// context message; the other steps run when the outcome is decided and bring nothing back.

class LMsg;
class LValueMsg;
class LValueTransactionManager;

class LValueContextMsgEncoder {
public:
  virtual ~LValueContextMsgEncoder() = default;
  virtual void Transmit(LMsg& message) = 0;

  void SendChanged(LValueTransactionManager* manager, LValueMsg& context);
  void SendCommit();
  void SendDiscard();
  void SendDiscarded(const LValueMsg& context);
  void SendCommitted(const LValueMsg& context);
};
