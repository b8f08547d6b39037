#pragma once
// The client-area device context of a window for the life of the object.

#include "platform/ui/framework/CWnd.h"

class CClientDC : public CDC {
public:
  explicit CClientDC(CWnd* wnd) : m_hwnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hwnd)); }
  ~CClientDC() override { ::ReleaseDC(m_hwnd, Detach()); }

private:
  HWND m_hwnd;
};
