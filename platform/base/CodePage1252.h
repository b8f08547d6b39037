#pragma once
// Code page 1252 (the Windows character set of western Europe), which stands in for the active
// ANSI code page, and the two Win32 conversions between it and 16-bit text.

#include <cstddef>
#include <string>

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

// Characters the code page lacks, carried inside the program's text.
//
// A name the program is given (an entry on disk, an argument, a dropped file, typed text) may
// hold characters code page 1252 lacks (Cyrillic, Japanese, ...) and bytes that are not UTF-8.
// The program holds each such character as a carried character in the five bytes the code page
// leaves unassigned: the mark 0x81, then digits 0x8D, 0x8F, 0x90, 0x9D (0 to 3): a class digit
// c and then 5, 6, 8 or 11 digits (c = 0 to 3) of the character's number, the most significant
// first; class 0 counts from U+0100 (Latin Extended, Greek and Cyrillic letters take 7 bytes),
// the others from 0. A byte that is not UTF-8 is carried as the number 0xDC00 plus the byte.
// Only characters without a byte of their own are carried (and '\\' and '?', which names carry),
// so each character has exactly one form and equal names are equal strings; the carried form of
// any other character (a '/', an 'A') reads as a letter that is not known.
//
// So a carried character survives what the program does with its strings: copies, joins, cuts
// at separators and dots, ASCII case changes, the value framework's 16-bit text (the five bytes
// map to U+0081 ... U+009D and back). It shows as one '?' (the mark; its digits show as
// nothing) and is never a wildcard. Stored files keep plain Windows-1252 (cp1252_plain).
// A mark without a complete, valid carried character after it (a string cut inside one) is a
// letter that is not known, as a '?' that came from elsewhere is.
constexpr unsigned char kCarriedMark = 0x81;

// The four digit bytes (0x8D, 0x8F, 0x90, 0x9D).
bool cp1252_is_carried_digit(unsigned char byte);
// The mark or a digit: one of the five bytes the code page leaves unassigned.
bool cp1252_is_carrier_byte(unsigned char byte);
// Whether text (length bytes) is a carried character begun and not yet whole: the mark, then
// fewer digits than its class digit asks for (typed text arrives a byte at a time).
bool cp1252_is_carried_start(const char* text, std::size_t length);

// One character of held text.
struct Cp1252Char {
  enum class Kind {
    Plain,   // a byte of the code page (also '?'): code is its byte
    Carried, // a carried character: code is its number
    Unknown, // a mark without a valid carried character after it
    Digit,   // a digit byte outside a carried character; it stands for nothing
  };
  Kind kind { Kind::Plain };
  int length { 1 }; // bytes
  char32_t code { 0 };
};

// The character at text (length bytes left, length >= 1).
Cp1252Char cp1252_read_char(const char* text, std::size_t length);
// Calls visit(const Cp1252Char&) for each character of a text (null: none).
template <typename Visit> void cp1252_for_each_char(const char* text, Visit visit)
{
  const std::size_t length = text ? std::char_traits<char>::length(text) : 0;
  for (std::size_t i = 0; i < length;) {
    const Cp1252Char ch = cp1252_read_char(text + i, length - i);
    visit(ch);
    i += std::size_t(ch.length);
  }
}
// Appends the carried form of code: a Unicode scalar value, or 0xDC00 plus a byte that is not
// UTF-8; a '?' for a code that is not carried.
void cp1252_append_carried(std::string& out, char32_t code);
// The text with each carried or unknown character replaced by replacement and stray digits
// dropped: the plain Windows-1252 that stored files keep ('?'), or the unknown letter that
// stands in for a carried one where it does not fit (kCarriedMark). Null gives "".
std::string cp1252_plain(const char* text, char replacement = '?');
// The character a byte of held text shows as: the mark '?', a digit nothing (0), any other byte
// its character.
char32_t cp1252_shown(unsigned char byte);
