#pragma once
// What the X11 window manager is told of a window and what it says of it.
//
// The decorations and functions the desktop offers for a top-level window, from its style: a
// window without WS_THICKFRAME has no resize handles and cannot be resized by the desktop, one
// without the minimise or maximise box (or without a system menu) offers neither, one without a
// system menu has no close box.

#include "platform/ui/core/WinUser.h"

struct SDL_Window;

struct UiFrameHints {
  bool decorated { false }; // caption and border by the desktop
  bool resize { false };
  bool minimize { false };
  bool maximize { false };
  bool close { false };
};

UiFrameHints ui_frame_hints(DWORD style);

// Tells the window manager (X11) what the style allows; nothing elsewhere. Called after every
// change SDL2 makes to the window's decorations, which replaces these hints.
void ui_set_frame_hints(SDL_Window* window, DWORD style);

// Names the window (UTF-8) on the desktop. On X11 the names are written here, _NET_WM_NAME as
// the UTF-8 it is: SDL2 gives it only a title that the C library's locale can convert, and keeps
// the old one otherwise (an en dash or a Japanese letter under the C locale).
void ui_set_window_title(SDL_Window* window, const char* utf8);

// The state the window manager shows a window in (X11: its _NET_WM_STATE), read at the source:
// SDL2's own flags lose a maximised state when a window comes back from minimised. False where
// it cannot be read (another video driver).
struct UiDesktopState {
  bool minimized { false };
  bool maximized { false }; // in both directions
  bool fullscreen { false };
};
bool ui_desktop_window_state(SDL_Window* window, UiDesktopState& state);

// Keeps a window with its owner's window (above it, minimised with it), or, with a null owner,
// lets it stand alone: a window shown while its owner is minimised (a status window over a
// minimised main window) would otherwise stay minimised with it.
void ui_set_transient_for(SDL_Window* window, SDL_Window* owner);

// Puts a window above the others without activating it (an owned window over its owner that
// was just raised, where no window manager keeps it there).
void ui_stack_above(SDL_Window* window);

// The margins of the window manager's frame around a window (X11: its _NET_FRAME_EXTENTS) as
// left, top, right, bottom. A window the window manager has not framed yet has none; with ask
// the window manager is asked for the frame it will give the window, and the answer is awaited
// for a moment at most. False where nothing is known (no window manager, another driver).
bool ui_desktop_frame_extents(SDL_Window* window, bool ask, RECT& margins);
