#pragma once
// LMsgRegistryToRef: sends to the node at a path (or to a receiver connected directly). Messages
// it sends carry the reference itself as their source.

#include "values/messages/LMsgRegistryRef.h"
#include "values/messages/LMsgRegistryRefSourceSR.h"

class LMsgRegistryToRef : public LMsgRegistryRef, public LMsgSourceID, public LMsgSenderInterface {
public:
  LMsgRegistryToRef() = default;
  ~LMsgRegistryToRef() override;

  bool Connect() override;
  void Disconnect() override;
  bool ConnectDirect(LMsgReceiverInterface* receiver);
  // To the connected receiver, or nowhere.
  void Deliver(LMsg& message) override;
  void Send(LMsg& message) override;

  LMsgReceiverInterface* GetReceiver() const { return m_source.GetReceiver(); }

private:
  LMsgRegistryRefSourceSR m_source { this };
};
