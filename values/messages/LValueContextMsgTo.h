#pragma once
// LValueContextMsgTo: addresses transaction steps to one recipient, built on the stack: through the
// sender's Send when one is set, else straight to the receiver's Receive.

#include "values/messages/LValueContextMsgEncoder.h"
#include "values/messages/LValueMsgToT.h"

class LValueContextMsgTo : public LValueMsgToT<LValueContextMsgEncoder> {
public:
  using LValueMsgToT::LValueMsgToT;
};
