/*
 * Draws the header bar of a page and folds the page on a click. The header keeps only the expanded
 * flag and the page height; moving the pages is left to the manager's Relayout, called after each
 * flip. Focus changes are passed on to the manager too. m_manager is null until Create succeeds,
 * and the handlers that need it test for that.
 */
#include "values/controls/LCaptionButton.h"

#include "platform/ui/core/UiScale.h"
#include "values/controls/BoundControlSupport.h"
#include "values/controls/LDialogManager.h"
#include "values/controls/LGlobalOverridesForControls.h"

BOOL LCaptionButton::Create(LPCSTR caption, LDialogManager* manager, bool expanded, bool first)
{
  m_expanded = expanded;
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW | (first ? WS_GROUP : 0u);
  if (!manager || !CButton::Create(caption ? caption : "", style, CRect(0, 0, 0, 0), manager, 0))
    return FALSE;
  // Set only once the button exists, so messages during creation find no manager and reach none.
  m_manager = manager;
  SendMessage(WM_SETFONT, WPARAM(manager->SendMessage(WM_GETFONT)), FALSE);
  return TRUE;
}

void LCaptionButton::OnClicked()
{
  if (!m_manager)
    return;
  m_expanded = !m_expanded;
  m_manager->Relayout();
  RECT r;
  // Measured after Relayout, which may have moved the header. With the header at 100 to 120 and a
  // page height of 63, an expanding click asks for 100 to 183, while a collapsing one asks for the
  // header alone.
  GetWindowRect(&r);
  if (m_expanded)
    r.bottom += m_pageHeight;
  m_manager->EnsureVisible(r);
}

void LCaptionButton::OnSetFocus(CWnd*)
{
  Default();
  if (!m_manager)
    return;
  RECT r;
  GetWindowRect(&r);
  m_manager->EnsureVisible(r);
  m_manager->OnControlFocus(false, this);
}

void LCaptionButton::OnKillFocus(CWnd*)
{
  Default();
  if (m_manager)
    m_manager->OnControlKillFocus(false);
}

// The middle button clicks as the left one does; a double click is one more press.
void LCaptionButton::OnMButtonDown(UINT, CPoint) { SendMessage(WM_LBUTTONDOWN, 0, 0); }
void LCaptionButton::OnMButtonUp(UINT, CPoint) { SendMessage(WM_LBUTTONUP, 0, 0); }
void LCaptionButton::OnMButtonDblClk(UINT, CPoint) { SendMessage(WM_LBUTTONDOWN, 0, 0); }
void LCaptionButton::OnLButtonDblClk(UINT, CPoint) { SendMessage(WM_LBUTTONDOWN, 0, 0); }

// DrawItem fills the whole bar, so erasing would only flicker.
BOOL LCaptionButton::OnEraseBkgnd(CDC*) { return TRUE; }

void LCaptionButton::DrawItem(LPDRAWITEMSTRUCT item)
{
  CDC* dc = CDC::FromHandle(item->hDC);
  const int saved = dc->SaveDC();
  const RECT r = item->rcItem;
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  const COLORREF face = ControlColor(ControlColorRole::HeaderFace);
  const COLORREF text = ControlColor(ControlColorRole::HeaderText);
  COLORREF topLeft = ControlColor(ControlColorRole::HeaderTopLeft);
  COLORREF outline = ControlColor(ControlColorRole::HeaderOutline);
  // Swapped edge colours make the bar look sunken while it is pressed.
  if (pressed)
    std::swap(topLeft, outline);

  CBrush faceBrush;
  faceBrush.CreateSolidBrush(face);
  CPen outlinePen;
  outlinePen.CreatePen(PS_SOLID, 1, outline);
  dc->SelectObject(&faceBrush);
  dc->SelectObject(&outlinePen);
  dc->Rectangle(&r);
  CPen topLeftPen;
  topLeftPen.CreatePen(PS_SOLID, 1, topLeft);
  dc->SelectObject(&topLeftPen);
  // Rectangle has drawn all four sides in the outline colour; this path goes up the left side and
  // along the top to repaint those two.
  dc->MoveTo(r.left, r.bottom - 1);
  dc->LineTo(r.left, r.top);
  dc->LineTo(r.right, r.top);

  // The sign, a figure that grows with the text (BoundControlSupport.h).
  const int unit = ui_scale_unit();
  const int yc = (r.bottom - r.top) / 2 + r.top;
  const POINT sign { r.left + 7 * unit, bound_control_figure_centre(yc, unit) };
  bound_control_line(dc, sign, 0, 0, 7, 0, unit, text);
  // The upright stroke stands at x = 3, the middle of the seven-unit bar, and turns the minus into
  // a plus.
  if (!m_expanded)
    bound_control_line(dc, sign, 3, -3, 3, 4, unit, text);

  dc->SelectObject(GetFont());
  RECT t { r.left + 17 * unit, r.top + 1, r.right - 7, r.bottom - 1 };
  // Copied before the text is inset and shifted, so the focus frame does not move with a press.
  const RECT focus = t;
  const std::string caption = GetWindowText();
  if (!caption.empty()) {
    t.left += 4;
    t.right -= 3;
    if (pressed)
      ::OffsetRect(&t, 1, 1);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(text);
    dc->DrawText(caption.c_str(), int(caption.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  }
  if (item->itemState & ODS_FOCUS) {
    RECT f = focus;
    ::InflateRect(&f, -1, -1);
    dc->DrawFocusRect(&f);
  }
  // Takes the local pens and the brush out of the device context before their destructors run,
  // since a GDI object should not be deleted while selected.
  dc->RestoreDC(saved);
}

BEGIN_MESSAGE_MAP(LCaptionButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
ON_WM_MBUTTONDBLCLK()
ON_WM_LBUTTONDBLCLK()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()
