#pragma once
// LEdit: the bound edit control. It shows its value as text, sends every change of the text to
// the value while the user types (a series: begin, updates), commits it on Enter or focus loss
// and then shows the value's own text, restores the last committed text on Esc, steps numeric
// values with Page Up and Page Down, and changes them by a quick vertical mouse drag (more than
// 10 pixels within 0.2 s; then 10 whole steps per pixel with the cursor hidden and pinned).
// A value that differs from its default and marks changes shows in the changed colours.
// LEditString is the concrete class. UI thread only.

#include "platform/gdi/CBrush.h"
#include "platform/ui/framework/CEdit.h"
#include "system/defines/XAString.h"
#include "values/messages/LMsgReceiverInterface.h"
#include "values/messages/LValueNotifyMsgDecoder.h"
#include "values/values/LValueHandlerBiRef.h"

class LMsgRegistryNode;

class LEdit : public CEdit, public LMsgReceiverInterface, public LValueNotifyMsgDecoder {
public:
  static constexpr int kDragDistance = 10; // pixels of vertical movement that start a drag
  static constexpr int kDragTicks = 20;    // within this many ticks (0.2 s)

  LEdit() = default;
  ~LEdit() override;

  // Reads the value and brings the control up to date.
  virtual void Refresh() = 0;

  bool Attach(const char* path, LMsgRegistryNode* node);
  void ResetToDefault();

  bool Receive(LMsg& message) override { return LValueNotifyMsgDecoder::Receive(message); }
  void OnValueCommitted(LValueNotifyMsg& notice) override;

  void PreSubclassWindow() override;

  bool IsSeriesOpen() const { return m_seriesOpen; }
  bool IsDragging() const { return m_drag; }
  bool GetLook() const { return m_look; }
  const XAString<char>& GetSavedText() const { return m_savedText; }

  void OnUpdate();
  void OnSetFocus(CWnd* oldWnd);
  void OnKillFocus(CWnd* newWnd);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  UINT OnGetDlgCode();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnMButtonDown(UINT flags, CPoint point);
  void OnMButtonDblClk(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMButtonUp(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnCaptureChanged(CWnd* wnd);
  HBRUSH CtlColor(CDC* dc, UINT ctlColor);

protected:
  // Sends the window text: final ends the series (and shows the value's text afterwards).
  void CommitText(bool final);
  void SendStep(int32_t count, bool fine, bool begin, bool end, bool fromKeys);
  // The look update of the common frame.
  void UpdateLook();
  // Sets the window text without taking it as typing.
  void SetTextQuietly(const char* text);
  // Enables the window by the value, deferring a disable while a drag runs.
  void UpdateEnabled();

  DECLARE_MESSAGE_MAP()

  LValueHandlerBiRef m_ref;
  bool m_deferredDisable { false };
  bool m_refreshOnNotice { true };
  bool m_commitOnUpdate { true };
  bool m_seriesOpen { false };
  XAString<char> m_savedText;
  bool m_look { true };

private:
  bool Fine() const;
  void PressStart(CPoint point);
  void StartDrag(CPoint point);
  void End();
  void ClearButtonsAndEnd();
  void SelectAllAndScroll();

  int32_t m_accumulator { 0 }; // 16.16
  bool m_leftHeld { false };
  bool m_middleHeld { false };
  POINT m_press {}; // client
  POINT m_sample {};
  uint32_t m_sampleTime { 0 }; // ticks
  bool m_drag { false };
  int32_t m_lastDragY { 0 };
  CBrush m_markedBrush;
  COLORREF m_markedColor { 0 };
};
