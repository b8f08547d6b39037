#include <memory>

#include "platform/ui/UiBackend.h"

// The backend used when none was installed.
std::unique_ptr<UiBackend> ui_make_default_backend() { return nullptr; }
