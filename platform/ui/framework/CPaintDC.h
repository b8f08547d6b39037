#pragma once
// The device context of a window's painting: BeginPaint on construction, EndPaint on destruction.

#include "platform/ui/framework/CWnd.h"

class CPaintDC : public CDC {
public:
  explicit CPaintDC(CWnd* wnd) : m_hwnd(wnd->m_hWnd) { Attach(::BeginPaint(m_hwnd, &m_ps)); }
  ~CPaintDC() override
  {
    ::EndPaint(m_hwnd, &m_ps);
    Detach();
  }
  PAINTSTRUCT m_ps {};

private:
  HWND m_hwnd;
};
