#pragma once
// LValueContextMsgDecoder: the receiving side of transaction steps; a base class of the value
// handler. Every On... operation does nothing here.

class LMsg;
class LValueContextMsg;

class LValueContextMsgDecoder {
public:
  virtual ~LValueContextMsgDecoder() = default;
  // False unless the message is exactly an LValueContextMsg; else Dispatch.
  virtual bool Receive(LMsg& message);
  // Kinds 0 to 4 to their On... operation and true; any other kind false.
  virtual bool Dispatch(LValueContextMsg& message);
  virtual void OnContextChanged(LValueContextMsg& message) { (void)message; }
  virtual void OnContextCommit(LValueContextMsg& message) { (void)message; }
  virtual void OnContextDiscard(LValueContextMsg& message) { (void)message; }
  virtual void OnContextDiscarded(LValueContextMsg& message) { (void)message; }
  virtual void OnContextCommitted(LValueContextMsg& message) { (void)message; }
};
