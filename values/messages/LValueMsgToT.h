#pragma once
// LValueMsgToT<Encoder>: an encoder (LValueModifyMsgEncoder, LValueNotifyMsgEncoder or
// LValueContextMsgEncoder) that addresses its messages to one recipient, built on the stack:
// through the sender's Send when one is set (which stamps the message with its source), else
// straight to the receiver's Receive.

#include "values/messages/LMsgReceiverInterface.h"
#include "values/messages/LMsgSenderInterface.h"

template <typename Encoder>
class LValueMsgToT : public Encoder {
public:
  LValueMsgToT(LMsgSenderInterface* sender, LMsgReceiverInterface* receiver) : m_sender(sender), m_receiver(receiver) {}
  explicit LValueMsgToT(LMsgReceiverInterface* receiver) : m_receiver(receiver) {}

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
