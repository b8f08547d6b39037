#pragma once
// Global memory blocks: the handles through which the clipboard, dropped-file lists and codec
// parameter blocks pass memory between the system and the platform.
//
// A fixed block (GMEM_FIXED) is its own handle: the handle is the address of its bytes, and
// locking it returns that address without counting. A movable block (GMEM_MOVEABLE) has a
// handle of its own that is never an address; GlobalLock counts locks and GlobalUnlock undoes
// one. Bytes never move here, so a pointer from GlobalLock stays valid until GlobalFree.
//
// Every handle is checked against the table of live blocks: a freed, foreign or made-up handle
// is refused (null, 0 or FALSE with ERROR_INVALID_HANDLE) and never dereferenced. Handles are
// never reused while the process runs. All calls may be made from any thread; one mutex guards
// the table.

#include <cstddef>

#include "platform/base/LastError.h"
#include "platform/base/Win32Types.h"

using HGLOBAL = HANDLE;
using SIZE_T = std::size_t;

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

constexpr DWORD ERROR_NOT_LOCKED = 158;

// A new block of bytes bytes (0 is allowed and gives an empty block), zeroed with
// GMEM_ZEROINIT. Null with ERROR_NOT_ENOUGH_MEMORY when the memory is not there, or with
// ERROR_INVALID_PARAMETER for flags other than those above.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The address of the block's bytes; a movable block counts one more lock.
LPVOID GlobalLock(HGLOBAL block);
// Undoes one lock of a movable block: TRUE while locks remain; FALSE with ERROR_SUCCESS when the
// last lock went, with ERROR_NOT_LOCKED when the block was not locked (a fixed block always).
BOOL GlobalUnlock(HGLOBAL block);
// Frees the block (locked or not); null on success, the handle itself when it names no block.
HGLOBAL GlobalFree(HGLOBAL block);
// The block's size in bytes as allocated; 0 when the handle names no block.
SIZE_T GlobalSize(HGLOBAL block);

// Whether the handle names a live block (a test that touches nothing and sets no error).
bool global_memory_is_block(HGLOBAL block);
// The number of live blocks, for tests that check that a path frees what it allocates.
std::size_t global_memory_block_count();
