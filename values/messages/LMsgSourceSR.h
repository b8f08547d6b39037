#pragma once
// LMsgSourceSR: a source with at most one receiver. Connecting another receiver first
// disconnects the current one.

#include "values/messages/LMsgSourceInterface.h"

class LMsgSourceSR : public LMsgSourceInterface {
public:
  LMsgSourceSR() = default;
  ~LMsgSourceSR() override;
  LMsgSourceSR(const LMsgSourceSR&) = delete;
  LMsgSourceSR& operator=(const LMsgSourceSR&) = delete;

  // The priority is ignored. A receiver that refuses in OnConnect is dropped without
  // OnDisconnect.
  bool Connect(LMsgReceiverInterface* receiver, int32_t priority) override;
  bool Disconnect(LMsgReceiverInterface* receiver) override;
  void Deliver(LMsg& message) override;

  void DisconnectReceiver();
  LMsgReceiverInterface* GetReceiver() const { return m_receiver; }

private:
  // Not owned.
  LMsgReceiverInterface* m_receiver { nullptr };
};
