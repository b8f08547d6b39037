#pragma once
// Internal to the window layer: the program's own cursors, which live in the resource table
// (UiResourceType::Cursor) as 32-bit pixels with a hot spot. Their handles are a range of their
// own beside the predefined cursors. UI thread only.

#include "platform/ui/core/WinUser.h"

// The handle of the cursor resource with the id, or null when there is none.
HCURSOR ui_program_cursor(UINT id);
// When the cursor is a program cursor: hands its pixels to the backend and returns true.
bool ui_show_program_cursor(HCURSOR cursor);
