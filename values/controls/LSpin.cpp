/*
 * Turns mouse gestures on a two-part arrow button into step messages for the bound value. Press
 * picks a half, which starts a timed repeat, or the middle rows, which start a drag; a repeat can
 * turn into a drag, but the two never run together. SendStep carries the steps to the value, and
 * EndInteraction is the common end for button release, right click, Esc, lost focus and lost
 * capture. DrawItem paints from the pressed flags that these handlers share.
 */
#include "values/controls/LSpin.h"

#include "platform/ui/core/UiScale.h"
#include "system/modules/SysTime.h"
#include "values/controls/BoundControlSupport.h"
#include "values/controls/LDialog.h"
#include "values/controls/LGlobalOverridesForControls.h"
#include "values/values/LValue.h"

LSpin::~LSpin()
{
  // A drag hides the cursor: it must not stay hidden when the control goes in the middle of one.
  if (m_drag) {
    m_drag = false;
    ::ShowCursor(TRUE);
  }
}

bool LSpin::Attach(const char* path, LMsgRegistryNode* node)
{
  const bool ok = m_ref.Attach(static_cast<LMsgReceiverInterface*>(this), path, node);
  // Runs whether or not the attach succeeded.
  Refresh();
  return ok;
}

void LSpin::Refresh()
{
  if (!m_hWnd)
    return;
  if (bound_control_value(m_ref)->IsEnabled()) {
    m_deferredDisable = false;
    EnableWindow(TRUE);
  } else if (m_repeat || m_drag) {
    // Disabling waits until the gesture is over; EndInteraction applies it, unless the value is
    // enabled again first.
    m_deferredDisable = true;
  } else {
    EnableWindow(FALSE);
  }
}

void LSpin::OnValueCommitted(LValueNotifyMsg&) { Refresh(); }

void LSpin::ResetToDefault() { m_ref.ResetToDefault(kBoundResetFlags, VALUE_ATTR_VALUE); }

void LSpin::PreSubclassWindow()
{
  bound_control_owner_draw(this, 0xFFF0);
  ModifyStyle(WS_TABSTOP, 0); // not in the tab order
  CButton::PreSubclassWindow();
}

bool LSpin::Fine() const { return m_middleHeld || bound_control_ctrl_down(); }

// Half the window's size, so relative to its own corner; callers convert it to screen coordinates
// before moving the cursor.
POINT LSpin::Centre() const
{
  RECT r;
  GetWindowRect(&r);
  return POINT { (r.right - r.left) / 2, (r.bottom - r.top) / 2 };
}

void LSpin::SendStep(int32_t count, bool fine, bool begin, bool end)
{
  const uint32_t flags = kBoundSpinFlags | bound_control_phase(begin, end) | (fine ? VALUE_MSG_FINE_STEP : 0u);
  bound_control_add_steps(m_accumulator, count);
  int32_t auxiliary = 0;
  m_ref.Step(flags, auxiliary, m_accumulator, VALUE_ATTR_VALUE);
}

void LSpin::Press(CPoint point)
{
  SetFocus();
  SetCapture();
  // A second button joins the running gesture instead of starting another: pressing the middle
  // button during a left drag only makes the following steps fine.
  if (m_upperPressed || m_lowerPressed || m_repeat || m_drag)
    return;
  m_pressY = point.y;
  RECT r;
  GetWindowRect(&r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // PtInRect leaves out the bottom edge. With a height of 20 the upper half takes rows 0 to 8 and
  // the lower rows 11 to 19, which leaves rows 9 and 10 for the drag.
  const RECT upper { 0, 0, w, h / 2 - 1 };
  const RECT lower { 0, h / 2 + 1, w, h };
  const RECT whole { 0, 0, w, h };
  if (::PtInRect(&upper, point)) {
    m_upperPressed = true;
    Invalidate(TRUE);
    StartRepeat(true);
  } else if (::PtInRect(&lower, point)) {
    m_lowerPressed = true;
    Invalidate(TRUE);
    StartRepeat(true);
  } else if (::PtInRect(&whole, point)) {
    m_upperPressed = m_lowerPressed = true;
    Invalidate(TRUE);
    StartDrag(point);
  }
}

void LSpin::StartRepeat(bool send)
{
  if (m_repeat || m_drag)
    return;
  m_repeatStart = GetSysTicks();
  m_repeat = true;
  if (m_timerId == 0)
    m_timerId = kRepeatTimer;
  SetTimer(m_timerId, kRepeatMs, nullptr);
  // The first step goes out at once and opens the series; the timer's later steps are plain
  // updates.
  if (send)
    SendStep(m_lowerPressed ? -kBoundClickSteps : m_upperPressed ? kBoundClickSteps : 0, Fine(), true, false);
}

void LSpin::StopRepeat()
{
  KillTimer(m_timerId);
  m_repeat = false;
}

void LSpin::StartDrag(CPoint point)
{
  // ShowCursor counts its calls, so each hide needs exactly one show. This check prevents a second
  // hide, and m_drag tells the end of the gesture and the destructor that one show is due.
  if (m_drag || m_repeat)
    return;
  ::ShowCursor(FALSE);
  m_lastDragY = point.y;
  m_drag = true;
}

// May run with nothing in progress, and then sends no message. Releasing the capture can re-enter
// through OnCaptureChanged while a button is still held, as after Esc, so the repeat and drag
// flags must be cleared before that; the nested call then sends no second end.
void LSpin::EndInteraction()
{
  m_upperPressed = m_lowerPressed = false;
  Invalidate(TRUE);
  if (m_repeat) {
    StopRepeat();
    // No steps, only the end of the series.
    SendStep(0, false, false, true);
  }
  if (m_drag) {
    POINT m = Centre();
    ClientToScreen(&m);
    ::SetCursorPos(m.x, m.y);
    ::ShowCursor(TRUE);
    m_drag = false;
    SendStep(0, false, false, true);
  }
  if (m_deferredDisable) {
    m_deferredDisable = false;
    EnableWindow(FALSE);
  }
  ::ReleaseCapture();
}

void LSpin::OnLButtonDown(UINT, CPoint point)
{
  m_leftHeld = true;
  Press(point);
}

void LSpin::OnLButtonDblClk(UINT, CPoint point)
{
  // The second press of a quick pair arrives as a double click and has to count as a press too, or
  // fast clicking would lose every other step.
  m_leftHeld = true;
  Press(point);
}

void LSpin::OnMButtonDown(UINT, CPoint point)
{
  m_middleHeld = true;
  Press(point);
}

void LSpin::OnMButtonDblClk(UINT, CPoint point)
{
  m_middleHeld = true;
  Press(point);
}

void LSpin::OnLButtonUp(UINT, CPoint)
{
  m_leftHeld = false;
  // With both buttons down, the gesture lasts until the second one is released.
  if (!m_middleHeld)
    EndInteraction();
}

void LSpin::OnMButtonUp(UINT, CPoint)
{
  m_middleHeld = false;
  if (!m_leftHeld)
    EndInteraction();
}

void LSpin::OnRButtonDown(UINT, CPoint) { EndInteraction(); }

void LSpin::OnMouseMove(UINT, CPoint point)
{
  if (m_drag) {
    // Moving the cursor back to the centre raises a mouse move of its own, which this check drops,
    // along with purely horizontal movement.
    if (point.y == m_lastDragY)
      return;
    // Client y grows downwards, so moving up gives a positive count: from row 10 to row 7 is 3
    // pixels, or 30 whole steps.
    SendStep((m_lastDragY - point.y) * kBoundPixelSteps, Fine(), false, false);
    POINT m = Centre();
    m_lastDragY = m.y;
    ClientToScreen(&m);
    ::SetCursorPos(m.x, m.y);
  } else if (m_repeat) {
    const int distance = point.y > m_pressY ? point.y - m_pressY : m_pressY - point.y;
    if (distance >= kDragThreshold) {
      // The steps sent stay; the series goes on as a drag without a new begin.
      m_upperPressed = m_lowerPressed = true;
      Invalidate(TRUE);
      // The repeat must stop first, because StartDrag refuses while one runs. The drag counts from
      // the current row, so the pixels that crossed the threshold add no steps.
      StopRepeat();
      StartDrag(point);
    }
  }
}

void LSpin::OnTimer(UINT_PTR id)
{
  if (id != m_timerId || m_timerId == 0) {
    Default();
    return;
  }
  // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x30 is 64
  // ticks, past the delay of 50. The timer already runs during the delay, but its ticks send
  // nothing.
  if (m_repeat && int32_t(GetSysTicks() - m_repeatStart) > kRepeatDelayTicks)
    SendStep(m_upperPressed ? kBoundClickSteps : m_lowerPressed ? -kBoundClickSteps : 0, Fine(), false, false);
}

void LSpin::OnKeyDown(UINT key, UINT, UINT)
{
  if (key == 'D' && bound_control_ctrl_down() && bound_control_value(m_ref)->MarksChanges()) {
    ResetToDefault();
    return;
  }
  // Esc ends the gesture without taking back the steps sent, and the key still goes on to the
  // default handling.
  if (key == VK_ESCAPE)
    EndInteraction();
  Default();
}

void LSpin::OnCaptureChanged(CWnd* wnd)
{
  // Taking the capture again for a second button names this same window, which must not end the
  // gesture.
  if ((!wnd || wnd->m_hWnd != m_hWnd) && (m_leftHeld || m_middleHeld)) {
    m_leftHeld = m_middleHeld = false;
    EndInteraction();
  }
}

void LSpin::OnSetFocus(CWnd*)
{
  Default();
  if (LDialog* page = bound_control_page(this))
    page->OnControlFocus(false, this);
}

void LSpin::OnKillFocus(CWnd*)
{
  Default();
  if (m_leftHeld || m_middleHeld) {
    // Cleared first, so that releasing the capture inside EndInteraction does not end the gesture
    // a second time.
    m_leftHeld = m_middleHeld = false;
    EndInteraction();
  }
  if (LDialog* page = bound_control_page(this))
    page->OnControlKillFocus(false);
}

void LSpin::OnDestroy()
{
  if (m_timerId)
    KillTimer(m_timerId);
  m_repeat = false;
  Default();
}

// DrawItem fills the whole area itself, so erasing first would only add flicker.
BOOL LSpin::OnEraseBkgnd(CDC*) { return TRUE; }

namespace {

// The figure's centre in a rectangle: the pixel at (cx, cy) of the Parts' drawing, grown about
// its centre with the unit.
POINT FigureOrigin(const RECT& r, int unit)
{
  const int cx = (r.right - r.left - 1) / 2 + r.left, cy = (r.bottom - r.top) / 2 + r.top;
  return POINT { bound_control_figure_centre(cx, unit), bound_control_figure_centre(cy, unit) };
}

// Pixels x0..x1 (inclusive) of row y of the figure.
void Pixels(CDC* dc, POINT origin, int x0, int x1, int y, int unit, COLORREF color)
{
  // The line leaves out its end point, hence the one added to x1.
  bound_control_line(dc, origin, x0, y, x1 + 1, y, unit, color);
}

// The arrow of a half: up or down, in one colour, with the embossed light pixels when disabled.
void Arrow(CDC* dc, const RECT& half, bool up, COLORREF color, bool disabled, COLORREF light, int unit)
{
  const POINT o = FigureOrigin(half, unit);
  if (up) {
    Pixels(dc, o, -2, 2, 1, unit, color);
    Pixels(dc, o, -1, 1, 0, unit, color);
    Pixels(dc, o, 0, 0, -1, unit, color);
    if (disabled)
      Pixels(dc, o, -1, 3, 2, unit, light);
  } else {
    Pixels(dc, o, -2, 2, -1, unit, color);
    Pixels(dc, o, -1, 1, 0, unit, color);
    Pixels(dc, o, 0, 0, 1, unit, color);
    if (disabled) {
      // The light pixels are the arrow moved one right and one down, less those the arrow covers.
      // Its base, -2 to 2 in row -1, moves to -1 to 3 in row 0, where only 2 and 3 stay visible.
      Pixels(dc, o, 2, 3, 0, unit, light);
      Pixels(dc, o, 1, 2, 1, unit, light);
      Pixels(dc, o, 1, 1, 2, unit, light);
    }
  }
}

} // namespace

void LSpin::DrawItem(LPDRAWITEMSTRUCT item)
{
  CDC* dc = CDC::FromHandle(item->hDC);
  const COLORREF text = ControlColor(ControlColorRole::Text), face = ControlColor(ControlColorRole::Face);
  const COLORREF highlight = ControlColor(ControlColorRole::Highlight), shadow = ControlColor(ControlColorRole::Shadow);
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  RECT r;
  GetWindowRect(&r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const RECT whole { 0, 0, w, h };
  // The drawn halves meet at h / 2 without a gap; the rows that start a drag have no mark of their
  // own.
  const RECT upper { 0, 0, w, h / 2 };
  const RECT lower { 0, h / 2, w, h };
  dc->FillSolidRect(&whole, face);
  const COLORREF arrow = disabled ? shadow : text;
  const int unit = ui_scale_unit();
  if (disabled) {
    dc->Draw3dRect(&upper, highlight, shadow);
    dc->Draw3dRect(&lower, highlight, shadow);
    Arrow(dc, upper, true, arrow, true, highlight, unit);
    Arrow(dc, lower, false, arrow, true, highlight, unit);
  } else if (m_upperPressed && m_lowerPressed) {
    dc->Draw3dRect(&whole, shadow, highlight);
    // A double-headed vertical arrow: one polyline, then the bars below and above its heads.
    const POINT o = FigureOrigin(whole, unit);
    const POINT glyph[] = { { 0, -5 }, { 3, -2 }, { 0, -2 }, { 0, 2 }, { 3, 2 }, { 0, 5 }, { -3, 2 }, { 0, 2 }, { 0, -2 }, { -3, -2 },
      { 0, -5 }, { 0, 5 } };
    for (std::size_t i = 1; i < std::size(glyph); ++i)
      bound_control_line(dc, o, glyph[i - 1].x, glyph[i - 1].y, glyph[i].x, glyph[i].y, unit, text);
    // These bars fill the heads: in row -3 the slanted edges lie at -2 and 2, which leaves -1 to 1
    // open. Row -4 needs none, since the shaft covers its only gap.
    Pixels(dc, o, -1, 1, -3, unit, text);
    Pixels(dc, o, -1, 1, 3, unit, text);
  } else {
    if (m_upperPressed)
      dc->Draw3dRect(&upper, shadow, highlight);
    else
      dc->Draw3dRect(&upper, highlight, shadow);
    if (m_lowerPressed)
      dc->Draw3dRect(&lower, shadow, highlight);
    else
      dc->Draw3dRect(&lower, highlight, shadow);
    Arrow(dc, upper, true, arrow, false, highlight, unit);
    Arrow(dc, lower, false, arrow, false, highlight, unit);
  }
}

BEGIN_MESSAGE_MAP(LSpin, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_MBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_TIMER()
ON_WM_KEYDOWN()
ON_WM_CAPTURECHANGED()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_DESTROY()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()
