#pragma once
// LValueContextMsgDistributor: a distributor whose senders reach every connected receiver in
// priority order, stamped with the distributor as source, until one marks the message handled.

#include "values/messages/LMsgDistributor.h"
#include "values/messages/LValueContextMsgEncoder.h"

class LValueContextMsgDistributor : public LMsgDistributor, public LValueContextMsgEncoder {
public:
  void Transmit(LMsg& message) override { Send(message); }
};
