#pragma once
// LValueNotifyMsgDecoder: the receiving side of notices (bound controls, listening dialogs and
// caches). Every On... operation does nothing here.

class LMsg;
class LValueNotifyMsg;

class LValueNotifyMsgDecoder {
public:
  virtual ~LValueNotifyMsgDecoder() = default;
  // False unless the message is exactly an LValueNotifyMsg; else Dispatch.
  virtual bool Receive(LMsg& message);
  // Kinds 0 to 2 to their On... operation and true; any other kind false.
  virtual bool Dispatch(LValueNotifyMsg& notice);
  virtual void OnValueChanged(LValueNotifyMsg& notice) { (void)notice; }
  virtual void OnValueDiscarded(LValueNotifyMsg& notice) { (void)notice; }
  virtual void OnValueCommitted(LValueNotifyMsg& notice) { (void)notice; }
};
