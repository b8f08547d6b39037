#pragma once
// Fixed-layout number, time, timecode and date texts.
//
// The writers put their text into the caller's buffer and terminate it. Several leave leading
// blanks (a sign position or right alignment); the formatter drops them. Widths, counts and
// decimals are 0 or more; a caller that gives a width w needs w + 1 bytes of buffer for the
// integer writers. The floating-point writers need at most kNumberTextMaxChars bytes whatever
// their arguments (the integer part of a double has at most 309 digits, decimals are capped at
// the power tables). Values that are not finite are written as "INF", "-INF" or "NAN".

#include <cstdint>

// Bytes that any single floating-point writer may use, terminator included.
constexpr int kNumberTextMaxChars = 600;

// Largest decimal counts the single- and double-precision writers honour (the power tables).
constexpr int kFloatMaxDecimals = 11;
constexpr int kDoubleMaxDecimals = 19;

// The decimal right-aligned in exactly width characters: blanks, then '-' directly before the
// digits of a negative value. Digits that do not fit are dropped from the left (the lowest stay)
// and then there is no sign. Width 0 gives the empty text.
void fmt_int_right(char* buffer, std::int32_t value, int width);

// Exactly count upper-case hexadecimal digits, lowest nibble rightmost; digits beyond the
// eighth of a negative value are 'F' (sign extension).
void fmt_hex(char* buffer, std::int32_t value, int count);

// x moved half a unit of the last decimal away from zero, in single or double precision.
float round_float(float x, int decimals);
double round_double(double x, int decimals);

// count = digits of the integer part of x (at least 1); decimals = what fills length
// characters beside sign, digits and point (not below 0).
void float_int_digits(float x, int length, int* count, int* decimals);
void double_int_digits(double x, int length, int* count, int* decimals);

// Fixed notation: the integer part in width + 1 characters, then a point and the decimals.
// A length above 0 gives the integer part all its digits and fits the decimals into length
// characters.
void fmt_float_fixed(char* buffer, float x, int width, int decimals, int length);
void fmt_double_fixed(char* buffer, double x, int width, int decimals, int length);

// Exponent notation: sign or blank, one digit, point, decimals (5 single, 14 double when 0 or
// out of range), 'E', sign and the exponent in two (single) or three (double) digits.
void fmt_float_exp(char* buffer, float x, int decimals);
void fmt_double_exp(char* buffer, double x, int decimals);

// General notation: exponent notation for very small or large magnitudes, otherwise fixed
// notation with about 6 (single) or 15 (double) significant digits and no trailing zeros
// (at least one decimal).
void fmt_float_gen(char* buffer, float x);
void fmt_double_gen(char* buffer, double x);

// Two digits of a value 0..99 (out-of-range values are brought into it); the blank variant
// writes a blank for a leading zero. Return the position after the two characters.
char* put_2digits(char* buffer, int value);
char* put_2digits_blank(char* buffer, int value);

// Hours, minutes and seconds as "hh:mm:ss" from hundredths of a second; hours of 100 and more
// are written with all their digits. The buffer needs 12 bytes.
void fmt_hms_cs(char* buffer, std::uint32_t hundredths);
// The same text in a buffer of the calling thread, overwritten by its next call.
const char* time_text_hms(std::uint32_t hundredths);

// "hh:mm:ss,ff" at 25 frames per second, or "--:--:--,--" for a negative count; hours of 100
// and more are written with all their digits. The buffer needs 15 bytes.
void fmt_timecode25(char* buffer, std::int32_t frames);
// The same text in a buffer of the calling thread, overwritten by its next call.
const char* timecode_text(std::int32_t frames);

// Chronological Julian day number of a proleptic Gregorian date (1 January 2000 is 2451545;
// there is no year 0, the year before 1 is -1). 0 for an invalid date; the days of a month are
// not checked (31 February counts as 3 March).
std::int32_t ymd_to_julian(int day, int month, int year);
// The date of a Julian day number; all three 0 for a day number of 0 or less.
void julian_to_ymd(std::int32_t julian, int* day, int* month, int* year);
// (year - 1990) << 9 | month << 5 | day; dates before 1990 give a negative year field.
std::int32_t julian_to_packed_date(std::int32_t julian);
// Julian day number of 1 January 1601, the origin of file times; computed once.
std::int32_t julian_day_1601();

// The runtime's offset of local time from UTC in seconds, positive west of Greenwich (standard
// time, no daylight saving). Read from the platform on first use and cached for the process.
std::int32_t tz_offset_init();
double tz_offset_seconds();
