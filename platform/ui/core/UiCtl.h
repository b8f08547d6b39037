#pragma once
// Internal to the window layer: what its controls share (the window scroll bar and the dialog
// here, the standard controls above). Each control keeps its
// state in an object behind the first window-extra slot of its class, made at WM_NCCREATE and
// deleted at WM_NCDESTROY; notifications go to the parent as WM_COMMAND or WM_NOTIFY; colours
// come from the parent's WM_CTLCOLOR... answer; drawing uses one flat look. UI thread only.

#include <memory>
#include <string>

#include "platform/ui/core/WinCtrl.h"

class UiCtl {
public:
  virtual ~UiCtl() = default;
  // The control's window procedure; unknown messages go to Default.
  virtual LRESULT Proc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(m_hwnd, message, wParam, lParam); }

  HWND m_hwnd { nullptr };
  HFONT m_font { nullptr }; // WM_SETFONT; not owned

  DWORD Style() const { return DWORD(GetWindowLongPtrA(m_hwnd, GWL_STYLE)); }
  int Id() const { return GetDlgCtrlID(m_hwnd); }
  bool Enabled() const { return IsWindowEnabled(m_hwnd) != FALSE; }
  bool Focused() const { return GetFocus() == m_hwnd; }
  std::string Text() const;
  // The font to draw with: the one set, else the dialog font.
  HFONT Font() const;
  // Sends WM_COMMAND with the code to the parent (or the window given as notify target).
  void Notify(WORD code) const;
  // Asks the parent for colours of this control; returns the background brush.
  HBRUSH CtlColor(HDC dc, UINT message) const;
  // Handles the messages every control answers the same way (font, enable repaint).
  bool Common(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  HWND m_notify { nullptr }; // where notifications go when not the parent (a combo box's parts)
};

// The window procedure of a control class T.
template <typename T> LRESULT ui_ctl_proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
  UiCtl* ctl = reinterpret_cast<UiCtl*>(GetWindowLongPtrA(hwnd, 0));
  if (!ctl) {
    if (message != WM_NCCREATE)
      return DefWindowProcA(hwnd, message, wParam, lParam);
    ctl = new T();
    ctl->m_hwnd = hwnd;
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(ctl));
  }
  const LRESULT result = ctl->Proc(message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, 0, 0);
    delete ctl;
  }
  return result;
}
template <typename T> T* ui_ctl_of(HWND hwnd)
{
  // Only for windows known to be of T's class (the caller checked the class name).
  return static_cast<T*>(reinterpret_cast<UiCtl*>(GetWindowLongPtrA(hwnd, 0)));
}
bool ui_is_class(HWND hwnd, const char* className);

// The function that registers the standard classes (once, however often it is called): the
// window layer calls it before class lookups. The controls' library installs it at start-up
// (ui_install_standard_controls); without it only the classes a program registers exist.
void ui_set_standard_classes(void (*registerClasses)());

// Procedures of the window layer's own classes (the standard controls' are theirs).
LRESULT ui_scrollbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT ui_dialog_proc(HWND, UINT, WPARAM, LPARAM);

// ---- the flat look
void ui_fill(HDC dc, const RECT& r, int sysColor);
void ui_fill_color(HDC dc, const RECT& r, COLORREF color);
void ui_frame(HDC dc, const RECT& r, int sysColor, int thickness = 1);
// An etched line pair (shadow, then highlight) along the top (horizontal) or left edge.
void ui_etched_line(HDC dc, const RECT& r, bool vertical);
// A solid triangle pointing in a direction (0 up, 1 down, 2 left, 3 right) centred in r.
void ui_arrow(HDC dc, const RECT& r, int direction, COLORREF color);
// A check mark centred in r.
void ui_check_mark(HDC dc, const RECT& r, COLORREF color);
// Text in r with DrawText's format, in the control's font, grey when disabled.
void ui_text(HDC dc, HFONT font, const std::string& text, RECT r, UINT format, bool enabled);
// Text with the '&' prefix removed (and "&&" as one '&').
std::string ui_strip_prefix(const std::string& text);

// The window inside a top-level window that last lost the focus (null when none is left).
HWND ui_last_focus_in(HWND top);

// What a modal dialog takes from the windows around it and gives back at its end. Its owner's
// top-level window is disabled for its time (unless it was disabled already, by a flow, and then
// stays so), and the activation goes back to the window that was active when it opened: a
// modeless window that asked for a file gets its keys again, with the focus on the control that
// asked, even when the dialog's owner is another window. The owner takes it when that window is
// gone or hidden.
struct UiModalScope {
  HWND owner { nullptr };    // the owner's top-level window
  HWND returnTo { nullptr }; // the window active before the dialog
  bool ownerDisabled { false };
};
UiModalScope ui_modal_begin(HWND owner);
// Enables what ui_modal_begin disabled, destroys the dialog (when it still exists) and gives the
// activation back.
void ui_modal_end(const UiModalScope& scope, HWND dlg);
// The modal loop of a dialog that exists already: runs until EndDialog (or WM_QUIT, which is
// posted again); preTranslate (may be null) sees every message first. Returns EndDialog's result.
INT_PTR ui_run_modal_loop(HWND dlg, const UiModalScope& scope, bool (*preTranslate)(MSG*));
// Whether EndDialog was called for a dialog, and with which result.
bool ui_dialog_ended(HWND dlg, INT_PTR* result);

// The menu bar's part of the non-client hooks (UiMenu.cpp).
struct UiWindow;
int ui_menu_bar_height(const UiWindow& w);
int ui_menu_hit_test(HWND hwnd, POINT screen);
bool ui_menu_button_down(HWND hwnd, int hit, POINT screen);
void ui_menu_paint(HWND hwnd);
// The menu mode of a window's menu bar from the keyboard (SC_KEYMENU): key 0 selects the first
// title, a character opens the title whose mnemonic it is, a space the window's system menu.
// False when the window has no such menu or no title has that mnemonic.
bool ui_menu_key_menu(HWND hwnd, int key);
void ui_menu_window_destroyed(HWND hwnd);
