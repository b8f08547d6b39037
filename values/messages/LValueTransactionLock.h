#pragma once
// LValueTransactionLock: a scoped record that makes a handler (or nobody) take part in the value
// transaction for the length of one request. Releasing it (also by its end) leaves the level
// it joined; the outermost release commits or discards.

#include "values/messages/LValueTransactionManager.h"

class LValueMsg;
class LValueTransactionMemberInterface;

class LValueTransactionLock {
public:
  // The manager is the handler's, or the global one for no handler.
  LValueTransactionLock(LValueTransactionMemberInterface* handler, LValueMsg* context);
  // With an explicit manager (null: the global one).
  LValueTransactionLock(LValueTransactionMemberInterface* handler, LValueMsg* context, LValueTransactionManager* manager);
  ~LValueTransactionLock() { Release(); }
  LValueTransactionLock(const LValueTransactionLock&) = delete;
  LValueTransactionLock& operator=(const LValueTransactionLock&) = delete;

  // False when already joined or when the manager refuses.
  bool Join();
  void Release();
  bool IsJoined() const { return m_joined; }
  LValueTransactionManager* GetManager() const { return m_manager; }

private:
  // None is owned.
  LValueTransactionMemberInterface* m_handler { nullptr };
  LValueMsg* m_context { nullptr };
  LValueTransactionManager* m_manager { nullptr };
  bool m_joined { false };
};
