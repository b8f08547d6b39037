/*
 * Stateless helpers for the bound controls: finding the page, reading the Ctrl key, adding steps,
 * choosing look and phase, and drawing small figures. The drawing helpers build on one another: a
 * line is walked in figure pixels and each of these is filled as a square of the unit, so a figure
 * keeps its shape at any text scale.
 */
#include "values/controls/BoundControlSupport.h"

#include "platform/gdi/CDC.h"
#include "platform/gdi/GdiLine.h"
#include "platform/ui/core/WinCtrl.h"
#include "values/controls/LDialog.h"
#include "values/values/LValue.h"
#include "values/values/LValueHandler.h"
#include "values/values/LValueHandlerRef.h"

LDialog* bound_control_page(const CWnd* control)
{
  if (!control || !control->m_hWnd)
    return nullptr;
  // A cast of null gives null, so a parent without a window object and a parent of another class
  // end the same way.
  return dynamic_cast<LDialog*>(CWnd::FromHandlePermanent(::GetParent(control->m_hWnd)));
}

RECT bound_control_screen_rect(const CWnd* control)
{
  RECT r {};
  if (control && control->m_hWnd)
    ::GetWindowRect(control->m_hWnd, &r);
  return r;
}

bool bound_control_ctrl_down() { return ::GetKeyState(VK_CONTROL) < 0; }

void bound_control_add_steps(int32_t& accumulator, int32_t wholeSteps)
{
  // Widened first, because the product alone can leave the int32 range: 40000 steps give
  // 2621440000, which is stored as 2147483647.
  int64_t sum = int64_t(accumulator) + int64_t(wholeSteps) * 65536;
  if (sum > INT32_MAX)
    sum = INT32_MAX;
  if (sum < INT32_MIN)
    sum = INT32_MIN;
  accumulator = int32_t(sum);
}

bool bound_control_plain_look(const LValue* value) { return !value || !value->MarksChanges() || value->IsDefault(VALUE_ATTR_VALUE); }

LValue* bound_control_value(LValueHandlerRef& ref) { return ref.GetHandler()->GetValue(); }

uint32_t bound_control_phase(bool begin, bool end)
{
  if (begin)
    return VALUE_MSG_PHASE_BEGIN;
  return end ? VALUE_MSG_PHASE_END : VALUE_MSG_PHASE_UPDATE;
}

void bound_control_owner_draw(CWnd* button, DWORD keepMask)
{
  const DWORD style = button->GetStyle();
  // keepMask acts on the low word only, so the general window styles survive: 0x50010003 with mask
  // 0xFFF0 becomes 0x5001000B.
  const DWORD next = (style & 0xFFFF0000u) | (style & keepMask & 0xFFFFu) | BS_OWNERDRAW;
  ::SetWindowLongPtrA(button->m_hWnd, GWL_STYLE, LONG_PTR(next));
  button->SendMessage(BM_SETSTYLE, WPARAM((style & keepMask & 0xFFFFu) | BS_OWNERDRAW), TRUE);
}

// With c = 10, a unit of 3 starts at 9 and covers 9 to 11; a unit of 2 starts at 10 and covers 10
// and 11.
int bound_control_figure_centre(int c, int unit) { return c - (unit - 1) / 2; }

void bound_control_dot(CDC* dc, POINT origin, int x, int y, int unit, COLORREF color)
{
  const RECT square { origin.x + x * unit, origin.y + y * unit, origin.x + (x + 1) * unit, origin.y + (y + 1) * unit };
  dc->FillSolidRect(&square, color);
}

void bound_control_line(CDC* dc, POINT origin, int x0, int y0, int x1, int y1, int unit, COLORREF color)
{
  gdi_line_pixels(x0, y0, x1, y1, [&](int x, int y) { bound_control_dot(dc, origin, x, y, unit, color); });
}

void bound_control_frame(CDC* dc, RECT& r, int unit, COLORREF topLeft, COLORREF bottomRight)
{
  // Draw3dRect's edges, each a unit thick; the bottom-right colour owns the two outer corners.
  const int w = r.right - r.left, h = r.bottom - r.top;
  dc->FillSolidRect(r.left, r.top, w - unit, unit, topLeft);
  dc->FillSolidRect(r.left, r.top, unit, h - unit, topLeft);
  dc->FillSolidRect(r.right - unit, r.top, unit, h, bottomRight);
  dc->FillSolidRect(r.left, r.bottom - unit, w, unit, bottomRight);
  ::InflateRect(&r, -unit, -unit);
}
