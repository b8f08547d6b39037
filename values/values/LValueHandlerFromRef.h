#pragma once
// LValueHandlerFromRef: receives the notices of the value handler at a path and forwards them to
// one receiver (set with Attach or SetReceiver). Once resolved, its receiver part takes the
// handler's distributor as its only source; until then it receives what the node at the path
// distributes.

#include "values/messages/LMsgRegistryFromRef.h"
#include "values/values/LValueHandlerRef.h"

class LValueHandlerFromRef : public LMsgRegistryFromRef, public LValueHandlerRef {
public:
  LValueHandlerFromRef() = default;
  ~LValueHandlerFromRef() override = default;

  // Becomes a receiver of the node at the path, finds the handler there through a temporary
  // LValueHandlerToRef and connects to the handler's distributor instead.
  bool Connect() override;
  void ForgetConnection() override;
};
