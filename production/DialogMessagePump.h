#pragma once
// The message pump of the long production flows (recording, converting, writing AVI files).
// Those flows run on the user-interface thread from start to end and keep every window of the
// thread alive by calling this between their steps; each of their dialogs has a PumpMessages
// method that is this function with its own window.

#include <cstdint>

#include "platform/ui/core/WinUser.h"

// Handles waiting messages of the calling thread: of every window when allWindows is true, of
// window (and its children) otherwise. Each message goes to window's dialog keyboard handling
// first, then to the application's pre-translation, else it is translated and dispatched.
// Returns true when the queue has no message left, when limitTicks (10 ms ticks) have passed
// since the call began, or when window has no handle (any more). A WM_QUIT is posted again with
// its exit code and makes the pump return false, so that the application still ends once the
// flow has returned.
bool pump_dialog_messages(HWND window, bool allWindows, std::int32_t limitTicks);
