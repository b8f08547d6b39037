#pragma once
// Input of the window layer. The SDL2 backend turns its events into these calls, and tests call
// them directly, so real and injected input take one path: hit tests, capture, activation,
// double clicks, mouse-leave tracking, key state and the queued Win32 input messages.
// Coordinates are screen pixels. UI thread only.

#include "platform/ui/core/WinUser.h"

enum class UiMouseButton { Left = 0, Right = 1, Middle = 2 };

void ui_input_mouse_move(POINT screen);
void ui_input_mouse_button(UiMouseButton button, bool down, POINT screen);
// Wheel turns in units of WHEEL_DELTA (120) per notch, positive away from the user.
void ui_input_mouse_wheel(int delta, POINT screen);
// The pointer left every window of the program.
void ui_input_mouse_left();
// A key went down or up; virtual-key codes, VK_SHIFT, VK_CONTROL and VK_MENU for the modifiers.
void ui_input_key(int virtualKey, bool down);
// A key is held as a window of the program gets the keyboard back (a modifier pressed while
// another program had it): it goes into the key state (GetKeyState, GetAsyncKeyState, and so
// the messages of the keys that follow) without a message of its own, as the key state is
// brought up to date on activation. Its release comes as an ordinary key-up.
void ui_input_key_held(int virtualKey);
// Text typed, in UTF-8, as the desktop's keyboard layout and input method made it. Each character
// becomes a WM_CHAR in code page 1252 for the focus window; a character the code page lacks
// becomes one WM_CHAR for each byte of its carried form (CodePage1252.h). Text typed with Alt or
// Ctrl held alone, or with no focus window, is dropped (those make
// WM_SYSCHAR and control characters from their keys; Ctrl with Alt is AltGr and types text).
void ui_input_text(const char* utf8);
// Whether printable characters arrive through ui_input_text (the desktop backend) rather than
// from the key codes through a US layout (the default). With text input on, TranslateMessage
// makes only the control characters (Enter, Tab, Backspace, Escape, Ctrl+letter) and WM_SYSCHAR.
void ui_input_set_text_input(bool on);
bool ui_input_text_input();
// The desktop moved or sized a top-level window, asked to close it, or changed its activation.
void ui_input_native_rect(HWND hwnd, const RECT& windowRect);
void ui_input_native_close(HWND hwnd);
void ui_input_native_activate(HWND hwnd);
// The desktop maximised (its title bar, a key of its own, full screen), minimised or restored a
// top-level window. The window gets the style the program reads (IsZoomed, IsIconic) and its
// WM_WINDOWPOSCHANGED with the WM_SIZE of that kind; the restored rectangle of its placement is
// the one it had before. The size the desktop gives comes after as ui_input_native_rect.
enum class UiWindowState { Normal, Maximized, Minimized };
void ui_input_native_state(HWND hwnd, UiWindowState state);
// Forgets buttons and keys held (a test starts clean).
void ui_input_reset();
