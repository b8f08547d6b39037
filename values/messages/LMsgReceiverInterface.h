#pragma once
// LMsgReceiverInterface: the receiving side of a connection. OnConnect and OnDisconnect are
// called by the source, never by the receiver's owner.

class LMsg;
class LMsgSourceInterface;

class LMsgReceiverInterface {
public:
  virtual ~LMsgReceiverInterface() = default;
  // Whether the receiver took the message. Sources ignore the result; combining receivers use
  // it to try their decoders in turn.
  virtual bool Receive(LMsg& message) = 0;
  // Whether the receiver accepts the connection.
  virtual bool OnConnect(LMsgSourceInterface* source)
  {
    (void)source;
    return true;
  }
  virtual void OnDisconnect(LMsgSourceInterface* source) { (void)source; }
};
