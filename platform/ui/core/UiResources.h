#pragma once
// The program's resources as tables in C++ source: dialog templates (rectangles in dialog
// units), menus, bitmaps, icons and cursors (32-bit pixels made by us), strings and tool bars,
// each found by type and numeric id. The tables that hold the actual resources register them
// at start-up; the dialog, menu and tool-bar code reads them through the lookups here.
// Registration and lookup are safe from any thread; registered data must live for the process.

#include <cstdint>
#include <vector>

#include "platform/ui/core/WinUser.h"

enum class UiResourceType { Cursor = 1, Bitmap = 2, Icon = 3, Menu = 4, Dialog = 5, String = 6, Toolbar = 241 };

struct UiDialogItem {
  LPCSTR className { nullptr }; // "Button", "Edit", "Static", ... or a registered class
  LPCSTR text { nullptr };
  WORD id { 0 };
  DWORD style { 0 };
  DWORD exStyle { 0 };
  short x { 0 }, y { 0 }, cx { 0 }, cy { 0 }; // dialog units
};

struct UiDialogTemplate {
  DWORD style { 0 };
  DWORD exStyle { 0 };
  short x { 0 }, y { 0 }, cx { 0 }, cy { 0 }; // dialog units
  LPCSTR caption { nullptr };
  LPCSTR fontFace { nullptr };
  WORD fontPoints { 0 };
  const UiDialogItem* items { nullptr };
  int itemCount { 0 };
};

struct UiMenuItem {
  LPCSTR text { nullptr }; // null for a separator
  UINT id { 0 };
  UINT flags { 0 };
  const UiMenuItem* popup { nullptr }; // items of a submenu
  int popupCount { 0 };
};

struct UiMenuTemplate {
  const UiMenuItem* items { nullptr };
  int count { 0 };
};

// Pixels of a bitmap, icon or cursor: blue, green, red, alpha; rows top-down.
struct UiImage {
  int width { 0 };
  int height { 0 };
  const std::uint32_t* pixels { nullptr };
  POINT hotSpot {}; // cursors
};

struct UiToolbarTemplate {
  WORD bitmapId { 0 };
  int buttonWidth { 0 };
  int buttonHeight { 0 };
  const UINT* ids { nullptr }; // 0 for a separator
  int count { 0 };
};

// Registers data under a type and id; false when the id is taken or the data is null.
bool ui_register_resource(UiResourceType type, UINT id, const void* data);
const void* ui_find_resource(UiResourceType type, UINT id);
// The ids registered under a type, ascending.
std::vector<UINT> ui_resource_ids(UiResourceType type);
inline const UiDialogTemplate* ui_find_dialog(UINT id) { return static_cast<const UiDialogTemplate*>(ui_find_resource(UiResourceType::Dialog, id)); }
inline const UiMenuTemplate* ui_find_menu(UINT id) { return static_cast<const UiMenuTemplate*>(ui_find_resource(UiResourceType::Menu, id)); }
inline const UiImage* ui_find_image(UiResourceType type, UINT id) { return static_cast<const UiImage*>(ui_find_resource(type, id)); }
inline const UiToolbarTemplate* ui_find_toolbar(UINT id) { return static_cast<const UiToolbarTemplate*>(ui_find_resource(UiResourceType::Toolbar, id)); }
// Strings are registered as const char*.
inline bool ui_register_string(UINT id, const char* text) { return ui_register_resource(UiResourceType::String, id, text); }

// Copies a string resource (at most size - 1 characters and a terminating NUL); its length, or
// 0 when there is none.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
// A new 32-bit bitmap of a bitmap resource, or null.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);

// LoadImageA's flags.
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT LR_SHARED = 0x8000;

// A resource image by id (IMAGE_BITMAP or IMAGE_ICON; names that are not ids and other types
// give null). A bitmap keeps its own size: with LR_CREATEDIBSECTION it is a 32-bit bottom-up
// DIB section whose bits GetObject reaches, else a plain bitmap as LoadBitmapA gives. An icon
// (the program's own or a system icon with a null instance) is drawn cx x cy pixels by default;
// cx 0 means the system's icon size with LR_DEFAULTSIZE, the image's own size without it.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags)
{
  return LoadImageA(instance, name, type, cx, cy, flags);
}

// Icon handles name their resource: the id and the size they are drawn at by default (0: the
// system's icon size). Decoding gives false for a handle that is no icon.
HICON ui_icon_handle(UINT id, int size);
bool ui_icon_from_handle(HICON icon, UINT& id, int& size);
