#pragma once
// LSpinXY: an owner-drawn drag pad for two values (a position or a size). While a button is
// held the cursor is hidden and pinned to the pad's centre; every pixel of movement is 10 whole
// steps, right and up increasing. In mode 1 (linked) a drag over two ints or two doubles keeps
// their ratio: the value of larger magnitude leads with the vertical movement and the other
// follows as leader x ratio. A double click, a right click or Ctrl+D resets both values.
// UI thread only.

#include "platform/ui/framework/CButton.h"
#include "values/messages/LMsgReceiverInterface.h"
#include "values/messages/LValueNotifyMsgDecoder.h"
#include "values/values/LValueHandlerBiRef.h"

class LMsgRegistryNode;

class LSpinXY : public CButton, public LMsgReceiverInterface, public LValueNotifyMsgDecoder {
public:
  // mode: 0 independent axes, 1 linked.
  explicit LSpinXY(int32_t mode = 0);
  ~LSpinXY() override;

  bool Attach(const char* xPath, const char* yPath, LMsgRegistryNode* node);
  void SetMode(int32_t mode);
  bool AttachWithMode(int32_t mode, const char* xPath, const char* yPath, LMsgRegistryNode* node);
  // Only the enabled state (both values enabled).
  void Refresh();
  void ResetToDefault();

  bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
  void OnValueCommitted(LValueNotifyMsg& notice) override;

  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;

  int32_t GetMode() const { return m_mode; }
  bool IsDragging() const { return m_drag; }
  double GetRatio() const { return m_ratio; }
  bool IsLinkedDrag() const { return m_linkedDrag; }
  bool XLeads() const { return m_xLeads; }

  void OnLButtonDown(UINT flags, CPoint point);
  void OnMButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnMButtonDblClk(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMButtonUp(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnCaptureChanged(CWnd* wnd);
  void OnSetFocus(CWnd* oldWnd);
  void OnKillFocus(CWnd* newWnd);
  BOOL OnEraseBkgnd(CDC* dc);

protected:
  DECLARE_MESSAGE_MAP()

private:
  void Press(CPoint point);
  void StartDrag(CPoint point);
  void EndInteraction();
  void SendSteps(int32_t xCount, int32_t yCount, bool fine, bool begin, bool end);
  bool Fine() const;
  POINT Centre() const;

  int32_t m_mode { 0 };
  LValueHandlerBiRef m_x;
  LValueHandlerBiRef m_y;
  bool m_deferredDisable { false };
  bool m_leftHeld { false };
  bool m_middleHeld { false };
  // The four pressed marks are set and cleared together while a press is handled.
  bool m_pressed { false };
  POINT m_lastPress {};
  uint32_t m_lastPressTime { 0 }; // message time in ms; 0 for none
  bool m_drag { false };
  POINT m_lastDrag {};
  bool m_linkedDrag { false };
  bool m_linkedDoubles { false };
  bool m_xLeads { true };
  double m_ratio { 1.0 };
  int32_t m_xAccumulator { 0 }; // 16.16
  int32_t m_yAccumulator { 0 };
};
