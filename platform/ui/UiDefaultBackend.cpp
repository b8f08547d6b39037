#include <cstring>
#include <memory>

#include <SDL.h>

#include "platform/ui/SdlBackend.h"
#include "platform/ui/UiScale.h"

// The backend used when none was installed: real windows when SDL2 starts. On a desktop (X11 or
// Wayland) they are drawn at the desktop's text scale; SDL2's offscreen and dummy drivers keep 1.
std::unique_ptr<UiBackend> ui_make_default_backend()
{
  std::unique_ptr<UiBackend> backend(ui_make_sdl_backend());
  const char* driver = backend ? SDL_GetCurrentVideoDriver() : nullptr;
  if (driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0))
    ui_set_text_scale(ui_read_desktop_scale());
  return backend;
}
