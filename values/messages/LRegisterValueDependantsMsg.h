#pragma once
// LRegisterValueDependantsMsg: sent by a value handler after it announced a change, so that the
// registry node at its path registers its ancestors with the running transaction. Not a value
// message: it carries no flags and no error.

#include "values/messages/LMsg.h"

class LValueTransactionManager;

class LRegisterValueDependantsMsg : public LMsg {
public:
  explicit LRegisterValueDependantsMsg(LValueTransactionManager* manager) : m_manager(manager) {}

  LValueTransactionManager* m_manager { nullptr };
};
