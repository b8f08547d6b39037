#pragma once
// Composition of top-level windows: the drawn surface plus, over the client area of each window
// that has them, pixels placed by another layer (the front buffer of an OpenGL window).
// UI thread only.

#include <cstdint>
#include <vector>

#include "platform/ui/core/WinUser.h"

// Places top-down BGRA pixels over the client area of hwnd from the next composition on; an
// empty call (null pixels) removes them. False for a stale handle or a bad size.
bool ui_set_window_content(HWND hwnd, const std::uint32_t* pixels, int width, int height);
// Composes the top-level window of hwnd (its whole window rectangle) into out; false for a
// stale handle. Used by the backends to present and by tests to read the pixels.
bool ui_compose_window(HWND hwnd, std::vector<std::uint32_t>& out, int& width, int& height);
// Presents every top-level window of the calling thread that was painted since it was last
// presented (the message loop does this whenever its queue runs empty).
void ui_present_now();
// Presents the top-level window of hwnd now when it was painted since it was last presented: a
// window whose frames come faster than the loop runs empty has each of them shown, in order.
void ui_present_window(HWND hwnd);
