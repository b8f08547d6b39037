#pragma once
// The system's own text formatter. Its format language resembles printf but differs: every
// conversion is one letter (either case), widths and counts are int arguments rather than digits
// in the format, floating-point values are written in single precision unless the '^' flag asks
// for double, and there are conversions for aligned and trimmed text ("%l", "%r", "%c", "%m",
// "%n"), thousands separators ("%k") and fixed-count hexadecimal ("%h", "%p"). Flags between
// '%' and the letter: '.' (length, decimals or cut mark), '0' (zero fill of "%i") and '^'.
//
// Arguments: integers and characters as int, strings as const char* (null prints as empty),
// floating-point values as double. The whole text never exceeds kSysFormatMaxChars characters;
// output beyond that is dropped without notice. Note the argument order: format, then buffer.

#include <cstdarg>

constexpr int kSysFormatMaxChars = 255;
// Buffers handed to the formatter hold at least this many bytes.
constexpr int kSysFormatBufferSize = kSysFormatMaxChars + 1;
// Replaces the last character of a cut field when the '.' flag asks for the mark.
constexpr unsigned char kSysFormatCutMark = 0xFA;

// Appends the formatted text to the text already in the buffer, so that the whole stays within
// kSysFormatMaxChars characters. Nothing when the format or the buffer is null.
void sys_vsprintf_cat(const char* format, char* buffer, va_list args);
// Empties the buffer, then sys_vsprintf_cat. Nothing for a null buffer.
void sys_vsprintf(const char* format, char* buffer, va_list args);
void sys_sprintf(const char* format, char* buffer, ...);
// Copies the text with its terminator (null copies ""); nothing for a null buffer.
void sys_strcpy(const char* text, char* buffer);
