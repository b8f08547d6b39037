/*
 * Turns mouse movement over one pad into steps of two bound values. A press captures the mouse and
 * starts a drag; a move sends its distance through SendSteps and puts the cursor back at the
 * centre; EndInteraction shows the cursor again and sends the end phase. Button release, a right
 * press, Escape and loss of capture or focus lead to EndInteraction, where m_drag tells whether
 * there is still a drag to close.
 */
#include "values/controls/LSpinXY.h"

#include <cmath>

#include "platform/ui/core/UiScale.h"
#include "values/controls/BoundControlSupport.h"
#include "values/controls/LDialog.h"
#include "values/controls/LGlobalOverridesForControls.h"
#include "values/messages/LValueTransaction.h"
#include "values/values/LValue.h"
#include "values/values/LValueHandler.h"

namespace {

// leader x ratio rounded up from .5 and truncated toward zero, within the int range.
int32_t LinkedInt(double leader, double ratio)
{
  const double v = leader * ratio + 0.5;
  // Converting a double outside the int range is undefined in C++, so the limits come first. The
  // negated test also catches NaN, which returns INT32_MIN.
  if (!(v > -2147483649.0))
    return INT32_MIN;
  if (!(v < 2147483648.0))
    return INT32_MAX;
  return int32_t(v);
}

} // namespace

LSpinXY::LSpinXY(int32_t mode) : m_mode(mode) {}

LSpinXY::~LSpinXY()
{
  // ShowCursor keeps a count, so the hide in StartDrag needs its matching show even when the pad
  // is destroyed in mid-drag.
  if (m_drag) {
    m_drag = false;
    ::ShowCursor(TRUE);
  }
}

bool LSpinXY::Attach(const char* xPath, const char* yPath, LMsgRegistryNode* node)
{
  LMsgReceiverInterface* receiver = this;
  // Two statements rather than one && expression, so that Y is attached even when X fails.
  const bool x = m_x.Attach(receiver, xPath, node);
  const bool y = m_y.Attach(receiver, yPath, node);
  Refresh();
  return x && y;
}

void LSpinXY::SetMode(int32_t mode)
{
  // A drag in progress keeps its behaviour, because StartDrag reads the mode once and stores the
  // outcome in m_linkedDrag.
  m_mode = mode;
  if (m_hWnd)
    Invalidate(FALSE);
}

bool LSpinXY::AttachWithMode(int32_t mode, const char* xPath, const char* yPath, LMsgRegistryNode* node)
{
  SetMode(mode);
  return Attach(xPath, yPath, node);
}

void LSpinXY::Refresh()
{
  if (!m_hWnd)
    return;
  if (bound_control_value(m_x)->IsEnabled() && bound_control_value(m_y)->IsEnabled()) {
    // Values enabled again during a drag cancel the disabling that was waiting for its end.
    m_deferredDisable = false;
    EnableWindow(TRUE);
  } else if (m_drag) {
    // A disabled window gets no mouse input, so the change waits until EndInteraction has closed
    // the drag.
    m_deferredDisable = true;
  } else {
    EnableWindow(FALSE);
  }
}

void LSpinXY::OnValueCommitted(LValueNotifyMsg&) { Refresh(); }

void LSpinXY::ResetToDefault()
{
  // Each reset is a transaction of its own.
  m_x.ResetToDefault(kBoundResetFlags, VALUE_ATTR_VALUE);
  m_y.ResetToDefault(kBoundResetFlags, VALUE_ATTR_VALUE);
}

void LSpinXY::PreSubclassWindow()
{
  bound_control_owner_draw(this, 0xFFF0);
  ModifyStyle(WS_TABSTOP, 0);
  CButton::PreSubclassWindow();
}

// Asked anew on every move, so pressing Ctrl or the middle button changes the step size within a
// running drag.
bool LSpinXY::Fine() const { return m_middleHeld || bound_control_ctrl_down(); }

POINT LSpinXY::Centre() const
{
  // The rectangle is in screen coordinates; only its size is used. A 41 by 41 pad gives (20, 20),
  // which the callers treat as a client position.
  RECT r;
  GetWindowRect(&r);
  return POINT { (r.right - r.left) / 2, (r.bottom - r.top) / 2 };
}

void LSpinXY::SendSteps(int32_t xCount, int32_t yCount, bool fine, bool begin, bool end)
{
  const uint32_t flags = kBoundSpinFlags | bound_control_phase(begin, end) | (fine ? VALUE_MSG_FINE_STEP : 0u);
  bound_control_add_steps(m_xAccumulator, xCount);
  bound_control_add_steps(m_yAccumulator, yCount);
  // One transaction spans both Step calls and closes when the function returns.
  LValueTransaction transaction(kBoundTransactionFlags);
  int32_t auxiliary = 0;
  // Begin and end phases go to both values even with no steps; a plain move leaves out an axis
  // that did not move.
  if (begin || end || xCount != 0)
    m_x.Step(flags, auxiliary, m_xAccumulator, VALUE_ATTR_VALUE);
  auxiliary = 0;
  if (begin || end || yCount != 0)
    m_y.Step(flags, auxiliary, m_yAccumulator, VALUE_ATTR_VALUE);
}

void LSpinXY::Press(CPoint point)
{
  SetFocus();
  SetCapture();
  // A second button pressed during a drag only renews focus and capture; the drag goes on.
  if (m_pressed || m_drag)
    return;
  const uint32_t now = uint32_t(::GetMessageTime());
  // Unsigned subtraction stays right when the message time wraps: from 0xFFFFFFFB to 5 is 10 ms. A
  // match resets the values and starts no drag.
  if (m_leftHeld && m_lastPressTime != 0 && now - m_lastPressTime <= ::GetDoubleClickTime() &&
      std::abs(m_lastPress.x - point.x) <= ::GetSystemMetrics(SM_CXDOUBLECLK) &&
      std::abs(m_lastPress.y - point.y) <= ::GetSystemMetrics(SM_CYDOUBLECLK)) {
    ResetToDefault();
    return;
  }
  m_lastPress = point;
  m_lastPressTime = now;
  m_pressed = true;
  Invalidate(FALSE);
  StartDrag(point);
}

void LSpinXY::StartDrag(CPoint point)
{
  if (m_drag)
    return;
  ::ShowCursor(FALSE);
  // The first move is measured from the press position, later ones from the centre.
  m_lastDrag = point;
  m_drag = true;
  m_linkedDrag = false;
  if (m_mode != 1)
    return;
  const LValue* x = bound_control_value(m_x);
  const LValue* y = bound_control_value(m_y);
  const int32_t type = x->AttributeType(VALUE_ATTR_VALUE);
  // Values of different types, or of a type other than int and double, are dragged as independent
  // axes even in mode 1.
  if (type != y->AttributeType(VALUE_ATTR_VALUE) || (type != VALUE_TYPE_INT && type != VALUE_TYPE_DOUBLE))
    return;
  m_linkedDrag = true;
  m_linkedDoubles = type == VALUE_TYPE_DOUBLE;
  // The value of larger magnitude leads; on a tie X leads.
  const double a = m_linkedDoubles ? x->GetDouble(VALUE_ATTR_VALUE) : double(x->GetInt(VALUE_ATTR_VALUE));
  const double b = m_linkedDoubles ? y->GetDouble(VALUE_ATTR_VALUE) : double(y->GetInt(VALUE_ATTR_VALUE));
  if (std::fabs(b) <= std::fabs(a)) {
    m_xLeads = true;
    // x = 200 and y = 50 give X the lead with ratio 0.25. When both are 0 the ratio is 1, so they
    // move equally.
    m_ratio = a == 0.0 ? 1.0 : b / a;
  } else {
    m_xLeads = false;
    m_ratio = a / b;
  }
}

void LSpinXY::OnMouseMove(UINT, CPoint point)
{
  if (!m_drag)
    return;
  const int32_t xCount = (point.x - m_lastDrag.x) * kBoundPixelSteps;
  // Client y grows downward, hence the reversed difference: from y = 20 to y = 18 is two pixels up
  // and counts as an increase.
  const int32_t yCount = (m_lastDrag.y - point.y) * kBoundPixelSteps;
  if (m_linkedDrag) {
    // Stays open around SendSteps and the follower's update, so the leader's edit copy can still
    // be read below.
    LValueTransaction transaction(kBoundTransactionFlags);
    if (m_xLeads)
      SendSteps(yCount, 0, Fine(), false, false);
    else
      SendSteps(0, yCount, Fine(), false, false);
    // The leader's new value is still the working copy of the open transaction.
    LValueHandlerBiRef& leader = m_xLeads ? m_x : m_y;
    LValueHandlerBiRef& follower = m_xLeads ? m_y : m_x;
    const LValue* edit = leader.GetHandler()->GetEdit();
    const uint32_t flags = kBoundSpinFlags | VALUE_MSG_PHASE_UPDATE;
    // The follower is computed from the leader's whole value, not from the step, so rounding does
    // not add up over moves. A leader of 203 with ratio 0.25 gives 50.75, stored as 51 for ints.
    if (m_linkedDoubles)
      follower.SetDouble(flags, edit->GetDouble(VALUE_ATTR_VALUE) * m_ratio, VALUE_ATTR_VALUE);
    else
      follower.SetInt(flags, LinkedInt(double(edit->GetInt(VALUE_ATTR_VALUE)), m_ratio), VALUE_ATTR_VALUE);
  } else {
    SendSteps(xCount, yCount, Fine(), false, false);
  }
  // Moving the cursor to the centre can itself cause a mouse move; its zero distance stops here
  // instead of moving the cursor again.
  if (xCount == 0 && yCount == 0)
    return;
  POINT m = Centre();
  // Stored before the conversion, since the mouse positions it is compared with are client
  // coordinates.
  m_lastDrag = m;
  ClientToScreen(&m);
  ::SetCursorPos(m.x, m.y);
}

void LSpinXY::EndInteraction()
{
  m_pressed = false;
  Invalidate(FALSE);
  if (m_drag) {
    POINT m = Centre();
    ClientToScreen(&m);
    ::SetCursorPos(m.x, m.y);
    ::ShowCursor(TRUE);
    // Cleared before the end phase, so a Refresh that runs during it disables the window directly
    // instead of deferring.
    m_drag = false;
    SendSteps(0, 0, false, false, true);
  }
  if (m_deferredDisable) {
    m_deferredDisable = false;
    EnableWindow(FALSE);
  }
  ::ReleaseCapture();
}

void LSpinXY::OnLButtonDown(UINT, CPoint point)
{
  m_leftHeld = true;
  Press(point);
}

void LSpinXY::OnMButtonDown(UINT, CPoint point)
{
  m_middleHeld = true;
  Press(point);
}

void LSpinXY::OnLButtonDblClk(UINT, CPoint) { ResetToDefault(); }
void LSpinXY::OnMButtonDblClk(UINT, CPoint) { ResetToDefault(); }

void LSpinXY::OnLButtonUp(UINT, CPoint)
{
  m_leftHeld = false;
  // The drag lasts until both buttons are up.
  if (!m_middleHeld)
    EndInteraction();
}

void LSpinXY::OnMButtonUp(UINT, CPoint)
{
  m_middleHeld = false;
  if (!m_leftHeld)
    EndInteraction();
}

void LSpinXY::OnRButtonDown(UINT, CPoint)
{
  // The drag is closed first, so its end phase precedes the resets.
  EndInteraction();
  ResetToDefault();
}

void LSpinXY::OnKeyDown(UINT key, UINT, UINT)
{
  if (key == 'D' && bound_control_ctrl_down()) {
    // Unless both values mark changes, the key goes on to the default handling.
    if (bound_control_value(m_x)->MarksChanges() && bound_control_value(m_y)->MarksChanges()) {
      ResetToDefault();
      return;
    }
  }
  if (key == VK_ESCAPE)
    EndInteraction();
  Default();
}

void LSpinXY::OnCaptureChanged(CWnd* wnd)
{
  // ReleaseCapture in EndInteraction leads here too. After the last button release both flags are
  // already false and nothing more happens. After Escape with a button held, EndInteraction runs
  // again, but m_drag is false, so the cursor is not shown twice.
  if ((!wnd || wnd->m_hWnd != m_hWnd) && (m_leftHeld || m_middleHeld)) {
    m_leftHeld = m_middleHeld = false;
    EndInteraction();
  }
}

void LSpinXY::OnSetFocus(CWnd*)
{
  Default();
  if (LDialog* page = bound_control_page(this))
    page->OnControlFocus(false, this);
}

void LSpinXY::OnKillFocus(CWnd*)
{
  Default();
  if (m_leftHeld || m_middleHeld) {
    // Cleared first, so the capture change caused by EndInteraction finds no button held.
    m_leftHeld = m_middleHeld = false;
    EndInteraction();
  }
  if (LDialog* page = bound_control_page(this))
    page->OnControlKillFocus(false);
}

// Reports the background as erased; DrawItem covers the whole rectangle itself, which avoids
// flicker.
BOOL LSpinXY::OnEraseBkgnd(CDC*) { return TRUE; }

void LSpinXY::DrawItem(LPDRAWITEMSTRUCT item)
{
  CDC* dc = CDC::FromHandle(item->hDC);
  const COLORREF text = ControlColor(ControlColorRole::Text), face = ControlColor(ControlColorRole::Face);
  const COLORREF highlight = ControlColor(ControlColorRole::Highlight), shadow = ControlColor(ControlColorRole::Shadow);
  const bool disabled = (item->itemState & ODS_DISABLED) != 0;
  RECT r;
  GetWindowRect(&r);
  RECT w { 0, 0, r.right - r.left, r.bottom - r.top };
  // Swapping the two edge colours makes the pad look sunken during a drag.
  if (m_drag)
    dc->Draw3dRect(&w, shadow, highlight);
  else
    dc->Draw3dRect(&w, highlight, shadow);
  ::InflateRect(&w, -1, -1);
  dc->FillSolidRect(&w, face);
  // The figure in pixels about the centre, each a square of the unit; every segment from its
  // first point to its second, the second excluded.
  const int unit = ui_scale_unit();
  const POINT m = Centre();
  const POINT o { bound_control_figure_centre(m.x, unit), bound_control_figure_centre(m.y, unit) };
  COLORREF ink = shadow;
  // Captures ink by reference, so a later change of ink colours the segments that follow.
  auto segment = [&](int x0, int y0, int x1, int y1) { bound_control_line(dc, o, x0, y0, x1, y1, unit, ink); };
  if (disabled) {
    const int p = 1, q = 1;
    segment(p - 2, q - 4, p + 3, q - 4);
    segment(p - 4, q - 2, p - 4, q + 3);
    if (m_mode == 0) {
      segment(p - 3, q, p + 4, q);
      segment(p - 3, q - 3, p, q + 4);
    } else {
      segment(p + 1, q - 1, p + 1, q + 2);
      segment(p - 1, q + 1, p + 2, q + 1);
    }
    segment(p + 6, q, p + 4, q + 3);
    segment(p + 5, q, p + 4, q + 2);
    segment(p + 2, q + 4, p - 1, q + 6);
    segment(p + 1, q + 4, p - 1, q + 5);
  }
  ink = disabled ? shadow : text;
  // Up, left, right and down arrowheads.
  segment(0, -6, 1, -6);
  // With the end excluded, -1 to 2 covers three units; rows of 1, 3 and 5 units form the
  // arrowhead.
  segment(-1, -5, 2, -5);
  segment(-2, -4, 3, -4);
  segment(-6, 0, -6, 1);
  segment(-5, -1, -5, 2);
  segment(-4, -2, -4, 3);
  segment(4, -2, 4, 3);
  segment(5, -1, 5, 2);
  segment(6, 0, 6, 1);
  segment(-2, 4, 3, 4);
  segment(-1, 5, 2, 5);
  segment(0, 6, 1, 6);
  // Mode 0 shows a cross seven units long each way, other modes a solid square of three by three.
  if (m_mode == 0) {
    segment(-3, 0, 4, 0);
    segment(0, -3, 0, 4);
  } else {
    segment(-1, -1, 2, -1);
    segment(-1, 0, 2, 0);
    segment(-1, 1, 2, 1);
  }
}

BEGIN_MESSAGE_MAP(LSpinXY, CButton)
ON_WM_LBUTTONDOWN()
ON_WM_MBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_MBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_CAPTURECHANGED()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()
