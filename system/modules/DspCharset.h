#pragma once
// The DSP character set and the escape encoding of 16-bit text.
//
// The DSPs speak a single-byte character set of their own, based on code page 850; the program
// works in the Windows character set (Windows-1252). The 16-bit text made here keeps most bytes
// 0x80 to 0x9F as units of the same number, and the way back goes through the DSP table, which
// loses letters: value texts convert with values/messages/ValueText.h instead.
// Inside byte strings the pair 0x01 0x01 opens a raw stretch and 0x01 0x02 closes it; the
// conversions between the DSP and Windows character sets copy raw stretches and their markers
// unchanged. Escaped 16-bit text starts with the opening pair, so it passes those conversions
// untouched: 0x01 0x01, then per unit c one byte c below 128, otherwise the three bytes
// (c >> 14) | 0x80, ((c >> 7) & 0x7F) | 0x80, (c & 0x7F) | 0x80.
//
// The tables are built by a static initialiser before any thread runs (and by any conversion
// that finds them missing); afterwards they are only read.

#include <array>
#include <cstdint>

#include "system/defines/XAString.h"

// Modes of XAString<char>::ConstructFromWide.
enum class WideConversion : int {
  Default = 0,           // as AnsiViaDsp
  Dsp = 1,               // DSP codes, one byte per unit
  AnsiViaDsp = 2,        // Windows bytes that the DSP table gives
  EscapedDefault = 3,    // as EscapedAnsiViaDsp
  EscapedDsp = 4,        // escaped when a unit has no DSP code, else as Dsp
  EscapedAnsiViaDsp = 5, // escaped when a unit has no DSP code, else as AnsiViaDsp
  ActiveCodePage = 6,    // the platform's conversion to the active ANSI code page
};

constexpr unsigned char kRawMarker = 0x01;
constexpr unsigned char kRawOpen = 0x01;  // second byte of the opening pair
constexpr unsigned char kRawClose = 0x02; // second byte of the closing pair

// Entry c: the Windows-1252 byte of DSP code c, 0 when the code has no Windows character.
extern const std::array<unsigned char, 256> dsp_code_table;

void dsp_charset_init();

// The DSP code of a 16-bit unit in the low byte of the result; 0 when it has none.
int dsp_char_from_unicode(char16_t unit);

// Windows text to DSP text and back, of the same length (the output may be the input); bytes
// without a counterpart become a blank. Null input writes the empty text.
//
// About thirty Windows-1252 characters (Š Œ Ž š œ ž Ÿ – — • † ‰ ™ × ÷ ± ...) and the five bytes of
// carried letters have no DSP code, so the way to the DSP character set loses letters and two
// names can come out alike. It is for texts sent to a DSP and records kept in its character set,
// never for a path or a name compared with another.
void ansi_to_dsp_str(const char* text, char* out);
void dsp_to_ansi_str(const char* text, char* out);

// XAString<char>::ToDspCharset under a name that says what it does, for the call sites.
inline XAString<char> dsp_text_losing_letters(const XAString<char>& text) { return text.ToDspCharset(); }

// Windows text to 16-bit text (one unit per byte); a 0 result takes the default unit.
void ansi_to_unicode_str(const char* text, char16_t* out, char16_t defaultUnit);
// 16-bit text to DSP text; units without a DSP code take the default byte.
void unicode_to_dsp_str(const char16_t* text, char* out, char defaultByte);
// 16-bit text to Windows text through the DSP character set; units without a Windows byte that
// way take the default byte.
void unicode_to_ansi_via_dsp_str(const char16_t* text, char* out, char defaultByte);

// True when some unit has no DSP code.
bool wide_needs_escape(const char16_t* text);
// Bytes of the escaped text without terminator: 2 + 1 per unit below 128 + 3 per other unit;
// 0 for a null or empty text.
int wide_escape_size(const char16_t* text);
// Writes the escaped text into out, which holds size + 1 bytes, stopping before a unit that does
// not fit. Returns the bytes written without the terminator; -1 for a null buffer or a negative
// size.
int wide_escape_encode(const char16_t* text, char* out, int size);
