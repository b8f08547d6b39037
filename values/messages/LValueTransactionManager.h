#pragma once
// LValueTransactionManager: runs the value transactions of the process. The handlers a
// transaction touches change working copies; when the outermost level is left every touched
// handler announces its change, the registry nodes above the changed values hear about it once
// each, and then all working copies are committed together, or, when anything recorded an
// error, all are dropped together.
//
// The lists are distributors at priority 0, so each keeps the order of joining; membership in
// them is also what the handlers and nodes see as their sources. A handler is in at most one of
// the two handler lists, a node in at most one of the two receiver lists.
//
// User-interface thread only; no lock. Re-entrancy on that thread is expected: notice
// receivers change further values during the announcement (nested levels of the same
// transaction), and receivers of the closing messages may start new transactions.

#include <cstdint>

#include "values/messages/LValueContextMsgDistributor.h"
#include "values/messages/LValueNotifyMsgDistributor.h"

class LMsgReceiverInterface;
class LValueMsg;
class LValueTransactionMemberInterface;

enum class LValueTransactionState : int32_t { Idle = 0, Open = 1, Failed = 2 };

class LValueTransactionManager {
public:
  // Growth step of the four lists.
  static constexpr int kListGrowth = 16;

  LValueTransactionManager();
  // Handlers still taking part get VALUE_CONTEXT_DISCARD.
  ~LValueTransactionManager();
  LValueTransactionManager(const LValueTransactionManager&) = delete;
  LValueTransactionManager& operator=(const LValueTransactionManager&) = delete;

  // Enters one level for the handler (or for nobody), opening the transaction with this context
  // when none is open. Refused while the transaction has failed, or when the handler cannot
  // join or make its working copy.
  bool Enter(LValueTransactionMemberInterface* handler, LValueMsg* context);
  // Leaves the level entered with this context. The outermost level announces, merges the
  // errors and then commits or discards; false on an idle manager.
  bool Leave(LValueMsg* context);
  // Adds a registry node to be notified once in the open transaction; false when none is open
  // or the node is already in.
  bool AddDependant(LMsgReceiverInterface* receiver);
  // Discards what takes part and returns to idle.
  void Reset();

  LValueTransactionState GetState() const { return m_state; }
  int32_t GetDepth() const { return m_depth; }
  LValueTransactionMemberInterface* GetFirstHandler() const { return m_firstHandler; }
  LValueMsg* GetContext() const { return m_context; }

private:
  void Announce(LValueMsg* context);
  void MergeError(const LValueMsg* context);
  void Close();

  LValueTransactionState m_state { LValueTransactionState::Idle };
  int32_t m_depth { 0 };
  // The handler whose entry opened the transaction; null when an LValueTransaction opened it.
  LValueTransactionMemberInterface* m_firstHandler { nullptr };
  // The message of the entry that opened the transaction; it holds the transaction's flags and
  // collects its errors. Owned by that entry's caller, alive until the entry leaves.
  LValueMsg* m_context { nullptr };
  LValueContextMsgDistributor m_announcedHandlers;
  LValueNotifyMsgDistributor m_announcedReceivers;
  LValueContextMsgDistributor m_pendingHandlers;
  LValueNotifyMsgDistributor m_pendingReceivers;
};

// The global manager, made at start-up and reset at exit.
LValueTransactionManager* GetValueTransactionManager();
