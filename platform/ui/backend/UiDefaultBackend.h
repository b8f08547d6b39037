#pragma once
// The backend a program's windows use unless it installs one itself: SDL2, or the headless
// backend when NZQ_UI_BACKEND=headless or SDL2 cannot start. A program calls it once at
// start-up, before its first window; the backend is made at the first use of the display.

void ui_install_default_backend();
