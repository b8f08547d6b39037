#pragma once
// The 16-bit form of value texts and their length in letters.
//
// The program holds texts as Windows-1252 bytes in which a character the code page lacks is
// carried (platform/base/CodePage1252.h); values keep 16-bit text. The two forms turn into each
// other without loss, so a path or a name stored in a value comes back as it went in:
// - a byte of the code page becomes its Unicode character (0x8A becomes U+0160 'Š');
// - a carried character becomes itself (a surrogate pair above U+FFFF; a byte that is not UTF-8
//   the unit 0xDC00 plus the byte);
// - what would meet another character in 16-bit text keeps its bytes, each as the unit of the
//   same number (U+0081 ... U+009D): the '\\' and '?' that names carry (the plain ones are other
//   characters), a carried character of the five unassigned bytes, and a mark or a digit outside
//   a carried character.
// The DSP character set plays no part: it lacks some thirty Windows-1252 letters.

#include <cstdint>

#include "system/defines/XAString.h"

XAWString value_text_wide(const char* text);
XAString<char> value_text_narrow(const char16_t* text);

// Lengths of value texts count letters: a surrogate pair and a carried character kept as its
// bytes are one letter each.
int32_t value_text_letters(const XAWString& text);
// The units of the first letters of a text (all of its units when it has no more letters).
int32_t value_text_units_of_letters(const XAWString& text, int32_t letters);
