/*
 * Sorts a request to a value by its kind. Receive filters by class and takes queries out first;
 * the other kinds go through the virtual Dispatch, so an override of that sees no query that came
 * in through Receive.
 */
#include "values/messages/LValueModifyMsgDecoder.h"

#include <typeinfo>

#include "values/messages/LValueModifyMsg.h"

bool LValueModifyMsgDecoder::Receive(LMsg& message)
{
  // Exact class only: a message derived from the request class is not taken for it.
  if (typeid(message) != typeid(LValueModifyMsg))
    return false;
  auto& request = static_cast<LValueModifyMsg&>(message);
  if (request.m_kind == VALUE_MODIFY_QUERY) {
    OnQueryHandler(request);
    return true;
  }
  return Dispatch(request);
}

// True says that the kind has an operation, not that a value changed, since the operations return
// nothing.
bool LValueModifyMsgDecoder::Dispatch(LValueModifyMsg& message)
{
  switch (message.m_kind) {
  case VALUE_MODIFY_SET_BOOL:
    OnSetBool(message);
    return true;
  case VALUE_MODIFY_SET_INT:
    OnSetInt(message);
    return true;
  case VALUE_MODIFY_SET_DOUBLE:
    OnSetDouble(message);
    return true;
  case VALUE_MODIFY_SET_TEXT:
    OnSetText(message);
    return true;
  case VALUE_MODIFY_SET_POSITION:
    OnSetPosition(message);
    return true;
  case VALUE_MODIFY_STEP:
    OnStep(message);
    return true;
  case VALUE_MODIFY_NEXT:
    OnStepToNext(message);
    return true;
  case VALUE_MODIFY_RESET:
    OnResetToDefault(message);
    return true;
  // Kind 0 has no case above, so a query passed straight to Dispatch ends here too.
  default:
    return false;
  }
}
