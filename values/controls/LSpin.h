#pragma once
// LSpin: an owner-drawn up/down arrow pair that steps a bound value. A press on a half sends a
// step of 100 whole steps and, held for half a second, repeats it every 40 ms; a press on the
// two middle rows, or a vertical movement of 7 pixels while a half is held, starts a drag: the
// cursor is hidden and pinned to the centre, and every pixel of movement is 10 whole steps (up
// increases). The middle button or Ctrl makes the steps fine. One gesture is one series of
// messages: begin, updates, end. UI thread only.

#include "platform/ui/framework/CButton.h"
#include "values/messages/LMsgReceiverInterface.h"
#include "values/messages/LValueNotifyMsgDecoder.h"
#include "values/values/LValueHandlerBiRef.h"

class LMsgRegistryNode;

class LSpin : public CButton, public LMsgReceiverInterface, public LValueNotifyMsgDecoder {
public:
  static constexpr UINT_PTR kRepeatTimer = 2;
  static constexpr UINT kRepeatMs = 40;
  static constexpr int kRepeatDelayTicks = 50; // 0.5 s before the first repeat
  static constexpr int kDragThreshold = 7;     // pixels of vertical movement from a half to a drag

  LSpin() = default;
  ~LSpin() override;

  bool Attach(const char* path, LMsgRegistryNode* node);
  // Only the enabled state: the spin shows no value.
  void Refresh();
  void ResetToDefault();

  bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
  void OnValueCommitted(LValueNotifyMsg& notice) override;

  void PreSubclassWindow() override;
  void DrawItem(LPDRAWITEMSTRUCT item) override;

  bool IsRepeating() const { return m_repeat; }
  bool IsDragging() const { return m_drag; }

  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnMButtonDown(UINT flags, CPoint point);
  void OnMButtonDblClk(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMButtonUp(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnTimer(UINT_PTR id);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnCaptureChanged(CWnd* wnd);
  void OnSetFocus(CWnd* oldWnd);
  void OnKillFocus(CWnd* newWnd);
  void OnDestroy();
  BOOL OnEraseBkgnd(CDC* dc);

protected:
  DECLARE_MESSAGE_MAP()

private:
  void Press(CPoint point);
  void StartRepeat(bool send);
  void StopRepeat();
  void StartDrag(CPoint point);
  void EndInteraction();
  void SendStep(int32_t count, bool fine, bool begin, bool end);
  bool Fine() const;
  POINT Centre() const;

  LValueHandlerBiRef m_ref;
  bool m_deferredDisable { false };
  bool m_leftHeld { false };
  bool m_middleHeld { false };
  bool m_upperPressed { false };
  bool m_lowerPressed { false };
  int32_t m_pressY { 0 };
  bool m_repeat { false };
  uint32_t m_repeatStart { 0 }; // ticks
  UINT_PTR m_timerId { 0 };
  bool m_drag { false };
  int32_t m_lastDragY { 0 };
  int32_t m_accumulator { 0 }; // 16.16
};
