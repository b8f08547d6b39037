#pragma once
// LRegisterValueDependantsMsgDecoder: the receiving side of the register-dependants message;
// a base class of the registry node.

class LMsg;
class LRegisterValueDependantsMsg;

class LRegisterValueDependantsMsgDecoder {
public:
  virtual ~LRegisterValueDependantsMsgDecoder() = default;
  // False unless the message is exactly an LRegisterValueDependantsMsg; else
  // OnRegisterValueDependants and true.
  virtual bool Receive(LMsg& message);
  virtual void OnRegisterValueDependants(LRegisterValueDependantsMsg& message) { (void)message; }
};
