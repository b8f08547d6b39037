#pragma once
// LValueTransaction: groups changes into one value transaction. Code that changes several
// values as a unit keeps one on its stack; the requests it sends meanwhile become nested levels
// of the same transaction, and its end commits them together or discards them together.

#include <cstdint>

#include "values/messages/LValueModifyMsg.h"
#include "values/messages/LValueTransactionLock.h"

class LValueTransaction {
public:
  // Joins the transaction of the given manager (null: the global one) with a message that
  // carries the flags word and collects the errors.
  explicit LValueTransaction(uint32_t flags, LValueTransactionManager* manager = nullptr);
  ~LValueTransaction() { m_lock.Release(); }
  // Leaves the level now (the outermost one commits or discards); the message stays readable.
  void Release() { m_lock.Release(); }
  LValueTransaction(const LValueTransaction&) = delete;
  LValueTransaction& operator=(const LValueTransaction&) = delete;

  // The transaction's error (the first one recorded) and its position, read after the end of a
  // nested level or, for the outermost one, by the code that ends it.
  const LValueModifyMsg& GetMsg() const { return m_msg; }
  bool IsJoined() const { return m_lock.IsJoined(); }

private:
  // Nobody decodes this message: it only carries the flags and collects the errors.
  LValueModifyMsg m_msg;
  // Declared after the message, so it is released before the message goes.
  LValueTransactionLock m_lock;
};
