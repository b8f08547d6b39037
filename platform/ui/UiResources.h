#pragma once
// The program's resources as tables in C++ source: dialog templates (rectangles in dialog
// units), menus, bitmaps, icons and cursors (32-bit pixels made by us), strings and tool bars,
// each found by type and numeric id. The tables that hold the actual resources register them
// at start-up; the dialog, menu and tool-bar code reads them through the lookups here.
// Registration and lookup are safe from any thread; registered data must live for the process.

#include <cstdint>

#include "platform/ui/WinUser.h"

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
