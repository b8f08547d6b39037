#include "platform/ui/framework/CDialog.h"

#include "platform/ui/framework/CWinApp.h"
#include "platform/ui/core/UiCtl.h"
#include "platform/ui/core/UiCreateHook.h"

namespace {

// Every message of a modal loop goes through the framework's pre-translation: from its window
// up through the parents and owners (the dialog's IsDialogMessage is one of them).
bool PreTranslateInModalLoop(MSG* msg)
{
  if (CWinApp* app = AfxGetApp())
    return app->PreTranslateMessage(msg) != FALSE;
  for (HWND h = msg->hwnd; h; h = ::GetParent(h))
    if (CWnd* wnd = CWnd::FromHandlePermanent(h))
      if (wnd->PreTranslateMessage(msg))
        return true;
  return false;
}

} // namespace

BOOL CDialog::Create(UINT templateId, CWnd* parent)
{
  const UiDialogTemplate* tmpl = ui_find_dialog(templateId);
  if (!tmpl)
    return FALSE;
  m_nIDHelp = templateId;
  return CreateIndirect(tmpl, parent);
}

BOOL CDialog::CreateIndirect(const UiDialogTemplate* tmpl, CWnd* parent)
{
  if (m_hWnd || !tmpl)
    return FALSE;
  if (parent)
    m_pParentWnd = parent;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner && !(tmpl->style & WS_CHILD))
    if (CWnd* main = AfxGetMainWnd())
      owner = main->m_hWnd; // a top-level dialog without a parent belongs to the main window
  // The dialog window is the first window the call makes: this object is bound to it there.
  ui_set_create_hook(&CWnd::AttachOnCreateHook, this);
  HWND hwnd = ::CreateDialogIndirectParamA(nullptr, tmpl, owner, nullptr, 0);
  ui_set_create_hook(nullptr, nullptr);
  if (!hwnd) {
    if (m_hWnd)
      Detach();
    return FALSE;
  }
  return TRUE;
}

INT_PTR CDialog::DoModal()
{
  const UiDialogTemplate* tmpl = m_lpDialogTemplate ? m_lpDialogTemplate : ui_find_dialog(m_nIDHelp);
  if (!tmpl || m_hWnd)
    return -1;
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner)
    if (CWnd* main = AfxGetMainWnd())
      owner = main->m_hWnd;
  const UiModalScope scope = ui_modal_begin(owner);
  m_modal = true;
  INT_PTR result = -1;
  CWnd* savedParent = m_pParentWnd;
  m_pParentWnd = scope.owner ? CWnd::FromHandle(scope.owner) : nullptr;
  HWND dlg = nullptr;
  if (CreateIndirect(tmpl, m_pParentWnd)) {
    dlg = m_hWnd;
    result = ui_run_modal_loop(dlg, scope, &PreTranslateInModalLoop);
  }
  ui_modal_end(scope, dlg);
  m_pParentWnd = savedParent;
  m_modal = false;
  return result;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

BOOL CDialog::OnInitDialog()
{
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK()
{
  if (!UpdateData(TRUE))
    return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  if (dx.m_failed && saveAndValidate) {
    if (HWND bad = ::GetDlgItem(m_hWnd, dx.m_failedId)) {
      ::SetFocus(bad);
      ::SendMessageA(bad, EM_SETSEL, 0, -1);
    }
  }
  return dx.m_failed ? FALSE : TRUE;
}

BOOL CDialog::PreTranslateMessage(MSG* msg)
{
  if (msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
    return FALSE;
  return ::IsDialogMessageA(m_hWnd, msg);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
  if (message == WM_INITDIALOG) {
    // The default procedure's own handling first (it answers TRUE), then the dialog's.
    Default();
    *result = OnInitDialog();
    return TRUE;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, result);
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()
