/*
 * Provides the window procedures of the standard controls and of dialogs, each passing its message
 * unchanged to DefWindowProcA and returning that answer. The messages WinCtrl.h defines for
 * particular controls therefore get no treatment of their own here, and no state is kept.
 */
#include "platform/ui/UiControls.h"
LRESULT ui_button_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT ui_static_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT ui_edit_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT ui_listbox_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT ui_combobox_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT ui_scrollbar_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT ui_trackbar_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT ui_progress_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT ui_updown_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT ui_tooltip_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT ui_toolbar_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT ui_dialog_proc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
// Face and size are ignored: every template gets the same stock font, which is shared and so fits
// the rule that callers never delete it.
HFONT ui_dialog_font(LPCSTR, WORD) { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }
