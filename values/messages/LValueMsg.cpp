/*
 * Decides which of several reported errors a message keeps, together with its position.
 */
#include "values/messages/LValueMsg.h"

bool LValueMsg::MayReplace(const CError& held, const CError& given)
{
  if (held.IsError())
    return false;
  if (held.IsInfo())
    return given.IsError();
  return given.State() != ErrorState::None;
}

void LValueMsg::SetError(const CError& error, int32_t position)
{
  if (m_handled)
    return;
  if (MayReplace(m_error, error)) {
    m_error.Assign(error);
    m_errorPosition = position;
  }
  // Tested apart from the replacement: a copied message can hold an error without being handled,
  // and a further error still ends its delivery.
  if (error.IsError())
    m_handled = true;
}

void LValueMsg::SetErrorText(const char* text, int32_t position) { SetError(CError::FromText(text, 0), position); }
