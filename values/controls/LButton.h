#pragma once
// LButton: an owner-drawn push button bound to a value. Subclassed from a check-box template
// (button type with bit 1 set) it toggles an integer value between 0 and 1 and looks pressed
// while the value is not 0; from a push-button template it advances the value to its next
// value on every click. UI thread only.

#include "platform/ui/framework/CButton.h"
#include "values/messages/LMsgReceiverInterface.h"
#include "values/messages/LValueNotifyMsgDecoder.h"
#include "values/values/LValueHandlerBiRef.h"

class LMsgRegistryNode;

class LButton : public CButton, public LMsgReceiverInterface, public LValueNotifyMsgDecoder {
public:
  LButton() = default;

  bool Attach(const char* path, LMsgRegistryNode* node);
  void Refresh();

  bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
  void OnValueCommitted(LValueNotifyMsg& notice) override;

  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;

  bool IsToggle() const { return m_toggle; }
  bool GetState() const { return m_state; }

  void OnClicked();
  void OnSetFocus(CWnd* oldWnd);
  void OnMButtonDown(UINT flags, CPoint point);
  void OnMButtonUp(UINT flags, CPoint point);
  void OnMButtonDblClk(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  BOOL OnEraseBkgnd(CDC* dc);

protected:
  DECLARE_MESSAGE_MAP()

private:
  LValueHandlerBiRef m_ref;
  bool m_toggle { false };
  bool m_state { false };
};
