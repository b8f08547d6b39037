#pragma once
// LValueModifyMsgDecoder: a base class of the receivers of modify messages (values, handlers).
// Every On... operation does nothing here.

class LMsg;
class LValueModifyMsg;

class LValueModifyMsgDecoder {
public:
  virtual ~LValueModifyMsgDecoder() = default;
  // False unless the message is exactly an LValueModifyMsg; a query goes to OnQueryHandler
  // (true), every other kind to Dispatch.
  virtual bool Receive(LMsg& message);
  virtual void OnQueryHandler(LValueModifyMsg& message) { (void)message; }
  // Kinds 1 to 8 to their On... operation and true; any other kind false.
  virtual bool Dispatch(LValueModifyMsg& message);
  virtual void OnSetBool(LValueModifyMsg& message) { (void)message; }
  virtual void OnSetInt(LValueModifyMsg& message) { (void)message; }
  virtual void OnSetDouble(LValueModifyMsg& message) { (void)message; }
  virtual void OnSetText(LValueModifyMsg& message) { (void)message; }
  virtual void OnSetPosition(LValueModifyMsg& message) { (void)message; }
  virtual void OnStep(LValueModifyMsg& message) { (void)message; }
  virtual void OnStepToNext(LValueModifyMsg& message) { (void)message; }
  virtual void OnResetToDefault(LValueModifyMsg& message) { (void)message; }
};
