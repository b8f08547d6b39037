/*
 * Turns value requests into a logged sequence of transaction steps. A modify message enters
 * through Receive and joins a transaction, and its new integer goes into a working copy beside the
 * live value. Context messages then drive that copy: a commit moves it into the live value, a
 * discard drops it, and the steps that announce something send notices. Listeners decode those
 * notices into lines of an event log, so a test that gives both sides one log can compare their
 * relative order.
 */
#pragma once
// A minimal integer value handler and notice listeners for the tests of value messages and
// transactions. The handler keeps to the protocol the value library's handlers follow (a
// working copy per transaction, notices on the context steps, the register-dependants message
// after its change notice); the value library itself sits above this one, so the tests define
// the class here and the messages carry real handler pointers.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "values/messages/LMsgDistributor.h"
#include "values/messages/LMsgReceiverMS.h"
#include "values/messages/LMsgReceiverSS.h"
#include "values/messages/LMsgRegistryNode.h"
#include "values/messages/LRegisterValueDependantsMsgEncoder.h"
#include "values/messages/LValueContextMsg.h"
#include "values/messages/LValueContextMsgDecoder.h"
#include "values/messages/LValueModifyMsg.h"
#include "values/messages/LValueModifyMsgDecoder.h"
#include "values/messages/LValueNotifyMsg.h"
#include "values/messages/LValueNotifyMsgDecoder.h"
#include "values/messages/LValueNotifyMsgEncoder.h"
#include "values/messages/LValueTransactionLock.h"
#include "values/messages/LValueTransactionMemberInterface.h"

using EventLog = std::vector<std::string>;

// m_live is written at construction and in OnContextCommit only, and a filled m_working means that
// an edit is open.
class LValueHandler : public LMsgReceiverMS,
                      public LValueModifyMsgDecoder,
                      public LValueContextMsgDecoder,
                      public LMsgDistributor,
                      public LValueNotifyMsgEncoder,
                      public LRegisterValueDependantsMsgEncoder,
                      public LValueTransactionMemberInterface {
public:
  LValueHandler(EventLog* log, std::string name, int value, int max = 100, LValueTransactionManager* manager = nullptr)
      : m_log(log), m_name(std::move(name)), m_live(value), m_max(max), m_manager(manager)
  {
  }

  // The context decoder gets a message only if the modify decoder returned false for it.
  bool Receive(LMsg& message) override { return LValueModifyMsgDecoder::Receive(message) || LValueContextMsgDecoder::Receive(message); }
  void OnQueryHandler(LValueModifyMsg& message) override { message.m_result = this; }
  bool Dispatch(LValueModifyMsg& message) override
  {
    // Join has to succeed before m_working is dereferenced below, because BeginEdit is the one
    // place that fills it. A refused join still returns true, so the request counts as handled and
    // shows up as "refused" in the log.
    LValueTransactionLock lock(this, &message);
    if (!lock.Join()) {
      Log("refused");
      return true;
    }
    if (message.m_kind == VALUE_MODIFY_SET_INT) {
      // Only the upper bound is checked. With the default maximum of 100, a request for 250 sets
      // the error and leaves the working copy as it was, while -5 is accepted.
      if (message.m_intValue > m_max)
        message.SetErrorText("Value out of range!", 3);
      else
        *m_working = message.m_intValue;
    }
    return true;
  }
  bool Dispatch(LValueContextMsg& message) override { return LValueContextMsgDecoder::Dispatch(message); }
  void OnContextChanged(LValueContextMsg& message) override
  {
    Log("changed");
    contextFlags.push_back(message.m_flags);
    // The notice goes out before the commit step, so a receiver can still see both values, for
    // example Live() 50 and Edit() 60.
    SendChanged(this, message);
    if (message.m_manager)
      SendRegister(message.m_manager);
  }
  void OnContextCommit(LValueContextMsg& message) override
  {
    Log("commit");
    contextFlags.push_back(message.m_flags);
    // Without a working copy the live value stays as it is.
    if (m_working)
      m_live = *m_working;
    m_working.reset();
  }
  void OnContextDiscard(LValueContextMsg& message) override
  {
    Log("discard");
    contextFlags.push_back(message.m_flags);
    // Dropping the copy makes Edit() fall back to m_live; the notice about it is sent separately,
    // in OnContextDiscarded.
    m_working.reset();
  }
  void OnContextDiscarded(LValueContextMsg& message) override
  {
    Log("discarded");
    contextFlags.push_back(message.m_flags);
    SendDiscarded(this, message);
  }
  void OnContextCommitted(LValueContextMsg& message) override
  {
    Log("committed");
    contextFlags.push_back(message.m_flags);
    SendCommitted(this, message);
  }
  void Transmit(LMsg& message) override { Send(message); }

  LMsgReceiverInterface* GetTransactionReceiver() override { return static_cast<LMsgReceiverMS*>(this); }
  bool BeginEdit() override
  {
    // An open copy is kept, so a second request builds on the first. This test comes before
    // failBeginEdit, which therefore refuses only the opening of a new copy.
    if (m_working)
      return true;
    if (failBeginEdit)
      return false;
    m_working = m_live;
    ++workingCopies;
    return true;
  }
  LValueTransactionManager* GetTransactionManager() override { return m_manager; }

  bool Register(const char* path, LMsgRegistryNode* node)
  {
    return node->ConnectSourceAndReceiver(static_cast<LMsgDistributor*>(this), static_cast<LMsgReceiverMS*>(this), path, 0);
  }
  LMsgReceiverInterface* AsReceiver() { return static_cast<LMsgReceiverMS*>(this); }
  LMsgDistributor* AsDistributor() { return static_cast<LMsgDistributor*>(this); }

  int Live() const { return m_live; }
  int Edit() const { return m_working ? *m_working : m_live; }
  bool Editing() const { return m_working.has_value(); }
  const std::string& Name() const { return m_name; }

  // Counts copies actually created, not calls to BeginEdit.
  int workingCopies { 0 };
  bool failBeginEdit { false };
  // Gets one entry from each context step, in the order the steps arrive.
  std::vector<uint32_t> contextFlags;

private:
  void Log(const char* what)
  {
    if (m_log)
      m_log->push_back(m_name + " " + what);
  }

  // May be null, in which case nothing is logged.
  EventLog* m_log;
  std::string m_name;
  int m_live;
  std::optional<int> m_working;
  int m_max;
  LValueTransactionManager* m_manager;
};

// The handler that group notices carry.
inline LValueHandler* TestDummyHandler()
{
  // One shared instance, built on the first call; its name puts the "*" into the listeners' log
  // lines.
  static LValueHandler dummy(nullptr, "*", 0);
  return &dummy;
}

// Listens to notices and logs "<name> <kind> <handler>" (handler "*" for a group notice), with
// the handler's live and edit values for CHANGED notices when asked to.
class NoticeListener : public LMsgReceiverInterface, public LValueNotifyMsgDecoder {
public:
  NoticeListener(EventLog& log, std::string name) : m_log(log), m_name(std::move(name)) {}

  bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
  void OnValueChanged(LValueNotifyMsg& notice) override
  {
    std::string line = m_name + " changed " + NameOf(notice);
    if (showValues && notice.m_handler)
      line += " live=" + std::to_string(notice.m_handler->Live()) + " edit=" + std::to_string(notice.m_handler->Edit());
    m_log.push_back(line);
    flags.push_back(notice.m_flags);
    // Runs after the line and flags are stored, so whatever the callback triggers is logged behind
    // this notice.
    if (onChanged)
      onChanged(notice);
  }
  void OnValueDiscarded(LValueNotifyMsg& notice) override
  {
    m_log.push_back(m_name + " discarded " + NameOf(notice));
    flags.push_back(notice.m_flags);
  }
  void OnValueCommitted(LValueNotifyMsg& notice) override
  {
    m_log.push_back(m_name + " committed " + NameOf(notice));
    flags.push_back(notice.m_flags);
    if (onCommitted)
      onCommitted(notice);
  }

  std::function<void(LValueNotifyMsg&)> onChanged;
  std::function<void(LValueNotifyMsg&)> onCommitted;
  bool showValues { false };
  std::vector<uint32_t> flags;

private:
  static std::string NameOf(const LValueNotifyMsg& notice) { return notice.m_handler ? notice.m_handler->Name() : "(null)"; }

  EventLog& m_log;
  std::string m_name;
};
