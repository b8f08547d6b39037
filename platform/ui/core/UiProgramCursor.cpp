/*
 * Turns cursor resource ids into handles and back by adding or subtracting a fixed base, so a
 * handle owns nothing and needs no freeing.
 */
#include "platform/ui/core/UiProgramCursor.h"

#include <cstdint>

#include "platform/ui/core/UiBackend.h"
#include "platform/ui/core/UiResources.h"

namespace {

// Above the predefined cursors (0x100000 + id) and below the icons (0x200000 + id).
constexpr std::uintptr_t kProgramCursorBase = 0x140000;

const UiImage* UsableImage(UINT id)
{
  const UiImage* image = ui_find_image(UiResourceType::Cursor, id);
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
    return nullptr;
  return image;
}

} // namespace

HCURSOR ui_program_cursor(UINT id)
{
  if (id > 0xFFFF || !UsableImage(id))
    return nullptr;
  return reinterpret_cast<HCURSOR>(kProgramCursorBase + id);
}

bool ui_show_program_cursor(HCURSOR cursor)
{
  const std::uintptr_t v = reinterpret_cast<std::uintptr_t>(cursor);
  if (v < kProgramCursorBase || v > kProgramCursorBase + 0xFFFF)
    return false;
  const UINT id = UINT(v - kProgramCursorBase);
  // A handle in the range whose image cannot be used still counts as a program cursor: the backend
  // is not called, yet the result is true.
  if (const UiImage* image = UsableImage(id))
    ui_backend().SetCursorImage(id, *image);
  return true;
}
