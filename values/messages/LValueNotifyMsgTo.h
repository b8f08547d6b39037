#pragma once
// LValueNotifyMsgTo: addresses notices to one recipient, built on the stack: through the
// sender's Send when one is set, else straight to the receiver's Receive.

#include "values/messages/LValueMsgToT.h"
#include "values/messages/LValueNotifyMsgEncoder.h"

class LValueNotifyMsgTo : public LValueMsgToT<LValueNotifyMsgEncoder> {
public:
  using LValueMsgToT::LValueMsgToT;
};
