/*
 * Keeps one table from type and id to a raw data pointer, which registration fills and the string
 * and bitmap loaders read. The table does not own or copy the data.
 */
#include "platform/ui/UiResources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {

std::mutex g_mutex; // guards the table
// Built on first use, so static initialisers in other units can register whatever their order.
std::map<std::pair<int, UINT>, const void*>& Table()
{
  static std::map<std::pair<int, UINT>, const void*> table;
  return table;
}

} // namespace

bool ui_register_resource(UiResourceType type, UINT id, const void* data)
{
  if (!data)
    return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  // emplace leaves an existing entry alone: the first registration wins.
  return Table().emplace(std::make_pair(int(type), id), data).second;
}

const void* ui_find_resource(UiResourceType type, UINT id)
{
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Table().find({ int(type), id });
  return it == Table().end() ? nullptr : it->second;
}

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int size)
{
  const char* text = static_cast<const char*>(ui_find_resource(UiResourceType::String, id));
  if (!buffer || size <= 0)
    return 0;
  buffer[0] = 0;
  if (!text)
    return 0;
  // With size 4, "Hello" gives "Hel" and returns 3.
  const int n = std::min<int>(int(std::strlen(text)), size - 1);
  std::memcpy(buffer, text, std::size_t(n));
  buffer[n] = 0;
  return n;
}

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name)
{
  if (!IS_INTRESOURCE(name))
    return nullptr;
  const UiImage* image = ui_find_image(UiResourceType::Bitmap, UINT(reinterpret_cast<std::uintptr_t>(name)));
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
    return nullptr;
  return CreateBitmap(image->width, image->height, 1, 32, image->pixels);
}
