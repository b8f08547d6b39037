#pragma once
// LMsgReceiverSS: a receiver with at most one source. Connecting it to a new source first
// leaves the current one.

#include "values/messages/LMsgReceiverInterface.h"

class LMsgReceiverSS : public LMsgReceiverInterface {
public:
  LMsgReceiverSS() = default;
  ~LMsgReceiverSS() override;
  LMsgReceiverSS(const LMsgReceiverSS&) = delete;
  LMsgReceiverSS& operator=(const LMsgReceiverSS&) = delete;

  bool OnConnect(LMsgSourceInterface* source) override;
  void OnDisconnect(LMsgSourceInterface* source) override;

  void DisconnectFromSource();
  LMsgSourceInterface* GetSource() const { return m_source; }

private:
  // Not owned; cleared by OnDisconnect when the source goes.
  LMsgSourceInterface* m_source { nullptr };
};
