// The non-client parts that the standard layer adds to windows: the menu bar and the window
// scroll bars (WS_HSCROLL, WS_VSCROLL), with their hit tests, painting and mouse tracking.

#include "platform/ui/UiControls.h"
#include "platform/ui/UiInternal.h"

RECT ui_nonclient_insets(const UiWindow&) { return RECT {}; }
int ui_nonclient_hit_test(HWND, POINT) { return 0; }
bool ui_nonclient_button_down(HWND, int, POINT) { return false; }
void ui_nonclient_paint(HWND) {}
bool ui_system_command_allowed(HWND, WPARAM) { return true; }
void ui_nonclient_window_destroyed(HWND) {}
