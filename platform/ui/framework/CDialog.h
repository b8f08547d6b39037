#pragma once
// The framework's dialog: made from a template of the resource table (or one given directly),
// modal (DoModal: the owner is disabled while a message loop runs until EndDialog) or modeless
// (Create). OnInitDialog exchanges data into the controls; OK exchanges it back and ends the
// dialog with IDOK, Cancel ends it with IDCANCEL. Keyboard messages of the dialog's controls
// go through IsDialogMessage (Tab, arrows, Enter, Escape, mnemonics). UI thread only.

#include "platform/ui/framework/CDataExchange.h"
#include "platform/ui/framework/CWnd.h"
#include "platform/ui/core/WinCtrl.h"

class CDialog : public CWnd {
public:
  CDialog() = default;
  explicit CDialog(UINT templateId, CWnd* parent = nullptr) : m_nIDHelp(templateId), m_pParentWnd(parent) {}
  explicit CDialog(const UiDialogTemplate* tmpl, CWnd* parent = nullptr) : m_lpDialogTemplate(tmpl), m_pParentWnd(parent) {}

  UINT m_nIDHelp { 0 }; // the template id
  const UiDialogTemplate* m_lpDialogTemplate { nullptr };
  CWnd* m_pParentWnd { nullptr };

  // Modeless creation from a template id (or the one given at construction); false when the
  // template is missing or a control cannot be made.
  virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
  virtual BOOL CreateIndirect(const UiDialogTemplate* tmpl, CWnd* parent = nullptr);
  virtual INT_PTR DoModal();
  void EndDialog(int result);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange*) {}
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  void NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
  void PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
  void GotoDlgCtrl(CWnd* control) { if (control) ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->m_hWnd), 1); }
  void SetDefID(UINT id) { ::SendMessageA(m_hWnd, DM_SETDEFID, id, 0); }
  DWORD GetDefID() const { return DWORD(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }
  void MapDialogRect(LPRECT rect) const { ::MapDialogRect(m_hWnd, rect); }
  BOOL CheckDlgButton(int id, UINT check) { return ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemTextA(m_hWnd, id, text); }
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
  {
    return ::SendDlgItemMessageA(m_hWnd, id, message, wParam, lParam);
  }

  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
  bool m_modal { false };

  DECLARE_MESSAGE_MAP()
};
