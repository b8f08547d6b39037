/*
 * Maps the Windows scalar names to standard C++ types, with fixed widths where the layout matters,
 * so the same declarations hold whatever width the host gives to long. The records start out
 * zeroed through their member initialisers, while the union does not. The constexpr helpers at the
 * end pack and split 32-bit values by shifts, so their results do not depend on byte order.
 */
#pragma once
// Scalar types and small records of the Windows interfaces the system was written against.
// Sizes follow the 32-bit Windows data model where stored files or the network depend on them
// (DWORD and LONG are 32 bits, WORD 16 bits).

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using HANDLE = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using COLORREF = DWORD;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct POINT {
  LONG x { 0 };
  LONG y { 0 };
};

struct SIZE {
  LONG cx { 0 };
  LONG cy { 0 };
};

struct RECT {
  LONG left { 0 };
  LONG top { 0 };
  LONG right { 0 };
  LONG bottom { 0 };
};

struct FILETIME {
  DWORD dwLowDateTime { 0 };
  DWORD dwHighDateTime { 0 };
};

struct SYSTEMTIME {
  WORD wYear { 0 };
  WORD wMonth { 0 };
  WORD wDayOfWeek { 0 };
  WORD wDay { 0 };
  WORD wHour { 0 };
  WORD wMinute { 0 };
  WORD wSecond { 0 };
  WORD wMilliseconds { 0 };
};

// Has no default initialisers, so a plain local is indeterminate until written. On a little-endian
// host LowPart overlays the low half of QuadPart, and HighPart carries the sign.
union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

struct GUID {
  DWORD Data1 { 0 };
  WORD Data2 { 0 };
  WORD Data3 { 0 };
  BYTE Data4[8] {};
};

// Both halves widen to DWORD before the shift, so a high word of 0x8000 or more never reaches a
// sign bit: low 0x5678 and high 0x1234 give 0x12345678.
constexpr DWORD MAKELONG(WORD low, WORD high) { return DWORD(low) | (DWORD(high) << 16); }
constexpr WORD LOWORD(DWORD v) { return WORD(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return WORD((v >> 16) & 0xFFFF); }
// Red takes the lowest byte: (255, 128, 0) gives 0x000080FF.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16); }
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }
