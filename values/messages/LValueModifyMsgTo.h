#pragma once
// LValueModifyMsgTo: addresses modify messages to one recipient, built on the stack. With a
// sender the message goes through the sender's Send (stamped with its source); without one it
// goes straight to the receiver's Receive.

#include "values/messages/LValueModifyMsgEncoder.h"
#include "values/messages/LValueMsgToT.h"

class LValueModifyMsgTo : public LValueMsgToT<LValueModifyMsgEncoder> {
public:
  LValueModifyMsgTo(LMsgSenderInterface* sender, LMsgReceiverInterface* receiver) : LValueMsgToT(sender, receiver) {}
};
