#pragma once
// CFloatEdit: a numeric edit for ordinary dialogs, not bound to the value framework. It holds a
// floating-point value with a range, a drag step and a number of decimal digits; the value
// follows the typed text (clamped and rounded, the text left as typed), Enter and focus loss
// show it formatted, Esc returns to the value of the last commit point, a vertical mouse drag
// moves it by a step per pixel (the cursor hidden and held at the press point) and the wheel by
// one unit of the last decimal digit per notch, faster when turned fast. The parent hears of it
// through WM_COMMAND notifications with the codes below. UI thread only.

#include "platform/ui/framework/CEdit.h"

constexpr WORD FLOATEDIT_NOTIFY_DRAG_BEGIN = 0x46F;
constexpr WORD FLOATEDIT_NOTIFY_DRAG_END = 0x470;
constexpr WORD FLOATEDIT_NOTIFY_CHANGED = 0x471;

class CFloatEdit : public CEdit {
public:
  CFloatEdit();

  // The text of a value: fixed notation with the edit's decimal digits (0 to 9).
  virtual std::string FormatValue(double value);
  // Reads a number, optionally followed by one word, in the C locale; text that does not start
  // with a number changes nothing. The value is clamped and rounded; text and start value stay.
  virtual void SetFromText(const char* text);

  // The current value is not clamped again.
  void SetRange(double minimum, double maximum, double step, int digits);
  double GetValue() const { return m_value; }
  // Half away from zero.
  int GetValueRounded() const;
  // Clamps, rounds, stores as value and start value and shows it selected; no notification.
  void SetValue(double value);
  // Half away from zero to the edit's digits (none for 0 or fewer).
  double RoundToDigits(double value) const;

  BOOL PreTranslateMessage(MSG* msg) override;

  void OnKillFocus(CWnd* newWnd);
  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnCaptureChanged(CWnd* wnd);
  BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
  void OnUpdate();

protected:
  DECLARE_MESSAGE_MAP()

private:
  double Clamp(double value) const;
  void Notify(WORD code);
  // Sets the window text with the update notification ignored, selects all, scrolls the caret.
  void ShowText(const std::string& text);
  void SelectAllAndScroll();
  bool DragStep();
  void EndDrag();
  void Press();

  int m_digits { 0 };
  double m_minimum { 0.0 };
  double m_maximum { 0.0 };
  double m_value { 0.0 };
  double m_step { 0.0 };
  double m_startValue { 0.0 };
  bool m_textNotifications { true };
  bool m_dragging { false };
  double m_dragValue { 0.0 };
  bool m_armed { false };
  POINT m_press {}; // screen
  bool m_passMouseMoves { false };
  // Milliseconds of the process clock (timeGetTime) at the last wheel message.
  DWORD m_wheelTime { 0 };
  int m_lastWheelDelta { 0 };
};
