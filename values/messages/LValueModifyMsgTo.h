#pragma once
// LValueModifyMsgTo: addresses modify messages to one recipient, built on the stack. With a
// sender the message goes through the sender's Send (stamped with its source); without one it
// goes straight to the receiver's Receive.

#include "values/messages/LMsgReceiverInterface.h"
#include "values/messages/LMsgSenderInterface.h"
#include "values/messages/LValueModifyMsgEncoder.h"

class LValueModifyMsgTo : public LValueModifyMsgEncoder {
public:
  LValueModifyMsgTo(LMsgSenderInterface* sender, LMsgReceiverInterface* receiver) : m_sender(sender), m_receiver(receiver) {}

  void Transmit(LMsg& message) override
  {
    if (m_sender)
      m_sender->Send(message);
    else if (m_receiver)
      m_receiver->Receive(message);
  }

private:
  // Neither is owned.
  LMsgSenderInterface* m_sender { nullptr };
  LMsgReceiverInterface* m_receiver { nullptr };
};
