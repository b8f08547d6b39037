/*
 * Turns typing, keys and vertical mouse drags in an edit field into messages to a bound value.
 * Typed text goes out on each update as a series with begin, update and end phases, closed by
 * Enter, Escape or the loss of the focus. A quick vertical move with the left or middle button
 * held starts a drag that sends steps instead of text, hides the cursor and keeps returning it to
 * the press point. The flags m_commitOnUpdate and m_refreshOnNotice keep the control's own changes
 * from echoing back as new input.
 */
#include "values/controls/LEdit.h"

#include "system/modules/SysTime.h"
#include "values/controls/BoundControlSupport.h"
#include "values/controls/LDialog.h"
#include "values/controls/LGlobalOverridesForControls.h"
#include "values/values/LValue.h"

LEdit::~LEdit()
{
  // ShowCursor keeps a count for its calls, so the hide made by StartDrag has to be balanced even
  // when the control goes away during a drag.
  if (m_drag) {
    m_drag = false;
    ::ShowCursor(TRUE);
  }
}

bool LEdit::Attach(const char* path, LMsgRegistryNode* node)
{
  const bool ok = m_ref.Attach(static_cast<LMsgReceiverInterface*>(this), path, node);
  Refresh();
  return ok;
}

void LEdit::ResetToDefault() { m_ref.ResetToDefault(kBoundResetFlags, VALUE_ATTR_VALUE); }

void LEdit::UpdateLook()
{
  const bool look = bound_control_plain_look(bound_control_value(m_ref));
  if (look == m_look)
    return;
  m_look = look;
  if (m_hWnd)
    InvalidateRect(nullptr, FALSE);
}

void LEdit::UpdateEnabled()
{
  if (bound_control_value(m_ref)->IsEnabled()) {
    m_deferredDisable = false;
    EnableWindow(TRUE);
  } else if (m_drag) {
    // Disabling waits for End, so that a running drag can still send its end phase and bring the
    // cursor back.
    m_deferredDisable = true;
  } else {
    EnableWindow(FALSE);
  }
}

void LEdit::OnValueCommitted(LValueNotifyMsg&)
{
  if (m_refreshOnNotice) {
    Refresh();
    return;
  }
  // The control's own message: what the user types stays as typed.
  UpdateLook();
  if (m_hWnd)
    UpdateWindow();
}

void LEdit::PreSubclassWindow()
{
  ModifyStyleEx(0, WS_EX_CLIENTEDGE);
  CEdit::PreSubclassWindow();
}

void LEdit::SetTextQuietly(const char* text)
{
  // Setting the text can raise EN_UPDATE during the call, and OnUpdate would send that text to the
  // value as if it had been typed.
  m_commitOnUpdate = false;
  SetWindowText(text);
  m_commitOnUpdate = true;
}

void LEdit::SelectAllAndScroll()
{
  SendMessage(EM_SETSEL, 0, -1);
  SendMessage(EM_SCROLLCARET);
}

void LEdit::CommitText(bool final)
{
  const std::string text = GetWindowText();
  uint32_t flags = kBoundEditFlags;
  // Typing 1, then 2, then Enter sends "1" with the begin phase, "12" with update and "12" with
  // end. A final commit without an open series sends the end phase alone.
  if (final) {
    m_seriesOpen = false;
    flags |= VALUE_MSG_PHASE_END;
  } else if (!m_seriesOpen) {
    m_seriesOpen = true;
    flags |= VALUE_MSG_PHASE_BEGIN;
  } else {
    flags |= VALUE_MSG_PHASE_UPDATE;
  }
  // The notice for this message must not refresh the field, which would rewrite the text under the
  // user's caret.
  m_refreshOnNotice = false;
  m_ref.SetText(flags, XAString<char>(text.c_str(), int(text.size())), VALUE_ATTR_VALUE);
  m_refreshOnNotice = true;
  if (final) {
    // The value's own text form replaces what was typed (a clamped or rejected entry).
    Refresh();
    // Read back after the refresh, so that a later Escape returns to the text as the value shows
    // it.
    const std::string shown = GetWindowText();
    m_savedText = XAString<char>(shown.c_str(), int(shown.size()));
  }
}

void LEdit::SendStep(int32_t count, bool fine, bool begin, bool end, bool fromKeys)
{
  // Steps mean nothing for a value that is not numeric, so keys and drags send nothing there.
  if (!bound_control_value(m_ref)->IsNumeric(VALUE_ATTR_VALUE))
    return;
  uint32_t flags = fromKeys ? kBoundEditFlags : kBoundSpinFlags;
  flags |= bound_control_phase(begin, end) | (fine ? VALUE_MSG_FINE_STEP : 0u);
  // A count of 0 is allowed: StartDrag and End use it to send just the begin or end phase.
  bound_control_add_steps(m_accumulator, count);
  int32_t auxiliary = 0;
  m_ref.Step(flags, auxiliary, m_accumulator, VALUE_ATTR_VALUE);
}

bool LEdit::Fine() const { return m_middleHeld || bound_control_ctrl_down(); }

void LEdit::OnUpdate()
{
  if (m_commitOnUpdate)
    CommitText(false);
}

void LEdit::OnSetFocus(CWnd*)
{
  Default();
  const std::string text = GetWindowText();
  // This is the text Escape brings back until a final commit replaces it.
  m_savedText = XAString<char>(text.c_str(), int(text.size()));
  if (LDialog* page = bound_control_page(this)) {
    page->EnsureVisible(bound_control_screen_rect(this));
    page->OnControlFocus(true, this);
  }
}

void LEdit::OnKillFocus(CWnd*)
{
  Default();
  // A drag is ended before the text series, so its end phase goes out first.
  if (m_leftHeld || m_middleHeld)
    ClearButtonsAndEnd();
  if (LDialog* page = bound_control_page(this))
    page->OnControlKillFocus(true);
  // Without an open series nothing was typed, and merely passing through the field sends nothing.
  if (m_seriesOpen)
    CommitText(true);
}

void LEdit::OnKeyDown(UINT key, UINT, UINT)
{
  switch (key) {
  case VK_RETURN:
    CommitText(true);
    SelectAllAndScroll();
    return;
  case VK_ESCAPE:
    // During a drag Escape only ends the drag. Otherwise the saved text returns without a message
    // of its own, and an open series is then closed with that text, which undoes the typed values.
    if (m_drag) {
      ClearButtonsAndEnd();
      return;
    }
    SetTextQuietly(m_savedText.CStr());
    if (m_seriesOpen)
      CommitText(true);
    SelectAllAndScroll();
    return;
  case VK_PRIOR:
    // A page key is complete in itself, so it carries the end phase without a begin.
    SendStep(kBoundClickSteps, Fine(), false, true, true);
    return;
  case VK_NEXT:
    SendStep(-kBoundClickSteps, Fine(), false, true, true);
    return;
  default:
    break;
  }
  if (key == 'D' && bound_control_ctrl_down() && bound_control_value(m_ref)->MarksChanges()) {
    ResetToDefault();
    return;
  }
  Default();
}

void LEdit::OnChar(UINT ch, UINT, UINT)
{
  if (ch == '\r' || ch == 0x1B)
    return; // no beep: the key-down handled them
  Default();
}

UINT LEdit::OnGetDlgCode()
{
  const MSG* asked = reinterpret_cast<const MSG*>(GetCurrentMessage()->lParam);
  if (asked && asked->message == WM_KEYDOWN && (asked->wParam == VK_RETURN || asked->wParam == VK_ESCAPE))
    return DLGC_WANTALLKEYS;
  return UINT(Default());
}

void LEdit::PressStart(CPoint point)
{
  SetFocus();
  SetCapture();
  // Pressing the second button during a drag must not move the point the cursor returns to; a
  // middle button only switches to fine steps.
  if (m_drag)
    return;
  // m_press stays fixed as the cursor's return point, while m_sample moves along during slow
  // movement to measure speed.
  m_press = m_sample = point;
  m_sampleTime = GetSysTicks();
}

void LEdit::OnLButtonDown(UINT, CPoint point)
{
  m_leftHeld = true;
  PressStart(point);
  Default();
}

void LEdit::OnLButtonDblClk(UINT, CPoint point)
{
  m_leftHeld = true;
  PressStart(point);
  Default();
}

void LEdit::OnMButtonDown(UINT, CPoint point)
{
  m_middleHeld = true;
  PressStart(point);
  Default();
}

void LEdit::OnMButtonDblClk(UINT, CPoint point)
{
  m_middleHeld = true;
  PressStart(point);
  Default();
}

void LEdit::OnLButtonUp(UINT, CPoint)
{
  m_leftHeld = false;
  // The drag goes on while the other button is still down.
  if (!m_middleHeld)
    End();
  Default();
}

void LEdit::OnMButtonUp(UINT, CPoint)
{
  m_middleHeld = false;
  if (!m_leftHeld)
    End();
  Default();
}

void LEdit::OnRButtonDown(UINT, CPoint) { ClearButtonsAndEnd(); }

void LEdit::OnMouseMove(UINT, CPoint point)
{
  bool taken = false;
  if (!m_drag) {
    if (m_leftHeld || m_middleHeld) {
      // Only vertical travel counts, so selecting text sideways does not start a drag.
      const int dy = point.y > m_sample.y ? point.y - m_sample.y : m_sample.y - point.y;
      if (dy > kDragDistance) {
        StartDrag(point);
        taken = true;
      } else {
        const uint32_t now = GetSysTicks();
        // The unsigned difference read as signed stays right when the tick counter wraps: from
        // 0xFFFFFFF0 to 0x10 it is 32.
        if (int32_t(now - m_sampleTime) > kDragTicks) {
          // Slow movement: a new reference, and the framework selects text.
          m_sample = point;
          m_sampleTime = now;
        }
      }
    }
  } else {
    taken = true;
    // Putting the cursor back causes another move message with y equal to m_press.y; as
    // m_lastDragY is set to the same value, that message sends no step.
    if (point.y != m_lastDragY) {
      // Moving up raises the value: from y 50 to 47 the count is 3 * kBoundPixelSteps. Because the
      // cursor returns each time, the screen edge does not limit the drag.
      SendStep((m_lastDragY - point.y) * kBoundPixelSteps, Fine(), false, false, false);
      m_lastDragY = m_press.y;
      POINT p = m_press;
      ClientToScreen(&p);
      ::SetCursorPos(p.x, p.y);
    }
  }
  if (!taken)
    Default();
}

void LEdit::StartDrag(CPoint point)
{
  if (m_drag)
    return;
  SelectAllAndScroll();
  ::ShowCursor(FALSE);
  // Counting starts at the current point, so the distance that triggered the drag adds no steps.
  m_lastDragY = point.y;
  // Set before the begin message, so that a disable prompted by it is already deferred.
  m_drag = true;
  SendStep(0, false, true, false, false);
}

void LEdit::End()
{
  if (m_drag) {
    POINT p = m_press;
    ClientToScreen(&p);
    ::SetCursorPos(p.x, p.y);
    ::ShowCursor(TRUE);
    m_drag = false;
    SendStep(0, false, false, true, false);
  }
  ::ReleaseCapture();
  // Checked after the end phase has been sent, since the value may have been enabled again by then
  // and the flag cleared.
  if (m_deferredDisable) {
    m_deferredDisable = false;
    EnableWindow(FALSE);
  }
}

void LEdit::ClearButtonsAndEnd()
{
  // Both flags are cleared first: ReleaseCapture in End sends WM_CAPTURECHANGED at once, and its
  // handler would call back here while a button still counted as held.
  m_leftHeld = m_middleHeld = false;
  End();
}

void LEdit::OnCaptureChanged(CWnd* wnd)
{
  if ((!wnd || wnd->m_hWnd != m_hWnd) && (m_leftHeld || m_middleHeld))
    ClearButtonsAndEnd();
  Default();
}

HBRUSH LEdit::CtlColor(CDC* dc, UINT)
{
  if (m_look)
    return nullptr; // the default colours
  const COLORREF back = ControlColor(ControlColorRole::ChangedBack);
  // The brush is rebuilt only when the marked colour changes; it stays a member because the caller
  // paints with it after the return.
  if (!m_markedBrush.m_hObject || back != m_markedColor) {
    m_markedBrush.DeleteObject();
    m_markedBrush.CreateSolidBrush(back);
    m_markedColor = back;
  }
  dc->SetTextColor(ControlColor(ControlColorRole::ChangedText));
  dc->SetBkColor(back);
  return static_cast<HBRUSH>(m_markedBrush.m_hObject);
}

BEGIN_MESSAGE_MAP(LEdit, CEdit)
ON_CONTROL_REFLECT(EN_UPDATE, OnUpdate)
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_WM_CHAR()
ON_WM_GETDLGCODE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_MBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_CAPTURECHANGED()
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()
