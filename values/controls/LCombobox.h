#pragma once
// LCombobox: the bound combo box. Its owner fills the list from a table of strings; every choice
// in the list and every edit of its text is sent to the value at once (one end-phase message),
// a choice the value rejects brings the value's entry back, and cancelling the drop-down list
// shows the value's entry again when the list closes. LComboboxString is the concrete class.
// UI thread only.

#include "platform/gdi/CBrush.h"
#include "platform/ui/framework/CComboBox.h"
#include "values/messages/LMsgReceiverInterface.h"
#include "values/messages/LValueNotifyMsgDecoder.h"
#include "values/values/LValueHandlerBiRef.h"

class LMsgRegistryNode;

class LCombobox : public CComboBox, public LMsgReceiverInterface, public LValueNotifyMsgDecoder {
public:
  LCombobox();
  ~LCombobox() override = default;

  virtual void Refresh() = 0;
  virtual void Commit() = 0;
  virtual void ResetToDefault();

  // Empties the list and adds the strings in order while count is above 0 and the entry is not
  // null (a count of 0x7FFFFFFF reads up to the first null entry); false when an addition fails,
  // keeping what was added. Then shows the value.
  bool SetStrings(const char* const* strings, int count);
  bool Attach(const char* path, LMsgRegistryNode* node);

  bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
  void OnValueCommitted(LValueNotifyMsg& notice) override;

  bool GetLook() const { return m_look; }
  bool IsFromList() const { return m_fromList; }

  void OnSelChange();
  void OnEditChange();
  void OnDropDown();
  void OnSelEndOk();
  void OnSelEndCancel();
  void OnCloseUp();
  void OnSetFocus(CWnd* oldWnd);
  void OnKillFocus(CWnd* newWnd);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  UINT OnGetDlgCode();
  HBRUSH CtlColor(CDC* dc, UINT ctlColor);
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);

protected:
  void UpdateLook();
  // The control colours of a control-colour type; null for types without.
  HBRUSH ControlColors(CDC* dc, UINT ctlColor);

  DECLARE_MESSAGE_MAP()

  LValueHandlerBiRef m_ref;
  bool m_refreshOnNotice { true };
  bool m_closedByCancel { false };
  bool m_look { true };
  bool m_fromList { true };

private:
  COLORREF m_brushColor { 0 };
  CBrush m_brush;
};
