#pragma once
// LRegisterValueDependantsMsgEncoder: the sending side of the register-dependants message; a
// base class of the value handler, whose Transmit sends through its own distributor.

class LMsg;
class LValueTransactionManager;

class LRegisterValueDependantsMsgEncoder {
public:
  virtual ~LRegisterValueDependantsMsgEncoder() = default;
  virtual void Transmit(LMsg& message) = 0;

  void SendRegister(LValueTransactionManager* manager);
};
