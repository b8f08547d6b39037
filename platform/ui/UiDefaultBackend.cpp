#include <memory>

#include "platform/ui/SdlBackend.h"
#include "platform/ui/UiScale.h"

// The backend used when none was installed: real windows when SDL2 starts, drawn at the
// desktop's text scale.
std::unique_ptr<UiBackend> ui_make_default_backend()
{
  std::unique_ptr<UiBackend> backend(ui_make_sdl_backend());
  if (backend)
    ui_set_text_scale(ui_read_desktop_scale());
  return backend;
}
