#pragma once
// LValueHandlerToRef: sends modify messages to the value handler at a path. Once resolved, its
// private source is connected straight to the handler and messages bypass the registry node.

#include "values/messages/LMsgRegistryToRef.h"
#include "values/messages/LValueModifyMsgEncoder.h"
#include "values/values/LValueHandlerRef.h"

class LValueHandlerToRef : public LMsgRegistryToRef, public LValueHandlerRef, public LValueModifyMsgEncoder {
public:
  LValueHandlerToRef() = default;
  ~LValueHandlerToRef() override = default;

  // Connects to the node at the path, asks which handler answers there and connects to it
  // directly. Without a handler the reference stays connected to the node, unresolved.
  bool Connect() override;
  // The connection went (the handler was destroyed or a side disconnected): forget the handler.
  void ForgetConnection() override;
  // Stamps the reference as the message's source and hands the message to the handler,
  // resolving it first; nowhere when there is none.
  void Transmit(LMsg& message) override;
};
