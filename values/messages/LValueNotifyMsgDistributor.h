#pragma once
// LValueNotifyMsgDistributor: a distributor whose senders reach every connected receiver in
// priority order, stamped with the distributor as source, until one marks the message handled.

#include "values/messages/LMsgDistributor.h"
#include "values/messages/LValueNotifyMsgEncoder.h"

class LValueNotifyMsgDistributor : public LMsgDistributor, public LValueNotifyMsgEncoder {
public:
  void Transmit(LMsg& message) override { Send(message); }
};
