#pragma once
// LMsgRegistryRefSourceSR: the single-receiver source inside a named reference. When it loses
// its receiver (either side disconnected) it tells the reference to forget the connection.

#include "values/messages/LMsgSourceSR.h"

class LMsgRegistryRef;

class LMsgRegistryRefSourceSR : public LMsgSourceSR {
public:
  explicit LMsgRegistryRefSourceSR(LMsgRegistryRef* owner) : m_owner(owner) {}

  bool Disconnect(LMsgReceiverInterface* receiver) override;

private:
  // The reference that embeds this source.
  LMsgRegistryRef* m_owner;
};
