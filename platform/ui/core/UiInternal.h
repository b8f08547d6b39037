#pragma once
// State of the window layer shared by its source files. Everything here is guarded by
// ui_lock(), a recursive mutex that is never held while a window procedure runs.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/GdiObjects.h"
#include "platform/ui/core/UiInput.h"
#include "platform/ui/core/WinUser.h"

struct UiClass {
  std::string name;
  WNDCLASSA wc {};
};

// The pixels of a top-level window: the window rectangle, non-client area included.
struct UiSurface {
  std::vector<std::uint32_t> pixels;
  int width { 0 };
  int height { 0 };
  GdiRaster Raster()
  {
    return { reinterpret_cast<std::uint8_t*>(pixels.data()), std::ptrdiff_t(width) * 4, width, height };
  }
  // Sides above this are refused, as the window content is (ui_set_window_content).
  static constexpr int kMaxSide = 16384;
  // False, the surface unchanged, when the size is refused or its pixels cannot be had.
  bool Resize(int w, int h);
};

struct UiWindow {
  HWND handle { nullptr };
  std::shared_ptr<UiClass> cls;
  WNDPROC proc { nullptr };
  DWORD style { 0 };
  DWORD exStyle { 0 };
  HWND parent { nullptr }; // child windows only
  HWND owner { nullptr };  // top-level windows only
  std::vector<HWND> children; // z-order, topmost first
  RECT rect {};               // window rectangle: screen for top-levels, parent client for children
  RECT normalRect {};         // restored rectangle while minimised or maximised
  std::string text;
  LONG_PTR id { 0 };
  LONG_PTR userData { 0 };
  std::vector<std::uint8_t> extra; // cbWndExtra bytes
  HINSTANCE instance { nullptr };
  DWORD threadId { 0 };
  bool destroying { false };
  bool created { false };
  bool shownBefore { false }; // placed on the screen at its first showing (top-level windows)
  // Top-level windows: the window inside that last lost the focus, to be given it back when this
  // window is active again (also when the focus went because the window was disabled).
  HWND lastFocus { nullptr };
  RECT update {}; // client coordinates; empty when valid
  bool erasePending { false };
  bool frameDirty { false };
  bool inPaint { false };
  HDC ownDc { nullptr };
  std::unique_ptr<UiSurface> surface; // top-level windows only
  void* native { nullptr };
  bool presentPending { false };
  HICON icons[2] {};
  // Pixels placed over the client area at composition (the front buffer of a GL window).
  std::vector<std::uint32_t> content;
  int contentWidth { 0 };
  int contentHeight { 0 };
};

struct UiTimer {
  HWND hwnd { nullptr };
  UINT_PTR id { 0 };
  UINT elapse { 0 };
  TIMERPROC proc { nullptr };
  std::uint64_t dueUs { 0 };
};

struct UiQueue {
  DWORD threadId { 0 };
  std::deque<MSG> posted;
  std::deque<MSG> input;
  bool quit { false };
  int quitCode { 0 };
  std::vector<UiTimer> timers;
  UINT_PTR nextThreadTimerId { 0x7000 };
  // Set whenever another thread (or input) adds work; read by the wait condition.
  std::atomic<bool> signalled { false };
  HWND focus { nullptr };
  HWND active { nullptr };
  HWND capture { nullptr };
  MSG last {};
  // The message DispatchMessageA hands to its window now (the innermost, when dispatches nest);
  // none (0) outside a dispatch.
  MSG dispatching {};
};

std::recursive_mutex& ui_lock();
using UiGuard = std::lock_guard<std::recursive_mutex>;

UiWindow* ui_window(HWND hwnd);           // null for a stale handle
UiQueue& ui_queue(DWORD threadId);        // created on first use
UiQueue& ui_current_queue();
std::vector<HWND>& ui_top_levels();        // z-order, topmost first
std::vector<HWND> ui_all_windows_of_thread(DWORD threadId); // tree order, parents first
HWND ui_top_level_of(HWND hwnd);
bool ui_is_really_visible(HWND hwnd); // itself and every ancestor visible

// Non-client border width by style; captioned top-levels are framed by the desktop.
int ui_border_width(DWORD style, DWORD exStyle, bool child);
// Client rectangle of a window in the coordinates of its top-level surface.
RECT ui_client_in_surface(HWND hwnd);
// Window rectangle in the coordinates of its top-level surface.
RECT ui_window_in_surface(HWND hwnd);
// Screen position of the origin of a window's client area.
POINT ui_client_origin_screen(HWND hwnd);

void ui_signal_queue(UiQueue& queue);
void ui_mark_present(HWND hwnd);
void ui_present_pending(DWORD threadId);
void ui_remove_window_messages(HWND hwnd);
void ui_invalidate_children(HWND hwnd, const RECT& clientRect);
void ui_input_window_destroyed(HWND hwnd);
DWORD ui_now_ms();
void ui_release_window_dc(UiWindow& w);
void ui_kill_window_timers(HWND hwnd);
void ui_apply_native_rect(HWND hwnd, const RECT& rect);
// A window's tracking limits: the system's, as its WM_GETMINMAXINFO answer changed them
// (UiPlacement.cpp).
MINMAXINFO ui_track_limits(HWND hwnd);
// SetActiveWindow for an activation the desktop made (the native window is not raised again).
void ui_activate_from_desktop(HWND hwnd);
// The desktop changed a top-level window's state (UiInput.h).
void ui_apply_native_state(HWND hwnd, UiWindowState state);
HDC ui_paint_dc(HWND hwnd, const RECT* clip, bool window);
LRESULT ui_default_erase(HWND hwnd, HDC dc);
void ui_default_ncpaint(HWND hwnd);
// Starts moving (HTCAPTION) or sizing (a border code) a window with the mouse until the left
// button is released.
void ui_begin_nc_drag(HWND hwnd, int hit, POINT screen);
int ui_default_hit_test(HWND hwnd, POINT screen);
// Brings the key state of GetKeyState up to an input message the thread has taken; arrivedAt is
// the window the message was made for as it arrived (a key goes to the window that has the
// keyboard when it is taken, which may be another one by then).
void ui_input_message_taken(const MSG& msg, HWND arrivedAt);
// An entry of the input queue that is no message: a key held as a window got the keyboard back
// (ui_input_key_held), which changes the key state once the input before it has been taken.
inline bool ui_is_key_state_entry(const MSG& msg) { return !msg.hwnd && msg.message == WM_NULL; }
// True while the message last taken is the release of Alt pressed alone (no key or button in
// between): the default procedure then selects the menu bar.
bool ui_input_alt_tapped();

// ---- hooks of the standard controls, menus and window scroll bars (UiNonClient.cpp)
// Registers the standard window classes (through the function installed with
// ui_set_standard_classes, if any); called before class lookups.
void ui_register_standard_classes();
// Space that the menu bar and the window scroll bars take from the client area (edges inset).
RECT ui_nonclient_insets(const UiWindow& w);
// Non-client parts of the window layer's default procedure: hit test (0 when none of ours),
// a left press on them (true when handled), painting them, and whether the window's system
// menu allows a system command.
int ui_nonclient_hit_test(HWND hwnd, POINT screen);
bool ui_nonclient_button_down(HWND hwnd, int hit, POINT screen);
void ui_nonclient_paint(HWND hwnd);
bool ui_system_command_allowed(HWND hwnd, WPARAM command);
// The window is being destroyed: its menu bar and scroll state go.
void ui_nonclient_window_destroyed(HWND hwnd);
