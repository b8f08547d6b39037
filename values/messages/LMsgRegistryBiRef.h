#pragma once
// LMsgRegistryBiRef: receives from a path as LMsgRegistryFromRef does and sends to it through a
// source of its own. Both directions carry the same identity as source: the LMsgSourceID part
// of the receiving side.

#include "values/messages/LMsgRegistryFromRef.h"
#include "values/messages/LMsgRegistryRefSourceSR.h"

class LMsgRegistryBiRef : public LMsgRegistryFromRef, public LMsgSenderInterface {
public:
  LMsgRegistryBiRef() = default;
  ~LMsgRegistryBiRef() override;

  bool Connect() override;
  void Disconnect() override;
  // The receiving side to the source, then the sending side to the receiver.
  bool ConnectDirect(LMsgSourceInterface* source, LMsgReceiverInterface* receiver, int32_t priority);

  void Deliver(LMsg& message) override;
  void Send(LMsg& message) override;

  LMsgReceiverInterface* GetSendReceiver() const { return m_send.GetReceiver(); }

private:
  LMsgRegistryRefSourceSR m_send { this };
};
