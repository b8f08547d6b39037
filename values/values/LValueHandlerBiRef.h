#pragma once
// LValueHandlerBiRef: both directions to the value handler at a path, as every bound control
// needs: it receives the handler's notices and forwards them to its receiver, and sends modify
// messages to the handler. Both directions carry the reference's receiving identity as source.

#include "values/messages/LMsgRegistryBiRef.h"
#include "values/messages/LValueModifyMsgEncoder.h"
#include "values/values/LValueHandlerRef.h"

class LValueHandlerBiRef : public LMsgRegistryBiRef, public LValueHandlerRef, public LValueModifyMsgEncoder {
public:
  LValueHandlerBiRef() = default;
  ~LValueHandlerBiRef() override = default;

  // Connects both directions to the node at the path, asks which handler answers there and
  // connects both directions to the handler instead.
  bool Connect() override;
  void ForgetConnection() override;
  // Stamps the reference as the message's source and hands the message to the handler,
  // resolving it first; nowhere when there is none.
  void Transmit(LMsg& message) override;
};
