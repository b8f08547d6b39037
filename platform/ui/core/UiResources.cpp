/*
 * Keeps one process-wide table from type and id to registered data, and serves strings, bitmaps
 * and icons from it. Lookups hold the mutex only while searching and return the registered pointer
 * itself. Bitmaps are copied into new GDI objects that the caller owns, whereas an icon handle is
 * just a number made of id and size, which ui_icon_from_handle takes apart again.
 */
#include "platform/ui/core/UiResources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gdi/WinGdi.h"
#include "platform/ui/core/WinCtrl.h"

namespace {

// Icons of the system's size are 0x200000 + id; icons of another size 0x40000000 + size << 16
// + id.
constexpr std::uintptr_t kIconBase = 0x200000;
constexpr std::uintptr_t kSizedIconBase = 0x40000000;
// The largest size with the largest id gives 0x7FFFFFFF, so sized handles stay within 31 bits.
constexpr int kMaxIconSize = 0x3FFF;
constexpr int kSystemIconSize = 32;

const UiImage* ResourceImage(UiResourceType type, LPCSTR name)
{
  if (!IS_INTRESOURCE(name))
    return nullptr;
  const UiImage* image = ui_find_image(type, UINT(reinterpret_cast<std::uintptr_t>(name)));
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0)
    return nullptr;
  return image;
}

// The resource's pixels (rows top-down) in a bottom-up 32-bit section, as sections of bitmap
// resources are laid out.
HBITMAP DibSection(const UiImage& image)
{
  BITMAPINFO info {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = image.width;
  info.bmiHeader.biHeight = image.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits)
    return bitmap;
  auto* rows = static_cast<std::uint32_t*>(bits);
  const std::size_t width = std::size_t(image.width);
  // Turns the rows over: of three rows, source row 0 lands in row 2. Rows of 32-bit pixels need no
  // padding, so width * 4 bytes is the whole row.
  for (int y = 0; y < image.height; ++y)
    std::memcpy(rows + std::size_t(image.height - 1 - y) * width, image.pixels + std::size_t(y) * width, width * 4);
  return bitmap;
}

std::mutex g_mutex; // guards the table
// Built on first use, so registrations from static initialisers work in whatever order the files
// are initialised.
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
  // The first registration wins: emplace leaves an existing entry untouched and reports false.
  return Table().emplace(std::make_pair(int(type), id), data).second;
}

const void* ui_find_resource(UiResourceType type, UINT id)
{
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = Table().find({ int(type), id });
  return it == Table().end() ? nullptr : it->second;
}

std::vector<UINT> ui_resource_ids(UiResourceType type)
{
  std::lock_guard<std::mutex> lock(g_mutex);
  std::vector<UINT> ids;
  for (const auto& [key, data] : Table())
    if (key.first == int(type))
      ids.push_back(key.second);
  return ids;
}

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int size)
{
  const char* text = static_cast<const char*>(ui_find_resource(UiResourceType::String, id));
  if (!buffer || size <= 0)
    return 0;
  // Emptied before the text is checked, so a missing string leaves a valid empty buffer.
  buffer[0] = 0;
  if (!text)
    return 0;
  // With size 4, "Hello" is cut to "Hel" and the result is 3.
  const int n = std::min<int>(int(std::strlen(text)), size - 1);
  std::memcpy(buffer, text, std::size_t(n));
  buffer[n] = 0;
  return n;
}

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name)
{
  const UiImage* image = ResourceImage(UiResourceType::Bitmap, name);
  return image ? CreateBitmap(image->width, image->height, 1, 32, image->pixels) : nullptr;
}

HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int, UINT flags)
{
  if (type == IMAGE_BITMAP) {
    const UiImage* image = ResourceImage(UiResourceType::Bitmap, name);
    if (!image)
      return nullptr;
    if (flags & LR_CREATEDIBSECTION)
      return DibSection(*image);
    return CreateBitmap(image->width, image->height, 1, 32, image->pixels);
  }
  if (type != IMAGE_ICON || !IS_INTRESOURCE(name) || cx < 0)
    return nullptr;
  // Loaded only to learn whether the icon exists; the handle returned is built below with its
  // size.
  HICON icon = LoadIconA(instance, name);
  if (!icon)
    return nullptr;
  int size = cx;
  if (size == 0) {
    const UiImage* image = ResourceImage(UiResourceType::Icon, name);
    size = (flags & LR_DEFAULTSIZE) || !image ? GetSystemMetrics(SM_CXICON) : image->width;
  }
  return ui_icon_handle(UINT(reinterpret_cast<std::uintptr_t>(name)), size);
}

HICON ui_icon_handle(UINT id, int size)
{
  if (id > 0xFFFF || size < 0 || size > kMaxIconSize)
    return nullptr;
  // Sizes 0 and 32 share one handle, which decodes to size 0.
  if (size == 0 || size == kSystemIconSize)
    return reinterpret_cast<HICON>(kIconBase + id);
  // Id 5 at 48 pixels gives 0x40300005; decoding reads 5 from the low 16 bits and 0x30 = 48 above
  // the base.
  return reinterpret_cast<HICON>(kSizedIconBase + (std::uintptr_t(size) << 16) + id);
}

bool ui_icon_from_handle(HICON icon, UINT& id, int& size)
{
  const std::uintptr_t v = reinterpret_cast<std::uintptr_t>(icon);
  // The bare base would mean id 0, which is refused here and in the sized range alike.
  if (v > kIconBase && v <= kIconBase + 0xFFFF) {
    id = UINT(v - kIconBase);
    size = 0;
    return true;
  }
  if (v >= kSizedIconBase && v < kSizedIconBase + (std::uintptr_t(kMaxIconSize + 1) << 16)) {
    id = UINT(v & 0xFFFF);
    size = int((v - kSizedIconBase) >> 16);
    return id != 0 && size > 0;
  }
  return false;
}
