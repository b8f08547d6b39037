#pragma once
// The decorations and functions the desktop offers for a top-level window, from its style: a
// window without WS_THICKFRAME has no resize handles and cannot be resized by the desktop, one
// without the minimise or maximise box (or without a system menu) offers neither, one without a
// system menu has no close box.

#include "platform/ui/WinUser.h"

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
