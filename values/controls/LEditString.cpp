/*
 * Shows the bound value's text form, selected in full when the window has the focus.
 */
#include "values/controls/LEditString.h"

#include "values/controls/BoundControlSupport.h"
#include "values/values/LValue.h"

void LEditString::Refresh()
{
  UpdateLook();
  XAString<char> text;
  if (bound_control_value(m_ref)->QueryText(text, VALUE_ATTR_VALUE)) {
    if (m_hWnd) {
      m_commitOnUpdate = false;
      SetWindowText(text.CStr());
      if (::GetFocus() == m_hWnd) {
        SendMessage(EM_SETSEL, 0, -1);
        SendMessage(EM_SCROLLCARET);
      }
      m_commitOnUpdate = true;
    }
    // Stored even without a window; a failed query leaves the old text.
    m_savedText = text;
  }
  if (!m_hWnd)
    return;
  UpdateEnabled();
  UpdateWindow();
}
