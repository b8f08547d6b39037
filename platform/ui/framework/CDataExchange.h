#pragma once
// Dialog data exchange: DoDataExchange binds control objects to the dialog's controls and
// moves values between members and controls; a failed exchange is recorded (no exceptions)
// and makes UpdateData return false. UI thread only.

#include <string>

#include "platform/ui/framework/CWnd.h"
#include "platform/ui/core/WinCtrl.h"

class CDataExchange {
public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
  bool m_failed { false };
  int m_failedId { 0 }; // the control whose exchange failed first

  // The window of a control, or null (the exchange then fails).
  HWND PrepareCtrl(int id);
  void Fail(int id)
  {
    if (!m_failed)
      m_failedId = id;
    m_failed = true;
  }
};

// Binds a control object to the dialog's control with the id (once: it stays bound).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
