#pragma once
// LMsgSenderInterface: the sending side of a source.

class LMsg;

class LMsgSenderInterface {
public:
  virtual ~LMsgSenderInterface() = default;
  // Passes the message to the source's receivers without touching its source field.
  virtual void Deliver(LMsg& message) = 0;
  // Stamps the source into the message, delivers, and restores the previous stamp.
  virtual void Send(LMsg& message) = 0;
};
