#include "platform/base/CodePage1252.h"

#include "platform/base/LastError.h"

namespace {

// The characters of the bytes 0x80 to 0x9F; the rest of the code page equals Unicode.
constexpr char16_t kHighControls[32] = {
  0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsSupported(UINT codePage) { return codePage == CP_ACP || codePage == kCodePage1252; }

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

template <typename CharT> int CountWithTerminator(const CharT* text)
{
  int n = 0;
  while (text[n])
    ++n;
  return n + 1;
}

} // namespace

char16_t cp1252_to_unicode(unsigned char byte)
{
  if (byte >= 0x80 && byte <= 0x9F)
    return kHighControls[byte - 0x80];
  return char16_t(byte);
}

int unicode_to_cp1252(char16_t unit)
{
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
    return int(unit);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == unit)
      return 0x80 + i;
  return -1;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideCount, LPSTR out, int outSize,
  LPCSTR defaultChar, BOOL* usedDefault)
{
  (void)flags;
  if (!IsSupported(codePage) || !wide || wideCount == 0 || wideCount < -1 || outSize < 0 || (outSize > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (wideCount == -1)
    wideCount = CountWithTerminator(wide);
  const char fallback = defaultChar ? *defaultChar : '?';
  if (usedDefault)
    *usedDefault = FALSE;
  int written = 0;
  for (int i = 0; i < wideCount; ++i) {
    char16_t u = wide[i];
    int byte = unicode_to_cp1252(u);
    if (byte < 0) {
      byte = static_cast<unsigned char>(fallback);
      if (usedDefault)
        *usedDefault = TRUE;
      if (IsHighSurrogate(u) && i + 1 < wideCount && IsLowSurrogate(wide[i + 1]))
        ++i; // one character, one default byte
    }
    if (outSize > 0) {
      if (written >= outSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      out[written] = char(byte);
    }
    ++written;
  }
  return written;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int count, WCHAR* out, int outSize)
{
  (void)flags;
  if (!IsSupported(codePage) || !text || count == 0 || count < -1 || outSize < 0 || (outSize > 0 && !out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (count == -1)
    count = CountWithTerminator(text);
  if (outSize == 0)
    return count;
  if (count > outSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < count; ++i)
    out[i] = cp1252_to_unicode(static_cast<unsigned char>(text[i]));
  return count;
}

namespace {

constexpr unsigned char kDigitBytes[4] = { 0x8D, 0x8F, 0x90, 0x9D };

struct CarriedClass {
  int digits;
  char32_t first; // the number counted from
  char32_t end;   // the first number past the class
};
// Class 0 keeps the letters of Latin Extended, Greek and Cyrillic short.
constexpr CarriedClass kCarriedClasses[4] = {
  { 5, 0x100, 0x500 },
  { 6, 0, 0x1000 },
  { 8, 0, 0x10000 },
  { 11, 0, 0x110000 },
};

int DigitValue(unsigned char byte)
{
  for (int d = 0; d < 4; ++d)
    if (kDigitBytes[d] == byte)
      return d;
  return -1;
}

int ClassOf(char32_t code)
{
  for (int c = 0; c < 4; ++c)
    if (code >= kCarriedClasses[c].first && code < kCarriedClasses[c].end)
      return c;
  return -1;
}

// Only what has no byte of its own is carried, so that each character has one form and a carried
// character read from a file never turns into a separator or a letter on the way out: characters
// the code page lacks, those of its five unassigned bytes, bytes that are not UTF-8 (0xDC80 to
// 0xDCFF), and the '\\' and '?' that names carry.
bool Carriable(char32_t code)
{
  if ((code >= 0xDC80 && code <= 0xDCFF) || code == '\\' || code == '?')
    return true;
  // Surrogates are no characters.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return false;
  const int byte = code <= 0xFFFF ? unicode_to_cp1252(char16_t(code)) : -1;
  return byte < 0 || cp1252_is_carrier_byte(static_cast<unsigned char>(byte));
}

} // namespace

bool cp1252_is_carried_digit(unsigned char byte) { return DigitValue(byte) >= 0; }

bool cp1252_is_carrier_byte(unsigned char byte) { return byte == kCarriedMark || cp1252_is_carried_digit(byte); }

bool cp1252_is_carried_start(const char* text, std::size_t length)
{
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  if (length == 0 || s[0] != kCarriedMark)
    return false;
  for (std::size_t i = 1; i < length; ++i)
    if (!cp1252_is_carried_digit(s[i]))
      return false;
  return length == 1 || length < std::size_t(2 + kCarriedClasses[DigitValue(s[1])].digits);
}

Cp1252Char cp1252_read_char(const char* text, std::size_t length)
{
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  Cp1252Char ch;
  if (s[0] != kCarriedMark) {
    ch.kind = cp1252_is_carried_digit(s[0]) ? Cp1252Char::Kind::Digit : Cp1252Char::Kind::Plain;
    ch.code = s[0];
    return ch;
  }
  ch.kind = Cp1252Char::Kind::Unknown;
  const int c = length > 1 ? DigitValue(s[1]) : -1;
  if (c < 0 || length < std::size_t(2 + kCarriedClasses[c].digits))
    return ch;
  char32_t value = 0;
  for (int i = 0; i < kCarriedClasses[c].digits; ++i) {
    const int d = DigitValue(s[2 + i]);
    if (d < 0)
      return ch;
    value = value * 4 + char32_t(d);
  }
  value += kCarriedClasses[c].first;
  // Only the one form the encoder writes counts: equal names stay equal strings.
  if (ClassOf(value) != c || !Carriable(value))
    return ch;
  ch.kind = Cp1252Char::Kind::Carried;
  ch.length = 2 + kCarriedClasses[c].digits;
  ch.code = value;
  return ch;
}

void cp1252_append_carried(std::string& out, char32_t code)
{
  const int c = Carriable(code) ? ClassOf(code) : -1;
  if (c < 0) {
    out.push_back('?');
    return;
  }
  out.push_back(char(kCarriedMark));
  out.push_back(char(kDigitBytes[c]));
  const char32_t value = code - kCarriedClasses[c].first;
  for (int i = kCarriedClasses[c].digits - 1; i >= 0; --i)
    out.push_back(char(kDigitBytes[(value >> (2 * i)) & 3]));
}

std::string cp1252_plain(const char* text, char replacement)
{
  std::string out;
  cp1252_for_each_char(text, [&](const Cp1252Char& ch) {
    if (ch.kind == Cp1252Char::Kind::Plain)
      out.push_back(char(ch.code));
    else if (ch.kind != Cp1252Char::Kind::Digit)
      out.push_back(replacement);
  });
  return out;
}

char32_t cp1252_shown(unsigned char byte)
{
  if (byte == kCarriedMark)
    return U'?';
  if (cp1252_is_carried_digit(byte))
    return 0;
  return cp1252_to_unicode(byte);
}
