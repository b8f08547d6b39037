/*
 * Shows a bound value as a button and changes it on a click. OnClicked does not touch the look: it
 * writes through m_ref, and the commit notice comes back through OnValueCommitted to Refresh,
 * which reads the value into m_state and repaints. m_toggle is taken from the window style on
 * subclassing and decides both what a click does and whether the button can stay pressed.
 */
#include "values/controls/LButton.h"

#include "values/controls/BoundControlSupport.h"
#include "values/controls/LDialog.h"
#include "values/controls/LGlobalOverridesForControls.h"
#include "values/values/LValue.h"

bool LButton::Attach(const char* path, LMsgRegistryNode* node)
{
  const bool ok = m_ref.Attach(static_cast<LMsgReceiverInterface*>(this), path, node);
  // Runs after a failed attach too, so the result has to be checked by the caller.
  Refresh();
  return ok;
}

void LButton::Refresh()
{
  LValue* value = bound_control_value(m_ref);
  int32_t v = 0;
  // A value that gives no integer leaves m_state as it was; the enabled state below is still
  // followed.
  if (value->QueryInt(v, VALUE_ATTR_VALUE)) {
    m_state = v != 0;
    if (m_hWnd)
      Invalidate(TRUE);
  }
  if (!m_hWnd)
    return;
  EnableWindow(value->IsEnabled());
  UpdateWindow();
}

void LButton::OnValueCommitted(LValueNotifyMsg&) { Refresh(); }

void LButton::PreSubclassWindow()
{
  // BS_CHECKBOX, BS_AUTOCHECKBOX and BS_AUTO3STATE have bit 1: such a button toggles.
  m_toggle = (GetStyle() & 2) != 0;
  // The style is read before the button becomes owner-drawn, because BS_OWNERDRAW (0xB) has bit 1
  // as well and would make every button look like a toggle.
  bound_control_owner_draw(this, 0xFFF0);
  CButton::PreSubclassWindow();
}

void LButton::OnClicked()
{
  // Writes the opposite of the shown state, not of the number: a value of 5 shows as pressed, the
  // next click writes 0 and the one after it 1.
  if (m_toggle)
    m_ref.SetInt(kBoundClickFlags, m_state ? 0 : 1, VALUE_ATTR_VALUE);
  else
    m_ref.StepToNext(kBoundClickFlags, VALUE_ATTR_VALUE);
}

void LButton::OnSetFocus(CWnd*)
{
  Default();
  if (LDialog* page = bound_control_page(this))
    page->EnsureVisible(bound_control_screen_rect(this));
}

// The middle button clicks as the left one does; a double click is one more press.
void LButton::OnMButtonDown(UINT, CPoint) { SendMessage(WM_LBUTTONDOWN, 0, 0); }
void LButton::OnMButtonUp(UINT, CPoint) { SendMessage(WM_LBUTTONUP, 0, 0); }
void LButton::OnMButtonDblClk(UINT, CPoint) { SendMessage(WM_LBUTTONDOWN, 0, 0); }
void LButton::OnLButtonDblClk(UINT, CPoint) { SendMessage(WM_LBUTTONDOWN, 0, 0); }

// DrawItem paints the whole rectangle, so erasing first would only flicker.
BOOL LButton::OnEraseBkgnd(CDC*) { return TRUE; }

void LButton::DrawItem(LPDRAWITEMSTRUCT item)
{
  CDC* dc = CDC::FromHandle(item->hDC);
  RECT r = item->rcItem;
  const COLORREF text = ControlColor(ControlColorRole::Text), face = ControlColor(ControlColorRole::Face);
  const COLORREF highlight = ControlColor(ControlColorRole::Highlight), shadow = ControlColor(ControlColorRole::Shadow);
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  const bool checkedLook = m_toggle && m_state;
  if (pressed || checkedLook)
    dc->Draw3dRect(&r, shadow, highlight);
  else
    dc->Draw3dRect(&r, highlight, shadow);
  ::InflateRect(&r, -1, -1);
  if (checkedLook) {
    // A dither of face and highlight: the halftone pattern takes the text and background colours.
    const COLORREF oldText = dc->SetTextColor(face);
    const COLORREF oldBack = dc->SetBkColor(highlight);
    dc->FillRect(&r, CDC::GetHalftoneBrush());
    dc->SetTextColor(oldText);
    dc->SetBkColor(oldBack);
  } else {
    dc->FillSolidRect(&r, face);
  }
  // Kept before the shift, so that the focus frame stays put while the caption of a pressed button
  // moves by one pixel.
  const RECT kept = r;
  if (pressed)
    ::OffsetRect(&r, 1, 1);
  const std::string caption = GetWindowText();
  if (!caption.empty()) {
    CFont* oldFont = dc->SelectObject(GetFont());
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc->SetTextColor(text);
    const CSize size = dc->GetTextExtent(caption.c_str(), int(caption.size()));
    // Centred inside the frame: for a button 100 wide r runs from 1 to 99, and a caption of 40
    // starts at (98 - 40) / 2 + 1 = 30.
    const int x = (r.right - r.left - size.cx) / 2 + r.left, y = (r.bottom - r.top - size.cy) / 2 + r.top;
    const UINT flags = DST_TEXT | ((item->itemState & ODS_DISABLED) ? DSS_DISABLED : 0u);
    dc->DrawState(CPoint(x, y), CSize(r.right - r.left, r.bottom - r.top), caption.c_str(), flags, TRUE, int(caption.size()));
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
    dc->SelectObject(oldFont);
  }
  if (item->itemState & ODS_FOCUS) {
    RECT f = kept;
    ::InflateRect(&f, -2, -2);
    dc->DrawFocusRect(&f);
  }
}

BEGIN_MESSAGE_MAP(LButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
ON_WM_SETFOCUS()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
ON_WM_MBUTTONDBLCLK()
ON_WM_LBUTTONDBLCLK()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()
