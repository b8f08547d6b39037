#include "values/controls/BoundControlSupport.h"

#include "platform/ui/core/WinCtrl.h"
#include "values/controls/LDialog.h"
#include "values/values/LValue.h"
#include "values/values/LValueHandler.h"
#include "values/values/LValueHandlerRef.h"

LDialog* bound_control_page(const CWnd* control)
{
  if (!control || !control->m_hWnd)
    return nullptr;
  return dynamic_cast<LDialog*>(CWnd::FromHandlePermanent(::GetParent(control->m_hWnd)));
}

RECT bound_control_screen_rect(const CWnd* control)
{
  RECT r {};
  if (control && control->m_hWnd)
    ::GetWindowRect(control->m_hWnd, &r);
  return r;
}

bool bound_control_ctrl_down() { return ::GetKeyState(VK_CONTROL) < 0; }

void bound_control_add_steps(int32_t& accumulator, int32_t wholeSteps)
{
  int64_t sum = int64_t(accumulator) + int64_t(wholeSteps) * 65536;
  if (sum > INT32_MAX)
    sum = INT32_MAX;
  if (sum < INT32_MIN)
    sum = INT32_MIN;
  accumulator = int32_t(sum);
}

bool bound_control_plain_look(const LValue* value) { return !value || !value->MarksChanges() || value->IsDefault(VALUE_ATTR_VALUE); }

LValue* bound_control_value(LValueHandlerRef& ref) { return ref.GetHandler()->GetValue(); }

uint32_t bound_control_phase(bool begin, bool end)
{
  if (begin)
    return VALUE_MSG_PHASE_BEGIN;
  return end ? VALUE_MSG_PHASE_END : VALUE_MSG_PHASE_UPDATE;
}

void bound_control_owner_draw(CWnd* button, DWORD keepMask)
{
  const DWORD style = button->GetStyle();
  const DWORD next = (style & 0xFFFF0000u) | (style & keepMask & 0xFFFFu) | BS_OWNERDRAW;
  ::SetWindowLongPtrA(button->m_hWnd, GWL_STYLE, LONG_PTR(next));
  button->SendMessage(BM_SETSTYLE, WPARAM((style & keepMask & 0xFFFFu) | BS_OWNERDRAW), TRUE);
}
