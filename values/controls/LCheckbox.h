#pragma once
// LCheckbox: an owner-drawn check box bound to an integer value: 0 unchecked, 1 checked,
// 2 indeterminate (any value but 0 draws the tick). A click moves the value to its next value
// (wrapping), Ctrl+D resets it to its default, and a value that differs from its default is
// drawn with the changed colours. It shows what the value's committed notices say; it holds
// no state of its own besides the focus mark. UI thread only.

#include "platform/ui/framework/CButton.h"
#include "values/messages/LMsgReceiverInterface.h"
#include "values/messages/LValueNotifyMsgDecoder.h"
#include "values/values/LValueHandlerBiRef.h"

class LMsgRegistryNode;

class LCheckbox : public CButton, public LMsgReceiverInterface, public LValueNotifyMsgDecoder {
public:
  LCheckbox() = default;

  // Binds to the value handler at the path below the node (null: the registry root) and shows it.
  bool Attach(const char* path, LMsgRegistryNode* node);
  void Refresh();
  void ResetToDefault();

  bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
  void OnValueCommitted(LValueNotifyMsg& notice) override;

  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;

  int GetShownValue() const { return m_value; }
  bool GetLook() const { return m_look; }
  LValueHandlerBiRef& GetRef() { return m_ref; }

  void OnClicked();
  void OnSetFocus(CWnd* oldWnd);
  void OnKillFocus(CWnd* newWnd);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnMButtonDown(UINT flags, CPoint point);
  void OnMButtonUp(UINT flags, CPoint point);
  void OnMButtonDblClk(UINT flags, CPoint point);

protected:
  DECLARE_MESSAGE_MAP()

private:
  void UpdateLook();

  LValueHandlerBiRef m_ref;
  int32_t m_value { 0 };
  bool m_look { true };
  bool m_focusDrawn { false };
  RECT m_focusRect {};
};
