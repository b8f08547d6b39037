#include "platform/ui/backend/UiDefaultBackend.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <SDL.h>

#include "platform/ui/backend/headless/HeadlessBackend.h"
#include "platform/ui/backend/sdl/SdlBackend.h"
#include "platform/ui/core/UiScale.h"

namespace {

// Real windows when SDL2 starts. On a desktop (X11 or Wayland) they are drawn at the desktop's
// text scale; SDL2's offscreen and dummy drivers keep 1.
std::unique_ptr<UiBackend> MakeSdlBackend()
{
  std::unique_ptr<UiBackend> backend(ui_make_sdl_backend());
  const char* driver = backend ? SDL_GetCurrentVideoDriver() : nullptr;
  if (driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0))
    ui_set_text_scale(ui_read_desktop_scale());
  return backend;
}

// The backend used when none was installed: SDL2, or the headless one when NZQ_UI_BACKEND is
// "headless" or SDL2 cannot start.
std::unique_ptr<UiBackend> MakeDefaultBackend()
{
  std::unique_ptr<UiBackend> backend;
  const char* choice = std::getenv("NZQ_UI_BACKEND");
  if (!choice || std::strcmp(choice, "headless") != 0)
    backend = MakeSdlBackend();
  if (!backend)
    backend = std::make_unique<HeadlessBackend>();
  return backend;
}

} // namespace

void ui_install_default_backend() { ui_set_backend_factory(&MakeDefaultBackend); }
