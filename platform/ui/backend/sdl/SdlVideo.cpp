#include "platform/ui/backend/sdl/SdlVideo.h"

#include <mutex>

#include <SDL.h>

namespace {

std::mutex g_startMutex; // guards the one start of the subsystem
int g_started = 0;       // 0 not tried, 1 running, -1 failed

} // namespace

bool ui_sdl_video_start()
{
  std::lock_guard<std::mutex> lock(g_startMutex);
  if (g_started == 0) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Window pixels go through the plain software framebuffer; GL is only for GL windows.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A click that activates a window also acts on what it hits; SDL2 would drop a click that
    // comes within a few milliseconds of the window's focus change.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Never shut down: the GL driver stays loaded until the process ends, so that nothing
    // runs driver code after it was unloaded.
    g_started = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 ? 1 : -1;
  }
  return g_started == 1;
}

const char* ui_sdl_error() { return SDL_GetError(); }

const char* ui_sdl_video_driver()
{
  std::lock_guard<std::mutex> lock(g_startMutex);
  const char* driver = g_started == 1 ? SDL_GetCurrentVideoDriver() : nullptr;
  return driver ? driver : "";
}
