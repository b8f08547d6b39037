#pragma once
// LCaptionButton: the header of a page in the page manager. It shows the page's caption with a
// plus (collapsed) or minus (expanded) sign; a click collapses or expands the page, and an
// expanded page is scrolled into view together with its header. UI thread only.

#include "platform/ui/framework/CButton.h"

class LDialogManager;

class LCaptionButton : public CButton {
public:
  LCaptionButton() = default;

  // An owner-drawn button with the caption, a tab stop (and a group start for the first
  // header), the manager's font, an empty rectangle; the manager stays unset on failure.
  BOOL Create(LPCSTR caption, LDialogManager* manager, bool expanded, bool first);
  bool IsExpanded() const { return m_expanded; }
  void SetPageHeight(int height) { m_pageHeight = height; }
  int GetPageHeight() const { return m_pageHeight; }

  void DrawItem(LPDRAWITEMSTRUCT item) override;

  void OnClicked();
  void OnSetFocus(CWnd* oldWnd);
  void OnKillFocus(CWnd* newWnd);
  void OnMButtonDown(UINT flags, CPoint point);
  void OnMButtonUp(UINT flags, CPoint point);
  void OnMButtonDblClk(UINT flags, CPoint point);
  void OnLButtonDblClk(UINT flags, CPoint point);
  BOOL OnEraseBkgnd(CDC* dc);

protected:
  DECLARE_MESSAGE_MAP()

private:
  // Not owned: the manager that made this header.
  LDialogManager* m_manager { nullptr };
  bool m_expanded { true };
  // The page's window height plus 1.
  int m_pageHeight { 0 };
};
