/*
 * Shows a bound value as a check box with a caption. A click or Ctrl+D acts on the value through
 * m_ref, and the commit notice leads back to Refresh, which reads the number into m_value and the
 * colour choice into m_look before it repaints. DrawItem also works out m_focusRect, which the
 * focus handlers use to draw and remove the focus frame without a full repaint; m_focusDrawn
 * records whether that frame is on the screen.
 */
#include "values/controls/LCheckbox.h"

#include "platform/ui/core/UiScale.h"
#include "platform/ui/framework/CClientDC.h"
#include "values/controls/BoundControlSupport.h"
#include "values/controls/LDialog.h"
#include "values/controls/LGlobalOverridesForControls.h"
#include "values/values/LValue.h"

namespace {

// In figure pixels (BoundControlSupport.h).
constexpr int kBox = 13;      // the box, frames included
// Two more than the box, which leaves a gap of two figure pixels before the caption's area.
constexpr int kCaption = 15;  // the caption's offset from the item's left edge

} // namespace

bool LCheckbox::Attach(const char* path, LMsgRegistryNode* node)
{
  const bool ok = m_ref.Attach(static_cast<LMsgReceiverInterface*>(this), path, node);
  Refresh();
  return ok;
}

void LCheckbox::UpdateLook()
{
  const bool look = bound_control_plain_look(bound_control_value(m_ref));
  // Repaints only when the colours change, so a call without news costs no drawing.
  if (look == m_look)
    return;
  m_look = look;
  if (m_hWnd)
    InvalidateRect(nullptr, FALSE);
}

void LCheckbox::Refresh()
{
  UpdateLook();
  LValue* value = bound_control_value(m_ref);
  int32_t v = 0;
  if (value->QueryInt(v, VALUE_ATTR_VALUE)) {
    // The number itself is kept, not just a flag, because DrawItem shows 2 differently from other
    // non-zero values. When no integer can be read, the last one stays.
    m_value = v;
    if (m_hWnd)
      InvalidateRect(nullptr, FALSE);
  }
  if (!m_hWnd)
    return;
  EnableWindow(value->IsEnabled());
  // Paints at once instead of waiting for the message queue to run empty.
  UpdateWindow();
}

void LCheckbox::OnValueCommitted(LValueNotifyMsg&) { Refresh(); }

void LCheckbox::ResetToDefault() { m_ref.ResetToDefault(kBoundResetFlags, VALUE_ATTR_VALUE); }

void LCheckbox::PreSubclassWindow()
{
  bound_control_owner_draw(this, 0);
  CButton::PreSubclassWindow();
}

void LCheckbox::OnClicked() { m_ref.StepToNext(kBoundClickFlags, VALUE_ATTR_VALUE); }

void LCheckbox::OnSetFocus(CWnd*)
{
  Default();
  // DrawItem may have drawn the frame already, and drawing it a second time would remove it.
  if (!m_focusDrawn) {
    m_focusDrawn = true;
    CClientDC dc(this);
    dc.DrawFocusRect(&m_focusRect);
  }
  if (LDialog* page = bound_control_page(this)) {
    page->EnsureVisible(bound_control_screen_rect(this));
    page->OnControlFocus(false, this);
  }
}

void LCheckbox::OnKillFocus(CWnd*)
{
  Default();
  if (m_focusDrawn) {
    // DrawFocusRect inverts: drawn again, it is gone.
    m_focusDrawn = false;
    CClientDC dc(this);
    dc.DrawFocusRect(&m_focusRect);
  }
  if (LDialog* page = bound_control_page(this))
    page->OnControlKillFocus(false);
}

void LCheckbox::OnKeyDown(UINT key, UINT, UINT)
{
  // Ctrl+D resets only a value that marks its changes; for others the key goes to the default
  // handling.
  if (key == 'D' && bound_control_ctrl_down() && bound_control_value(m_ref)->MarksChanges()) {
    ResetToDefault();
    return;
  }
  Default();
}

// The middle button clicks as the left one does.
void LCheckbox::OnMButtonDown(UINT, CPoint) { SendMessage(WM_LBUTTONDOWN, 0, 0); }
void LCheckbox::OnMButtonUp(UINT, CPoint) { SendMessage(WM_LBUTTONUP, 0, 0); }
// There is no handler for a left double click here, so the button's built-in handling takes it.
void LCheckbox::OnMButtonDblClk(UINT, CPoint) { SendMessage(WM_LBUTTONDBLCLK, 0, 0); }

void LCheckbox::DrawItem(LPDRAWITEMSTRUCT item)
{
  CDC* dc = CDC::FromHandle(item->hDC);
  RECT r = item->rcItem;
  const COLORREF text = ControlColor(ControlColorRole::Text), face = ControlColor(ControlColorRole::Face);
  const COLORREF highlight = ControlColor(ControlColorRole::Highlight), shadow = ControlColor(ControlColorRole::Shadow);
  const COLORREF light = ControlColor(ControlColorRole::Light), dark = ControlColor(ControlColorRole::DarkShadow);
  const COLORREF valueText = ControlColor(ControlColorRole::ValueText), valueBack = ControlColor(ControlColorRole::ValueBack);
  const COLORREF changedText = ControlColor(ControlColorRole::ChangedText), changedBack = ControlColor(ControlColorRole::ChangedBack);
  const bool enabled = IsWindowEnabled() != FALSE;
  // Any non-zero number ticks the box, and exactly 2 ticks it in the greyed, indeterminate form: 0
  // is empty, 1 and 3 are ticked.
  const bool checked = m_value != 0, indeterminate = m_value == 2;
  const bool pressed = (item->itemState & ODS_SELECTED) != 0, focused = (item->itemState & ODS_FOCUS) != 0;

  const int unit = ui_scale_unit();
  dc->FillSolidRect(&r, face);
  // Centres the box: at unit 1 an item 20 high gives (20 - 13) / 2 = 3, so the box spans 3 to 16.
  const int top = (r.bottom - r.top - kBox * unit) / 2;
  RECT box { r.left, top, r.left + kBox * unit, top + kBox * unit };
  bound_control_frame(dc, box, unit, shadow, highlight);
  bound_control_frame(dc, box, unit, dark, light);
  COLORREF fill;
  // The order of the tests sets the priority: a press hides any other state, and a changed value
  // keeps its own background even when disabled, unless it is indeterminate.
  if (pressed)
    fill = face;
  else if (enabled)
    fill = indeterminate ? highlight : m_look ? valueBack : changedBack;
  else
    fill = (!m_look && !indeterminate) ? changedBack : face;
  dc->FillSolidRect(&box, fill);
  if (checked) {
    const COLORREF tick = (!enabled || indeterminate) ? shadow : m_look ? valueText : changedText;
    const POINT corner { box.left, box.top };
    // Each pass draws the same tick one figure pixel lower. The first goes from (1, 3) down to (3,
    // 5) and up to (8, 0), and three passes make the strokes three pixels thick.
    for (int i = 0; i < 3; ++i) {
      bound_control_line(dc, corner, 1, 3 + i, 3, 5 + i, unit, tick);
      bound_control_line(dc, corner, 3, 5 + i, 8, i, unit, tick);
    }
  }

  r.left += kCaption * unit;
  const std::string caption = GetWindowText();
  CFont* oldFont = dc->SelectObject(GetFont());
  const CSize size = dc->GetTextExtent(caption.c_str(), int(caption.size()));
  const int blank = dc->GetTextExtent(" ", 1).cx;
  const int x = r.left + blank, y = (r.bottom - r.top - size.cy) / 2 + r.top;
  // One pixel of margin around the caption, two at the bottom. Cutting it to the item keeps the
  // frame of a long caption inside the control.
  RECT f { x - 1, y - 1, x + size.cx + 1, y + size.cy + 2 };
  ::IntersectRect(&m_focusRect, &f, &r);
  dc->SetBkColor(face);
  dc->SetBkMode(TRANSPARENT);
  // A highlight copy one pixel down and to the right, with the shadow-coloured text over it, gives
  // disabled text its engraved look.
  if (!enabled) {
    dc->SetTextColor(highlight);
    dc->TextOut(x + 1, y + 1, caption.c_str(), int(caption.size()));
  }
  dc->SetTextColor(enabled ? text : shadow);
  dc->TextOut(x, y, caption.c_str(), int(caption.size()));
  dc->SelectObject(oldFont);
  // The fill at the start wiped out any earlier frame, so it is drawn afresh and the flag set to
  // match the screen.
  if (focused) {
    m_focusDrawn = true;
    dc->DrawFocusRect(&m_focusRect);
  }
}

BEGIN_MESSAGE_MAP(LCheckbox, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
ON_WM_MBUTTONDBLCLK()
END_MESSAGE_MAP()
