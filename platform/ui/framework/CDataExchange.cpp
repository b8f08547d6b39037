/*
 * Moves values between dialog controls and variables. Each DDX_ function finds its control through
 * PrepareCtrl; the value functions then read the control when m_bSaveAndValidate is set and fill
 * it otherwise.
 */
#include "platform/ui/framework/CDataExchange.h"

#include <cstdio>
#include <cstdlib>

HWND CDataExchange::PrepareCtrl(int id)
{
  HWND control = m_pDlgWnd ? ::GetDlgItem(m_pDlgWnd->m_hWnd, id) : nullptr;
  if (!control)
    Fail(id);
  return control;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
  // Exchanges run repeatedly, but a window is subclassed only once.
  if (control.m_hWnd)
    return; // bound already
  HWND hwnd = dx->PrepareCtrl(id);
  if (!hwnd || !control.SubclassWindow(hwnd))
    dx->Fail(id);
}

void DDX_Text(CDataExchange* dx, int id, std::string& value)
{
  HWND hwnd = dx->PrepareCtrl(id);
  // Leaves the variable untouched when the control is absent.
  if (!hwnd)
    return;
  if (dx->m_bSaveAndValidate) {
    const int n = ::GetWindowTextLengthA(hwnd);
    std::string s(std::size_t(n) + 1, '\0');
    // Trims to the count actually copied, which drops the terminator.
    s.resize(std::size_t(::GetWindowTextA(hwnd, s.data(), n + 1)));
    value = s;
  } else {
    ::SetWindowTextA(hwnd, value.c_str());
  }
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
  HWND hwnd = dx->PrepareCtrl(id);
  if (!hwnd)
    return;
  if (dx->m_bSaveAndValidate) {
    BOOL ok = FALSE;
    // TRUE accepts a minus sign: "-5" returns 0xFFFFFFFB, which int(v) turns back into -5.
    const UINT v = ::GetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, &ok, TRUE);
    if (!ok) {
      ::MessageBoxA(dx->m_pDlgWnd->m_hWnd, "Please enter an integer.", nullptr, MB_OK | MB_ICONEXCLAMATION);
      // The user sees the message before Fail runs, and value keeps its old contents.
      dx->Fail(id);
      return;
    }
    value = int(v);
  } else {
    ::SetDlgItemInt(dx->m_pDlgWnd->m_hWnd, id, UINT(value), TRUE);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
  HWND hwnd = dx->PrepareCtrl(id);
  if (!hwnd)
    return;
  if (dx->m_bSaveAndValidate)
    value = int(::SendMessageA(hwnd, BM_GETCHECK, 0, 0));
  else
    ::SendMessageA(hwnd, BM_SETCHECK, WPARAM(value), 0);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index)
{
  HWND hwnd = dx->PrepareCtrl(id);
  if (!hwnd)
    return;
  // No selection reads as -1, and writing -1 clears it.
  if (dx->m_bSaveAndValidate)
    index = int(::SendMessageA(hwnd, CB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(hwnd, CB_SETCURSEL, WPARAM(index), 0);
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index)
{
  HWND hwnd = dx->PrepareCtrl(id);
  if (!hwnd)
    return;
  // These messages suit single-selection list boxes.
  if (dx->m_bSaveAndValidate)
    index = int(::SendMessageA(hwnd, LB_GETCURSEL, 0, 0));
  else
    ::SendMessageA(hwnd, LB_SETCURSEL, WPARAM(index), 0);
}
