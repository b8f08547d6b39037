#include <memory>

#include "platform/ui/SdlBackend.h"

// The backend used when none was installed: real windows when SDL2 starts.
std::unique_ptr<UiBackend> ui_make_default_backend() { return std::unique_ptr<UiBackend>(ui_make_sdl_backend()); }
