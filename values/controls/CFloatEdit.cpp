/*
 * Keeps a number and its displayed text in step. Typed text goes through OnUpdate and SetFromText
 * into m_value alone, while Enter, Esc, focus loss, drag steps and the wheel write the formatted
 * number back through ShowText. m_startValue is what Esc returns to; Enter, focus loss and
 * SetValue move it. A press arms a drag, DragStep begins it once the movement is vertical enough,
 * and EndDrag closes it and shows the cursor again, so each way out of a drag has to pass through
 * EndDrag.
 */
#include "values/controls/CFloatEdit.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "platform/base/TimeFunctions.h"

namespace {

// The C locale for reading numbers, whatever the process's locale says.
locale_t CLocale()
{
  // Created on the first call and kept for the life of the process, so reading a number does not
  // build a locale each time.
  static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return c;
}

double PowerOfTen(int n)
{
  double f = 1.0;
  for (int i = 0; i < n; ++i)
    f *= 10.0;
  return f;
}

} // namespace

CFloatEdit::CFloatEdit() : m_wheelTime(timeGetTime()) {}

void CFloatEdit::SetRange(double minimum, double maximum, double step, int digits)
{
  m_minimum = minimum;
  m_maximum = maximum;
  m_step = step;
  m_digits = digits;
}

int CFloatEdit::GetValueRounded() const
{
  // The half is added away from zero and the cast then truncates: -2.5 becomes -3.0 and gives -3,
  // 2.5 gives 3.
  const double r = m_value < 0 ? m_value - 0.5 : m_value + 0.5;
  // Converting a double outside the int range is undefined, so the test comes before the cast. It
  // is written negated because NaN fails both comparisons; NaN then gives INT32_MAX.
  if (!(r > -2147483649.0 && r < 2147483648.0))
    return r < 0 ? INT32_MIN : INT32_MAX; // beyond the int range (or not a number)
  return int(r);
}

double CFloatEdit::Clamp(double value) const
{
  if (value < m_minimum)
    return m_minimum;
  if (value > m_maximum)
    return m_maximum;
  return value;
}

double CFloatEdit::RoundToDigits(double value) const
{
  // With 2 digits, 1.236 becomes 124.1, is cut to 124 and gives 1.24.
  const double f = m_digits <= 0 ? 1.0 : PowerOfTen(m_digits);
  // Truncated in double: a product beyond the int range is as valid as any other.
  return value >= 0 ? std::trunc(value * f + 0.5) / f : std::trunc(value * f - 0.5) / f;
}

std::string CFloatEdit::FormatValue(double value)
{
  const int digits = m_digits < 0 ? 0 : m_digits > 9 ? 9 : m_digits;
  // Large enough for any double: at most 309 digits before the point, a sign, the point, 9
  // decimals and the terminator.
  char text[400];
  std::snprintf(text, sizeof(text), "%.*f", digits, value);
  return text;
}

void CFloatEdit::SetFromText(const char* text)
{
  if (!text)
    return;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v')
    ++p;
  char* end = nullptr;
  const double v = strtod_l(p, &end, CLocale());
  // Nothing converted, or no finite number ("inf", "nan", 1e999): the value stays.
  if (end == p || !std::isfinite(v))
    return;
  m_value = RoundToDigits(Clamp(v));
}

void CFloatEdit::SelectAllAndScroll()
{
  SendMessage(EM_SETSEL, 0, -1);
  SendMessage(EM_SCROLLCARET);
}

void CFloatEdit::ShowText(const std::string& text)
{
  // Setting the text can raise EN_UPDATE. With the flag down OnUpdate ignores it, so the formatted
  // text is not parsed back into m_value.
  m_textNotifications = false;
  SetWindowText(text.c_str());
  SelectAllAndScroll();
  m_textNotifications = true;
}

void CFloatEdit::SetValue(double value)
{
  value = RoundToDigits(Clamp(value));
  m_value = m_startValue = value;
  ShowText(FormatValue(value));
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
}

void CFloatEdit::Notify(WORD code)
{
  HWND parent = ::GetParent(m_hWnd);
  if (parent)
    ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID()), code), reinterpret_cast<LPARAM>(m_hWnd));
}

BOOL CFloatEdit::PreTranslateMessage(MSG* msg)
{
  if (msg->message == WM_KEYDOWN && msg->hwnd == m_hWnd) {
    if (msg->wParam == VK_RETURN) {
      // Text and selection are noted before ShowText changes them. With 2 digits, Enter on a typed
      // "1.5" shows "1.50" and is consumed; a second Enter finds nothing to change and goes on to
      // the dialog. The parent is notified both times.
      const std::string before = GetWindowText();
      const DWORD selection = GetSel();
      m_startValue = m_value;
      ShowText(FormatValue(m_value));
      Notify(FLOATEDIT_NOTIFY_CHANGED);
      // Already formatted: the key goes on, so that the dialog's default button reacts.
      return GetWindowText() != before || GetSel() != selection;
    }
    if (msg->wParam == VK_ESCAPE) {
      // During a drag Esc only ends the drag: the value reached so far stays, and the dialog does
      // not see the key.
      if (m_dragging) {
        EndDrag();
        return TRUE;
      }
      const std::string before = GetWindowText();
      const DWORD selection = GetSel();
      const bool changed = m_value != m_startValue;
      m_value = m_startValue;
      ShowText(FormatValue(m_startValue));
      if (changed || GetWindowText() != before || GetSel() != selection) {
        Notify(FLOATEDIT_NOTIFY_CHANGED);
        return TRUE;
      }
      return FALSE; // nothing to undo: the dialog's cancel reacts
    }
  }
  return CEdit::PreTranslateMessage(msg);
}

void CFloatEdit::OnUpdate()
{
  if (m_textNotifications)
    SetFromText(GetWindowText().c_str());
}

void CFloatEdit::OnKillFocus(CWnd*)
{
  Default();
  EndDrag();
  // Compared before m_startValue is overwritten. A finished drag is not reported a second time
  // here, because SetValue moved both values together at each step.
  const bool changed = m_value != m_startValue;
  m_startValue = m_value;
  ShowText(FormatValue(m_value));
  if (changed)
    Notify(FLOATEDIT_NOTIFY_CHANGED);
}

void CFloatEdit::Press()
{
  POINT p;
  // A second press while armed keeps the first press point, from which DragStep measures.
  if (!m_armed && !m_dragging && ::GetCursorPos(&p)) {
    m_press = p;
    m_armed = true;
  }
  m_passMouseMoves = true;
  Default();
}

void CFloatEdit::OnLButtonDown(UINT, CPoint) { Press(); }

void CFloatEdit::OnLButtonDblClk(UINT, CPoint) { Press(); }

void CFloatEdit::OnMouseMove(UINT, CPoint)
{
  // Once a drag has taken a move, the flag stays down until the next press, so the edit does not
  // go back to selecting text.
  if (DragStep())
    m_passMouseMoves = false;
  if (m_passMouseMoves)
    Default();
}

bool CFloatEdit::DragStep()
{
  if (!m_armed)
    return false;
  int dx = 0, dy = 0;
  POINT p;
  if (::GetCursorPos(&p)) {
    dx = m_press.x - p.x;
    dy = m_press.y - p.y;
  }
  // Measured from the press point: 8 down and 4 across gives 8 - 2 = 6 and starts a drag, 8 and 8
  // gives 4 and does not.
  if (!m_dragging && std::abs(dy) - std::abs(dx) / 2 <= 5)
    return false; // mostly horizontal, or too short: the framework selects text
  // Putting the cursor back makes each move a distance from the same point, so the screen's edge
  // does not limit the drag. The move this causes arrives with dy 0 and is ignored below.
  if (::GetCursorPos(&p) && (p.x != m_press.x || p.y != m_press.y))
    ::SetCursorPos(m_press.x, m_press.y);
  int increment;
  if (!m_dragging) {
    ::ShowCursor(FALSE);
    m_dragging = true;
    Notify(FLOATEDIT_NOTIFY_DRAG_BEGIN);
    // Read after the notification, so a value the parent sets while handling it becomes the drag's
    // starting point.
    m_dragValue = m_value;
    SelectAllAndScroll();
    // The first step counts as one, whatever distance was needed to start, so the value does not
    // jump. Upward movement is positive.
    increment = dy > 0 ? 1 : -1;
  } else {
    if (dy == 0)
      return true;
    increment = dy;
  }
  // The drag keeps its own unrounded sum, since SetValue rounds m_value. With a step of 0.004 and
  // 2 digits, two single steps from 0 show 0.00 and then 0.01; adding to the rounded value would
  // stay at 0.
  m_dragValue = Clamp(m_dragValue + increment * m_step);
  if (m_value != m_dragValue) {
    SetValue(m_dragValue);
    SelectAllAndScroll();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  }
  return true;
}

void CFloatEdit::EndDrag()
{
  if (m_dragging) {
    // Cleared before the notifications, so that a nested call, such as from a capture change in
    // the parent's handler, does not notify again or unbalance the ShowCursor count.
    m_dragging = false;
    Notify(FLOATEDIT_NOTIFY_CHANGED);
    Notify(FLOATEDIT_NOTIFY_DRAG_END);
    ::ShowCursor(TRUE);
  }
  m_armed = false;
}

void CFloatEdit::OnLButtonUp(UINT, CPoint)
{
  EndDrag();
  Default();
}

void CFloatEdit::OnRButtonDown(UINT, CPoint)
{
  if (m_dragging) {
    EndDrag();
    return; // the press only ended the drag
  }
  Default();
}

void CFloatEdit::OnCaptureChanged(CWnd* wnd)
{
  if (!wnd || wnd->m_hWnd != m_hWnd)
    EndDrag();
  Default();
}

BOOL CFloatEdit::OnMouseWheel(UINT, short delta, CPoint)
{
  std::int16_t d = delta;
  if (d == 0)
    return TRUE;
  // A notch is a delta of 120. With 2 digits f is 12000 and a notch moves the value by 0.01; with
  // -1 digits f is 12 and a notch moves it by 10.
  const double f = (m_digits >= 0 ? PowerOfTen(m_digits) : 1.0 / PowerOfTen(-m_digits)) * 120.0;
  if (f == 0.0)
    return TRUE;
  const DWORD now = timeGetTime();
  if (now != m_wheelTime && ((d > 0 && m_lastWheelDelta > 0) || (d < 0 && m_lastWheelDelta < 0))) {
    // The unsigned difference stays right when the millisecond clock wraps. Under 12 ms a notch of
    // 120 counts as 600, under 25 ms as 240.
    const DWORD elapsed = now - m_wheelTime;
    if (elapsed < 12)
      d = std::int16_t(d * 5);
    else if (elapsed < 25)
      d = std::int16_t(d * 2);
  }
  m_wheelTime = now;
  m_lastWheelDelta = d;
  SetValue(Clamp(m_value + d / f));
  SelectAllAndScroll();
  RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
  Notify(FLOATEDIT_NOTIFY_CHANGED);
  return TRUE;
}

BEGIN_MESSAGE_MAP(CFloatEdit, CEdit)
ON_CONTROL_REFLECT(EN_UPDATE, OnUpdate)
ON_WM_KILLFOCUS()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONDOWN()
ON_WM_MOUSEMOVE()
ON_WM_CAPTURECHANGED()
ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()
