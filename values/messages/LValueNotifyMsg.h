#pragma once
// LValueNotifyMsg: a notice about a value, sent by its handler to everything connected to it
// (the registry node at its path, the references that resolved to it). Group notices go to the
// registry nodes above changed values and carry the dummy handler.

#include <cstdint>

#include "values/messages/LValueMsg.h"

class LValueHandler;

// The working copy changed inside the open transaction (before the commit).
constexpr int32_t VALUE_NOTIFY_CHANGED = 0;
// The transaction failed; the changes were dropped.
constexpr int32_t VALUE_NOTIFY_DISCARDED = 1;
constexpr int32_t VALUE_NOTIFY_COMMITTED = 2;

class LValueNotifyMsg : public LValueMsg {
public:
  // Flags, error position and error are copied from the transaction's context message.
  LValueNotifyMsg(int32_t kind, LValueHandler* handler, const LValueMsg& context) : LValueMsg(context), m_kind(kind), m_handler(handler) {}

  int32_t m_kind { 0 };
  // Not owned; never null in the notices the system sends.
  LValueHandler* m_handler { nullptr };
};
