#pragma once
// LMsgSourceInterface: a source of messages. Sources and receivers never own each other; a
// connection is a pair of plain pointers that both ends keep consistent through Connect,
// Disconnect, OnConnect and OnDisconnect, so either end may be destroyed at any time.
// Used on one thread only; no lock.

#include <cstdint>

#include "values/messages/LMsg.h"
#include "values/messages/LMsgSenderInterface.h"

class LMsgReceiverInterface;

class LMsgSourceInterface : public LMsgSourceID, public LMsgSenderInterface {
public:
  ~LMsgSourceInterface() override = default;
  virtual bool Connect(LMsgReceiverInterface* receiver, int32_t priority) = 0;
  virtual bool Disconnect(LMsgReceiverInterface* receiver) = 0;

  // Stamps this source into the message for the length of the delivery.
  void Send(LMsg& message) override;
};
