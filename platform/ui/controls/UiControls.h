#pragma once
// Internal to the standard controls: their window procedures and what a combo box tells its
// parts. What every control shares (the state object, the flat look) is the window layer's
// (platform/ui/core/UiCtl.h).

#include "platform/ui/core/UiCtl.h"

// Procedures of the classes, each in its control's source file.
LRESULT ui_button_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_edit_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_listbox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_combobox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_trackbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_progress_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_updown_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_tooltip_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_toolbar_proc(HWND, UINT, WPARAM, LPARAM);

// Private messages between a combo box and its drop-down list (below WM_USER, so that they
// never meet the controls' own messages): the list was clicked on an item (wParam 1) or
// dismissed (wParam 0).
constexpr UINT kComboListDone = 0x03E0;
// Asks the list where a text (lParam) that no row equals stands among its rows: the index of the
// first row that comes after it, in the list's order (0 in a list of texts without one).
constexpr UINT kComboListPlace = 0x03E1;
// Sends a list box's notifications and colour requests to target instead of its parent.
void ui_listbox_set_notify(HWND list, HWND target);
void ui_edit_set_notify(HWND edit, HWND target);

// Whether the key a dialog asks a control about (WM_GETDLGCODE with the message in lParam) is
// Tab without Ctrl: the key that moves on from a control that takes the others.
bool ui_dlgcode_is_tab(LPARAM message);
