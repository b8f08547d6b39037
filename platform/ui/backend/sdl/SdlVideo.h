#pragma once
// SDL2's video subsystem, started once per process for the windows of the SDL2 backend and for
// OpenGL contexts (which the headless backend also makes, through SDL2's offscreen driver).

// Starts the video subsystem; false (with the reason in ui_sdl_error) when it cannot start.
bool ui_sdl_video_start();
const char* ui_sdl_error();
// The video driver SDL2 runs on ("x11", "wayland", "offscreen", ...); empty before the subsystem
// started or when it could not start. SDL2 picks "offscreen" by itself when it finds no display.
const char* ui_sdl_video_driver();
