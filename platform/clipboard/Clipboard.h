#pragma once
// The clipboard, kept in this process: formats and their global memory blocks
// (platform/base/GlobalMemory.h). Pictures (CF_DIB) and any other format live only here; the
// desktop's clipboard is not reached, so a copied picture can be pasted into this program only.
//
// Ownership: SetClipboardData hands the block to the clipboard; the clipboard frees it when the
// format is replaced or the clipboard emptied. GetClipboardData lends the clipboard's block:
// the caller reads it while the clipboard is open and never frees it.
//
// One thread at a time has the clipboard open: OpenClipboard fails with ERROR_ACCESS_DENIED
// while another thread has it. GetClipboardData, SetClipboardData and EmptyClipboard need it
// open by the calling thread. All calls may be made from any thread; one mutex guards the store.
// The clipboard needs no window: the windows given to it are only remembered.

#include "platform/base/GlobalMemory.h"

struct HWND__;
using HWND = HWND__*;

// Standard formats.
constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_DIB = 8;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_HDROP = 15;

constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// Opens the clipboard for the calling thread (again, when it has it open already); owner may be
// null. FALSE with ERROR_ACCESS_DENIED while another thread has it open.
BOOL OpenClipboard(HWND owner);
// Closes it; FALSE with ERROR_CLIPBOARD_NOT_OPEN when the calling thread does not have it open.
BOOL CloseClipboard();
// Frees every format's block; the window that opened the clipboard becomes its owner.
BOOL EmptyClipboard();
// Puts a global memory block on the clipboard as format, replacing (and freeing) the block the
// format had; other formats stay. Returns the block, or null when the clipboard is not open
// (ERROR_CLIPBOARD_NOT_OPEN), the format is 0 or the block is not a live global memory block
// (ERROR_INVALID_PARAMETER, ERROR_INVALID_HANDLE). Rendering on request (a null block) is not
// offered. On failure the block stays the caller's.
HANDLE SetClipboardData(UINT format, HANDLE block);
// The clipboard's block of format, or null when the format is not there or the clipboard is
// not open (ERROR_CLIPBOARD_NOT_OPEN).
HANDLE GetClipboardData(UINT format);
// Whether the clipboard holds format; the clipboard need not be open.
BOOL IsClipboardFormatAvailable(UINT format);
// The window given to the OpenClipboard that last emptied the clipboard.
HWND GetClipboardOwner();
