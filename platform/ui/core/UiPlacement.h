#pragma once
// Where the window layer puts a window the program places: wholly on the screen. A top-level
// window with a caption, which the desktop frames with its title bar and borders, is fitted into
// the work area of its monitor, frame included, when it is first shown; afterwards it stays
// where the program and the user put it. UI thread only.

#include "platform/ui/core/WinUser.h"

// The window rectangle moved so that, with the frame's margins around it (left, top, right and
// bottom: the desktop's title bar and borders), it lies inside the work area; a sizable window
// that is larger than the work area also shrinks, though not below minSize. Where the window
// still does not fit, its left and top edges stay inside: the title bar remains on the screen.
RECT ui_fit_in_work_area(const RECT& window, const RECT& frame, const RECT& work, bool sizable, SIZE minSize);

// Fits a top-level window with a caption (neither minimised nor maximised) as above, with the
// frame the desktop gives it; other windows are left alone.
void ui_place_on_screen(HWND hwnd);
