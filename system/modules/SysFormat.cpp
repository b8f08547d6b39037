/*
 * Turns a format and its arguments into text of bounded length. sys_sprintf, sys_vsprintf and the
 * XAString members all end in sys_vsprintf_cat, which walks the format once and takes arguments in
 * the order the conversions name them. Numbers other than those of "%k" are first written into a
 * scratch array and then copied through an Output cursor; texts go to the cursor directly. The
 * cursor drops what no longer fits, and the terminator is written once, at the end.
 */
#include "system/modules/SysFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "system/defines/XAString.h"
#include "system/modules/NumberText.h"

namespace {

constexpr int kMaxWidth = 255;
constexpr int kHexDigitsFull = 8;
constexpr int kIntDigitsMax = 11;           // sign and ten digits of an int32
constexpr double kUnformattedLimit = 1e11;  // "%.u" falls back to general notation from here on
constexpr int kUnformattedWidth = 10;
constexpr int kUnformattedDecimals = 10;

// Output cursor with the room left. Once a character finds no room the text is full and
// formatting stops.
struct Output {
  char* p;
  int room;
  bool full { false };

  bool Put(char c)
  {
    // Only a refused character sets full. A text of exactly 255 characters leaves room at 0 with
    // full still false, so the format is read on until something more has to be written.
    if (room <= 0) {
      full = true;
      return false;
    }
    *p++ = c;
    --room;
    return true;
  }
  void PutChars(const char* s, int n)
  {
    for (int i = 0; i < n && Put(s[i]); ++i) {
    }
  }
  void PutText(const char* s) { PutChars(s, int(std::strlen(s))); }
  // A negative n writes nothing; "%l" relies on this when its text is longer than the field.
  void PutBlanks(int n)
  {
    for (int i = 0; i < n && Put(' '); ++i) {
    }
  }
};

// Flags may come in any order and may repeat, so "%.^f" equals "%^.f". A conversion ignores the
// flags it does not test.
struct Flags {
  bool dot { false };
  bool zero { false };
  bool twice { false }; // '^': double precision
};

// Keeps a caller's width between 0 and 255, so that the integer writers' width + 1 bytes fit the
// scratch array.
int ClampWidth(int width) { return std::min(std::max(width, 0), kMaxWidth); }

const char* SkipBlanks(const char* s)
{
  while (*s == ' ')
    ++s;
  return s;
}

// Length of s without its trailing blanks.
int TrimmedLength(const char* s)
{
  int n = int(std::strlen(s));
  while (n > 0 && s[n - 1] == ' ')
    --n;
  return n;
}

// A double in single precision; values beyond the float range become infinities.
float ToFloat(double x)
{
  if (std::isnan(x))
    return std::numeric_limits<float>::quiet_NaN();
  // The limits are tested before the cast because converting an out-of-range double to float is
  // undefined; 1e39 becomes infinity and prints as "INF".
  if (x > double(std::numeric_limits<float>::max()))
    return std::numeric_limits<float>::infinity();
  if (x < -double(std::numeric_limits<float>::max()))
    return -std::numeric_limits<float>::infinity();
  return float(x);
}

void PutNumberText(Output& out, const char* text) { out.PutText(SkipBlanks(text)); }

// Collects the characters from the lowest digit up and then writes them backwards. For -1234567
// the array holds "765,432,1-", which comes out as "-1,234,567". The comma is added only when
// another digit follows, so 123 gets none. Negating in 64 bits keeps the lowest int32 value
// representable.
void PutThousands(Output& out, std::int32_t value)
{
  std::int64_t v = value;
  std::uint64_t magnitude = std::uint64_t(v < 0 ? -v : v);
  char reversed[32];
  int n = 0;
  int digits = 0;
  do {
    if (digits > 0 && digits % 3 == 0)
      reversed[n++] = ',';
    reversed[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
    ++digits;
  } while (magnitude != 0);
  if (v < 0)
    reversed[n++] = '-';
  while (n > 0 && out.Put(reversed[--n])) {
  }
}

// Replaces the last character that a field wrote by the cut mark.
void MarkCut(Output& out, const char* fieldStart)
{
  // A field of width 0, or one that found no room, wrote nothing; without this test the mark would
  // overwrite the character before the field.
  if (out.p > fieldStart)
    out.p[-1] = char(kSysFormatCutMark);
}

} // namespace

// The call consumes args: the caller must not read from it again, only end it with va_end.
void sys_vsprintf_cat(const char* format, char* buffer, va_list args)
{
  if (!format || !buffer)
    return;
  const int used = int(std::strlen(buffer));
  // With 200 characters already present 55 more fit. A text already at or over the limit gets room
  // 0 and keeps its length.
  Output out { buffer + used, std::max(kSysFormatMaxChars - used, 0) };
  // Writers' scratch space; the floating-point writers need more than a field's 256 bytes.
  char number[kNumberTextMaxChars];

  const char* f = format;
  while (!out.full) {
    char c = *f++;
    if (c == 0)
      break;
    if (c != '%') {
      out.Put(c);
      continue;
    }
    Flags flags;
    for (;; ++f) {
      if (*f == '.')
        flags.dot = true;
      else if (*f == '0')
        flags.zero = true;
      else if (*f == '^')
        flags.twice = true;
      else
        break;
    }
    char letter = *f;
    // A format ending within a conversion stops here, before f could step past the terminator.
    if (letter == 0)
      break;
    ++f;
    // Setting bit 0x20 folds upper case to lower case. A letter without a case of its own is
    // written as it stands and takes no argument, which is how "%%" gives one percent sign.
    switch (letter | 0x20) {
    case 'd':
      fmt_int_right(number, va_arg(args, int), kIntDigitsMax);
      PutNumberText(out, number);
      break;
    case 'i': {
      int value = va_arg(args, int);
      int width = ClampWidth(va_arg(args, int));
      fmt_int_right(number, value, width);
      if (flags.zero)
        std::replace(number, number + width, ' ', '0');
      out.PutText(number);
      break;
    }
    case 'k':
      PutThousands(out, va_arg(args, int));
      break;
    case 'h':
      fmt_hex(number, va_arg(args, int), kHexDigitsFull);
      out.PutText(number);
      break;
    case 'p': {
      int value = va_arg(args, int);
      int count = std::min(std::max(va_arg(args, int), 1), kHexDigitsFull);
      fmt_hex(number, value, count);
      out.PutText(number);
      break;
    }
    case 'x':
      out.Put(char(va_arg(args, int) & 0xFF));
      break;
    case 'f': {
      double x = va_arg(args, double);
      int width = ClampWidth(va_arg(args, int));
      int decimals = ClampWidth(va_arg(args, int));
      // The length argument exists only with the '.' flag. Reading it without the flag would take
      // the argument of the next conversion.
      int length = flags.dot ? ClampWidth(va_arg(args, int)) : 0;
      if (flags.twice)
        fmt_double_fixed(number, x, width, decimals, length);
      else
        fmt_float_fixed(number, ToFloat(x), width, decimals, length);
      PutNumberText(out, number);
      break;
    }
    case 'e': {
      double x = va_arg(args, double);
      int decimals = flags.dot ? va_arg(args, int) : 0; // 0 selects the writer's default
      if (flags.twice)
        fmt_double_exp(number, x, decimals);
      else
        fmt_float_exp(number, ToFloat(x), decimals);
      PutNumberText(out, number);
      break;
    }
    case 'u': {
      double x = va_arg(args, double);
      int length = flags.dot ? ClampWidth(va_arg(args, int)) : 0;
      // NaN fails this comparison and so goes to general notation, as do infinities and a length
      // of 0.
      if (length > 0 && std::fabs(x) < kUnformattedLimit) {
        if (flags.twice)
          fmt_double_fixed(number, x, kUnformattedWidth, kUnformattedDecimals, length);
        else
          fmt_float_fixed(number, ToFloat(x), kUnformattedWidth, kUnformattedDecimals, length);
      } else if (flags.twice) {
        fmt_double_gen(number, x);
      } else {
        fmt_float_gen(number, ToFloat(x));
      }
      PutNumberText(out, number);
      break;
    }
    case 's': {
      const char* s = va_arg(args, const char*);
      out.PutText(s ? s : "");
      break;
    }
    case 'n': {
      const char* s = va_arg(args, const char*);
      s = SkipBlanks(s ? s : "");
      out.PutChars(s, TrimmedLength(s));
      break;
    }
    case 'm': {
      const char* s = va_arg(args, const char*);
      int width = ClampWidth(va_arg(args, int));
      s = s ? s : "";
      int length = int(std::strlen(s));
      const char* fieldStart = out.p;
      out.PutChars(s, std::min(length, width));
      // Compares with what was really written, so a text cut by the end of the buffer is marked as
      // well as one cut by its width. "abcdef" in width 4 becomes "abc" and the mark.
      if (flags.dot && length > int(out.p - fieldStart))
        MarkCut(out, fieldStart);
      break;
    }
    case 'l': {
      const char* s = va_arg(args, const char*);
      int width = ClampWidth(va_arg(args, int));
      s = SkipBlanks(s ? s : "");
      int length = int(std::strlen(s));
      const char* fieldStart = out.p;
      out.PutChars(s, std::min(length, width));
      out.PutBlanks(width - length);
      if (flags.dot && length > width && out.room > 0)
        MarkCut(out, fieldStart);
      break;
    }
    case 'r':
    case 'c': {
      const char* s = va_arg(args, const char*);
      int width = ClampWidth(va_arg(args, int));
      s = SkipBlanks(s ? s : "");
      int length = TrimmedLength(s);
      const char* fieldStart = out.p;
      if (length > width) {
        out.PutChars(s, width);
        if (flags.dot)
          MarkCut(out, fieldStart);
      } else {
        // "%c" gives an odd blank to the right side: a text of 5 in width 10 gets 2 blanks before
        // and 3 after. For "%r" nothing is left to add after the text.
        int before = (letter | 0x20) == 'r' ? width - length : (width - length) / 2;
        out.PutBlanks(before);
        out.PutChars(s, length);
        out.PutBlanks(width - length - before);
      }
      break;
    }
    default:
      out.Put(letter);
      break;
    }
  }
  *out.p = 0;
}

void sys_vsprintf(const char* format, char* buffer, va_list args)
{
  if (!buffer)
    return;
  // Done before the format is looked at, so a null format leaves an empty text.
  buffer[0] = 0;
  sys_vsprintf_cat(format, buffer, args);
}

void sys_sprintf(const char* format, char* buffer, ...)
{
  va_list args;
  va_start(args, buffer);
  sys_vsprintf(format, buffer, args);
  va_end(args);
}

void sys_strcpy(const char* text, char* buffer)
{
  if (!buffer)
    return;
  if (!text)
    text = "";
  // The formatter's length limit does not apply here: the buffer must hold the whole text and its
  // terminator, and the two must not overlap.
  std::memcpy(buffer, text, std::strlen(text) + 1);
}

template <typename CharT>
XAString<CharT> XAString<CharT>::FormatV(const char* format, va_list args)
  requires std::is_same_v<CharT, char>
{
  if (!format)
    return XAString();
  char buffer[kSysFormatBufferSize];
  sys_vsprintf(format, buffer, args);
  return XAString(buffer);
}

template <typename CharT>
XAString<CharT> XAString<CharT>::Format(const char* format, ...)
  requires std::is_same_v<CharT, char>
{
  va_list args;
  va_start(args, format);
  XAString result = FormatV(format, args);
  va_end(args);
  return result;
}

// The member templates are defined in this source file, so other files can link to them only
// through these explicit instantiations.
template XAString<char> XAString<char>::FormatV(const char*, va_list);
template XAString<char> XAString<char>::Format(const char*, ...);
