#pragma once
// Placement rules that keep a window, or a saved window rectangle, on the visible desktop: the
// union of the monitors' work areas, else the primary work area, else the screen size.
// UI thread only.

#include "platform/ui/core/WinUser.h"

// Moves the rectangle (screen coordinates; its size never changes) so that it sticks out of the
// desktop by at most min(margin, half its width) to the right and left, and min(margin, half
// its height) below and above, right and bottom edges first. True when it moved; false without
// a desktop rectangle.
bool KeepRectOnDesktop(RECT& rect, int32_t margin);
// The same for a top-level window, moved without resizing, reordering or activating it. False
// for a null or child window and when it did not move.
bool KeepWindowOnDesktop(HWND window, int32_t margin);
