#pragma once
// LValueHandler: owns one value in the message world. It is registered under a dotted path in the
// message registry, receives the modify messages sent to that path (or straight from the handler
// references that resolved to it), applies each to a working copy of its value inside the running
// value transaction, and on the transaction's steps commits or drops the working copy and
// announces the change to everything connected to its distributor: the registry nodes it is
// registered at and the references that resolved to it.
//
// The live value changes only at the commit, in one step, after every change of the transaction
// was announced. Readers take the live value (GetValue); a receiver of VALUE_NOTIFY_CHANGED that
// needs the pending value reads GetEdit.
//
// Destroying a handler disconnects every receiver (registry nodes and references forget it) and
// leaves every source. User-interface thread only.

#include "values/messages/LMsgDistributor.h"
#include "values/messages/LMsgReceiverMS.h"
#include "values/messages/LRegisterValueDependantsMsgEncoder.h"
#include "values/messages/LValueContextMsgDecoder.h"
#include "values/messages/LValueModifyMsgDecoder.h"
#include "values/messages/LValueNotifyMsgEncoder.h"
#include "values/messages/LValueTransactionMemberInterface.h"
#include "values/values/LValue.h"

class LMsgRegistryNode;
class LValueContextMsg;
class LValueModifyMsg;
class LValueTransactionManager;

class LValueHandler : public LMsgReceiverMS,
                      public LValueModifyMsgDecoder,
                      public LValueContextMsgDecoder,
                      public LMsgDistributor,
                      public LValueNotifyMsgEncoder,
                      public LRegisterValueDependantsMsgEncoder,
                      public LValueTransactionMemberInterface {
public:
  // The value is the concrete handler's embedded one (not owned here); it never changes.
  explicit LValueHandler(LValue* value);
  ~LValueHandler() override;
  LValueHandler(const LValueHandler&) = delete;
  LValueHandler& operator=(const LValueHandler&) = delete;

  // Offers the message to the modify decoder, then to the context decoder.
  bool Receive(LMsg& message) override;

  // Makes the working copy unless one exists; false when it cannot be made.
  bool BeginEdit() override;
  LValueTransactionManager* GetTransactionManager() override;
  LMsgReceiverInterface* GetTransactionReceiver() override { return AsReceiver(); }

  // The working copy: made (edit points at it), committed into the live value, or dropped
  // (edit points back at the live value).
  virtual bool SaveBackup() = 0;
  virtual bool RestoreBackup() = 0;
  virtual bool DropBackup() = 0;

  // A query puts this handler into the message: that is how references find it.
  void OnQueryHandler(LValueModifyMsg& message) override;
  // Kinds 1 to 8: joins the value transaction and lets the edit value take the message; taken
  // also when the transaction refuses it (nothing changes then).
  bool Dispatch(LValueModifyMsg& message) override;
  bool Dispatch(LValueContextMsg& message) override;
  void OnContextChanged(LValueContextMsg& message) override;
  void OnContextCommit(LValueContextMsg& message) override;
  void OnContextDiscard(LValueContextMsg& message) override;
  void OnContextDiscarded(LValueContextMsg& message) override;
  void OnContextCommitted(LValueContextMsg& message) override;

  // Notices and register-dependants messages go out through the handler's own distributor.
  void Transmit(LMsg& message) override;

  // Registers under the path below the node (null: the registry root): the node delivers what is
  // sent to it to this handler and receives this handler's notices. A handler may be registered
  // under several paths.
  bool Register(const char* path, LMsgRegistryNode* node);

  // The live value.
  LValue* GetValue() const { return m_value; }
  // The value modify messages change: the working copy during a transaction, else the live one.
  LValue* GetEdit() const { return m_edit; }
  bool IsEditing() const { return m_edit != m_value; }

  LMsgReceiverInterface* AsReceiver() { return static_cast<LMsgReceiverMS*>(this); }
  LMsgDistributor* AsDistributor() { return static_cast<LMsgDistributor*>(this); }

protected:
  // For concrete handlers whose value is a member, constructed after this base.
  void AttachValue(LValue* value)
  {
    m_value = value;
    m_edit = value;
  }
  void EditLiveValue() { m_edit = m_value; }
  void EditCopy(LValue* copy) { m_edit = copy; }

private:
  // A record on the stack of OnContextChanged: the receivers of the change notice may destroy
  // this handler, and the destructor marks every watch in the chain so that nothing of the
  // handler is touched afterwards.
  struct DestroyWatch {
    bool destroyed { false };
    DestroyWatch* outer { nullptr };
  };

  // Not owned: the concrete handler's embedded value.
  LValue* m_value { nullptr };
  // m_value, or the concrete handler's working copy during a transaction.
  LValue* m_edit { nullptr };
  // The innermost watch of a running OnContextChanged; null when none runs.
  DestroyWatch* m_destroyWatch { nullptr };
};

// The handler's transaction manager, or the global one for null.
LValueTransactionManager* GetTransactionManager(LValueHandler* handler);

// The dummy handler: built in static storage on the first call and never destroyed, never
// registered. It stands in for every reference that has no handler.
LValueHandler* GetDummyValueHandler();
