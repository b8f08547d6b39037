#pragma once
// LDialog: the page dialog of the control toolkit. A child dialog holding bound controls,
// usually inside the page manager (LDialogManager). A page knows the page it was created in
// and forwards scroll requests and its controls' focus notices to it, lets the user scroll the
// page stack by dragging its empty background with the left or middle button (showing the hand
// cursor), scrolls a control into view when the control gets the focus, and keeps Enter and
// Escape from the dialog keyboard handling so that the focused control receives them.
// UI thread only.

#include "platform/ui/framework/CDialog.h"

class LDialog : public CDialog {
public:
  explicit LDialog(UINT templateId = 0, CWnd* parent = nullptr);
  ~LDialog() override;

  // A control on this page got or lost the focus (isEdit: the control is an LEdit).
  virtual void OnControlFocus(bool isEdit, CWnd* control);
  virtual void OnControlKillFocus(bool isEdit);
  // Scrolls the page stack by dy pixels (positive moves the content up).
  virtual void ScrollBy(int dy);
  virtual void BeginDragScroll();
  virtual void DragScroll();
  // Ends the drag unless a button still holds it.
  virtual void EndDragScroll();
  // Lets go of both buttons and ends the drag.
  virtual void CancelDragScroll();

  // A child of the parent made from the template; the parent becomes the parent page when it is
  // an LDialog.
  BOOL Create(UINT templateId, CWnd* parent = nullptr) override;
  // The same from the empty page template, with the caption as window text.
  BOOL Create(LPCSTR caption, CWnd* parent);

  // Scrolls the outermost page so that the rectangle (screen coordinates) is in view, with a
  // margin of 2 pixels above and below; the top edge wins when it does not fit.
  void EnsureVisible(int left, int top, int right, int bottom);
  void EnsureVisible(const RECT& screen) { EnsureVisible(screen.left, screen.top, screen.right, screen.bottom); }

  // The page this page was created in, or null.
  LDialog* GetParentPage() const { return m_parentPage; }

  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void OnOK() override;

  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  void OnMButtonDown(UINT flags, CPoint point);
  void OnMButtonDblClk(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMButtonUp(UINT flags, CPoint point);
  void OnRButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnCaptureChanged(CWnd* wnd);

protected:
  DECLARE_MESSAGE_MAP()

private:
  void PrepareCreate(CWnd* parent);
  void LeftPress();
  void MiddlePress();

  // Not owned: the page this one was created in.
  LDialog* m_parentPage { nullptr };
  bool m_leftHeld { false };
  bool m_middleHeld { false };
  bool m_dragging { false };
  POINT m_lastCursor {}; // screen
  HCURSOR m_handCursor { nullptr };
  HCURSOR m_previousCursor { nullptr };
};
