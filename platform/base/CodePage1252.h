#pragma once
// Code page 1252 (the Windows character set of western Europe), which stands in for the active
// ANSI code page, and the two Win32 conversions between it and 16-bit text.

#include "platform/base/Win32Types.h"

using WCHAR = char16_t;

constexpr UINT CP_ACP = 0;
constexpr UINT kCodePage1252 = 1252;

// The 16-bit character of a code page 1252 byte. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the control characters of the same number.
char16_t cp1252_to_unicode(unsigned char byte);
// The code page 1252 byte of a 16-bit character, or -1 when the code page has none.
int unicode_to_cp1252(char16_t unit);

// WideCharToMultiByte for CP_ACP and 1252 (flags are ignored; there is no best-fit mapping).
// wideCount -1 converts up to and including the terminator. Characters without a byte, and
// each surrogate pair, become the default character ('?' when defaultChar is null) and set
// *usedDefault. outSize 0 returns the bytes needed. Returns the bytes written, or 0 with the
// last error set: ERROR_INSUFFICIENT_BUFFER when out is too small, ERROR_INVALID_PARAMETER for
// another code page, a null text or a count of 0 or below -1.
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideCount, LPSTR out, int outSize,
  LPCSTR defaultChar, BOOL* usedDefault);

// MultiByteToWideChar for CP_ACP and 1252, with the same counting rules.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int count, WCHAR* out, int outSize);
