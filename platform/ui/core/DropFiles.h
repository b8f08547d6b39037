#pragma once
// Files dropped on a window from the desktop.
//
// A window takes drops when it or one of its ancestors has WS_EX_ACCEPTFILES (DragAcceptFiles).
// The backend reports a drop with ui_input_drop_files (the SDL2 backend from its drop events;
// tests call it directly, as with all injected input); the nearest accepting window at the drop
// point gets WM_DROPFILES posted, with wParam an HDROP: a global memory block holding a DROPFILES
// record, the drop point and the names. The window owns the block from then on and frees it
// with DragFinish. A drop on a disabled window (a modal dialog is running) or on a window that
// takes none is discarded.
//
// Names reach the system in its character set (code page 1252, as the file calls expect); a
// character the code page lacks becomes '?', which the file calls resolve again.

#include <string>
#include <vector>

#include "platform/base/GlobalMemory.h"
#include "platform/ui/core/WinUser.h"

using HDROP = HGLOBAL;

// The record at the start of an HDROP block: the names start at offset files, each ends with a
// zero, and an empty name ends the list. pt is in client coordinates of the receiving window;
// nonClient is set when the drop hit its frame. Only narrow names are written (wide FALSE).
struct DROPFILES {
  DWORD pFiles { 0 };
  POINT pt {};
  BOOL fNC { FALSE };
  BOOL fWide { FALSE };
};
static_assert(sizeof(DROPFILES) == 20);

// Sets or clears WS_EX_ACCEPTFILES.
void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of names. buffer null: the length of name index without its
// terminator. Otherwise copies at most size - 1 characters of name index and a terminator and
// returns the characters copied. 0 for an index past the end or a block that is not an HDROP.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
inline UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) { return DragQueryFileA(drop, index, buffer, size); }
// The drop point in client coordinates of the receiving window; TRUE when it lies in the client
// area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
// Frees the block.
void DragFinish(HDROP drop);

// Input of the window layer (UI thread): files given by native path (UTF-8) were dropped at a
// screen point. topLevel, when known, is the top-level window the desktop reported the drop on;
// a point outside it (the desktop could not say where) counts as a drop on its client area.
// Returns the window WM_DROPFILES was posted to, or null when the drop was discarded.
HWND ui_input_drop_files(HWND topLevel, POINT screen, const std::vector<std::string>& nativePaths);
