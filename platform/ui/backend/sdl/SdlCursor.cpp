// The program's own cursors on SDL2: colour cursors made once per resource from its pixels.

#include <SDL.h>

#include "platform/ui/backend/sdl/SdlBackend.h"
#include "platform/ui/core/UiResources.h"

void SdlBackend::SetCursorImage(UINT id, const UiImage& image)
{
  SDL_Cursor*& c = m_imageCursors[id];
  if (!c) {
    // The resource's pixels are blue, green, red, alpha in memory: 0xAARRGGBB as 32-bit words.
    SDL_Surface* s = SDL_CreateRGBSurfaceFrom(const_cast<std::uint32_t*>(image.pixels), image.width, image.height, 32,
      image.width * 4, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u);
    if (!s)
      return;
    const int hx = image.hotSpot.x < 0 || image.hotSpot.x >= image.width ? 0 : int(image.hotSpot.x);
    const int hy = image.hotSpot.y < 0 || image.hotSpot.y >= image.height ? 0 : int(image.hotSpot.y);
    c = SDL_CreateColorCursor(s, hx, hy); // copies the pixels
    SDL_FreeSurface(s);
    if (!c) {
      m_imageCursors.erase(id);
      return;
    }
  }
  SDL_SetCursor(c);
}
