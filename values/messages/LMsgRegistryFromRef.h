#pragma once
// LMsgRegistryFromRef: receives what is sent out at a path (or by a source connected directly)
// and forwards it to one receiver. Forwarded messages carry the reference itself as source, so
// a receiver attached to several references tells them apart by the message's source.

#include "values/messages/LMsgReceiverSS.h"
#include "values/messages/LMsgRegistryRef.h"
#include "values/messages/LMsgSourceSR.h"

class LMsgRegistryFromRef : public LMsgRegistryRef, public LMsgReceiverSS, public LMsgSourceID {
public:
  LMsgRegistryFromRef() = default;
  ~LMsgRegistryFromRef() override;

  bool Connect() override;
  void Disconnect() override;
  bool ConnectDirect(LMsgSourceInterface* source, int32_t priority);

  // The receiver that gets the forwarded messages; null detaches it.
  bool SetReceiver(LMsgReceiverInterface* receiver);
  bool Attach(LMsgReceiverInterface* receiver, const char* path, LMsgRegistryNode* node);
  LMsgReceiverInterface* GetReceiver() const { return m_forward.GetReceiver(); }

  bool Receive(LMsg& message) override;
  void OnDisconnect(LMsgSourceInterface* source) override;

  LMsgReceiverInterface* AsReceiver() { return static_cast<LMsgReceiverSS*>(this); }
  LMsgSourceID* AsSourceID() { return static_cast<LMsgSourceID*>(this); }

private:
  LMsgSourceSR m_forward;
};
