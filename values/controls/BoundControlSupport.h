#pragma once
// What the bound controls share besides their common pattern (each control class repeats the
// pattern itself: receiver part, notice decoder part, one LValueHandlerBiRef). UI thread only.

#include <cstdint>

#include "platform/ui/framework/CWnd.h"

class CDC;

class LDialog;
class LValue;
class LValueHandlerRef;

// The flags words the controls send (VALUE_MSG_QUIET with a phase and the control bits).
constexpr uint32_t kBoundClickFlags = 0x10408;  // check box, button and combo-box choices
constexpr uint32_t kBoundResetFlags = 0x10708;  // reset to the default
constexpr uint32_t kBoundSpinFlags = 0x10009;   // quiet, interactive, from a spin (phase added)
constexpr uint32_t kBoundEditFlags = 0x1000C;   // quiet, interactive, from an edit (phase added)
constexpr uint32_t kBoundTransactionFlags = 0x10400;
// Whole steps of a click or key step and of one pixel of drag movement.
constexpr int32_t kBoundClickSteps = 100;
constexpr int32_t kBoundPixelSteps = 10;

// The control's parent window when it is a page, else null.
LDialog* bound_control_page(const CWnd* control);
// The control's window rectangle in screen coordinates.
RECT bound_control_screen_rect(const CWnd* control);
// Whether Ctrl is down for the message being handled.
bool bound_control_ctrl_down();
// Adds whole steps (16.16) to an accumulator, saturating at the int32 range: the value takes
// what it uses, but a reference without a handler takes nothing and the sum would grow forever.
void bound_control_add_steps(int32_t& accumulator, int32_t wholeSteps);
// The look flag: true while the value is shown plainly (it does not mark changes, or it is
// at its default).
bool bound_control_plain_look(const LValue* value);
// The handler's live value (the dummy handler's while the path is unresolved).
LValue* bound_control_value(LValueHandlerRef& ref);
// The phase bits of a series message.
uint32_t bound_control_phase(bool begin, bool end);
// Makes the button owner-drawn: (style AND keepMask) OR BS_OWNERDRAW through BM_SETSTYLE, also
// written straight into the style, since a control made through the framework is subclassed
// before its own procedure has set up the state that BM_SETSTYLE needs.
void bound_control_owner_draw(CWnd* button, DWORD keepMask);

// The controls' boxes, arrows and marks are pixel figures made for 96 dpi. At the desktop's text
// scale each of their pixels is a square ui_scale_unit() pixels wide (1 at 96 dpi), so that they
// grow with the text beside them.
// Where the square of a figure's centre pixel at c starts, so that the figure grows about its
// centre (the extra pixel of an even unit goes to the right and below).
int bound_control_figure_centre(int c, int unit);
// Figure pixels as squares of the unit: the pixel (x, y) counted from origin in figure pixels,
// and the line from (x0, y0) to (x1, y1), its end excluded, as the device context draws a
// one-pixel line.
void bound_control_dot(CDC* dc, POINT origin, int x, int y, int unit, COLORREF color);
void bound_control_line(CDC* dc, POINT origin, int x0, int y0, int x1, int y1, int unit, COLORREF color);
// A raised or sunken frame (Draw3dRect) one unit thick, drawn inward from the rectangle, which
// shrinks by it.
void bound_control_frame(CDC* dc, RECT& r, int unit, COLORREF topLeft, COLORREF bottomRight);
