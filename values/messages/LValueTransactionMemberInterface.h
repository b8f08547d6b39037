#pragma once
// LValueTransactionMemberInterface: what the transaction manager needs of a value handler. The
// handler classes live in the value library above this one; LValueHandler implements this.

class LMsgReceiverInterface;
class LValueTransactionManager;

class LValueTransactionMemberInterface {
public:
  virtual ~LValueTransactionMemberInterface() = default;
  // The receiver that the manager connects to its handler lists and sends the steps to.
  virtual LMsgReceiverInterface* GetTransactionReceiver() = 0;
  // Makes the working copy; true when it exists afterwards.
  virtual bool BeginEdit() = 0;
  // The manager whose transactions this member joins.
  virtual LValueTransactionManager* GetTransactionManager() = 0;
};
