#include "values/controls/LComboboxString.h"

#include "values/controls/BoundControlSupport.h"
#include "values/values/LValue.h"

void LComboboxString::Refresh()
{
  UpdateLook();
  XAString<char> text;
  if (bound_control_value(m_ref)->QueryText(text, VALUE_ATTR_VALUE) && m_hWnd) {
    // From entry 0 on: the search starts after the first entry and wraps back to it.
    const int found = FindStringExact(0, text.CStr());
    if (found != CB_ERR) {
      m_fromList = true;
      SetCurSel(found);
    } else {
      m_fromList = false;
      SetCurSel(-1);
      SetWindowText(text.CStr());
    }
  }
  if (!m_hWnd)
    return;
  EnableWindow(bound_control_value(m_ref)->IsEnabled());
  UpdateWindow();
}

void LComboboxString::Commit()
{
  std::string text;
  if (m_fromList) {
    const int selected = GetCurSel();
    if (selected >= 0)
      text = GetLBText(selected);
  } else {
    text = GetWindowText();
  }
  const LValueMsgResult result = m_ref.SetTextSz(kBoundClickFlags, text.c_str(), VALUE_ATTR_VALUE);
  if (result.m_error.IsError())
    Refresh(); // rejected: the value's entry comes back
}
