#pragma once
// LValueContextMsg: a step of a value transaction, sent by the transaction manager to the value
// handlers that take part in it.

#include <cstdint>

#include "values/messages/LValueMsg.h"

class LValueTransactionManager;

// Once per handler when the outermost level is left, while the transaction is still open; the
// handler announces its change (copy of the context, with the manager).
constexpr int32_t VALUE_CONTEXT_CHANGED = 0;
// The transaction ends without failure: the live value takes the working copy (fresh message).
constexpr int32_t VALUE_CONTEXT_COMMIT = 1;
// The transaction ends failed or is reset: the working copy is dropped (fresh message).
constexpr int32_t VALUE_CONTEXT_DISCARD = 2;
// After DISCARD when the transaction failed (copy of the context).
constexpr int32_t VALUE_CONTEXT_DISCARDED = 3;
// After COMMIT (copy of the context).
constexpr int32_t VALUE_CONTEXT_COMMITTED = 4;

class LValueContextMsg : public LValueMsg {
public:
  // A fresh message: flags 0, no error.
  explicit LValueContextMsg(int32_t kind) : m_kind(kind) {}
  // A message that takes flags, error position and error from the transaction's context.
  LValueContextMsg(int32_t kind, const LValueMsg& context, LValueTransactionManager* manager) : LValueMsg(context), m_kind(kind), m_manager(manager) {}

  int32_t m_kind { 0 };
  // Set in VALUE_CONTEXT_CHANGED only; not owned.
  LValueTransactionManager* m_manager { nullptr };
};
