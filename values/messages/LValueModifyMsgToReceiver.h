#pragma once
// LValueModifyMsgToReceiver: addresses modify messages straight to one receiver, without a
// source stamp.

#include "values/messages/LValueModifyMsgTo.h"

class LValueModifyMsgToReceiver : public LValueModifyMsgTo {
public:
  explicit LValueModifyMsgToReceiver(LMsgReceiverInterface* receiver) : LValueModifyMsgTo(nullptr, receiver) {}
};
