#include "values/messages/ValueText.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/CodePage1252.h"

namespace {

// The longest carried form: the mark, the class digit and eleven digits.
constexpr std::size_t kLongestCarriedBytes = 13;

bool IsHighSurrogateUnit(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogateUnit(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// A byte that is not UTF-8, as the carried form numbers it.
bool IsStrayByteUnit(char16_t u) { return u >= 0xDC80 && u <= 0xDCFF; }
bool IsCarrierUnit(char16_t u) { return u < 0x100 && cp1252_is_carrier_byte(static_cast<unsigned char>(u)); }

// A carried character whose own unit would read back as another character.
bool CarriedKeepsBytes(char32_t code) { return code == U'\\' || code == U'?' || (code < 0x100 && IsCarrierUnit(char16_t(code))); }

template <typename CharT> XAString<CharT> ToXAString(const std::basic_string<CharT>& text)
{
  XAString<CharT> result;
  if (CharT* buffer = result.AllocBuffer(int(text.size())))
    std::memcpy(buffer, text.data(), text.size() * sizeof(CharT));
  return result;
}

// The units of the letter at text (length units left, at least 1).
std::size_t LetterUnits(const char16_t* text, std::size_t length)
{
  if (IsHighSurrogateUnit(text[0]))
    return length > 1 && IsLowSurrogateUnit(text[1]) ? 2 : 1;
  if (text[0] != kCarriedMark)
    return 1;
  char bytes[kLongestCarriedBytes];
  std::size_t n = 0;
  for (; n < length && n < kLongestCarriedBytes && IsCarrierUnit(text[n]); ++n)
    bytes[n] = char(text[n]);
  const Cp1252Char ch = cp1252_read_char(bytes, n);
  return ch.kind == Cp1252Char::Kind::Carried ? std::size_t(ch.length) : 1;
}

} // namespace

XAWString value_text_wide(const char* text)
{
  std::u16string wide;
  const std::size_t length = text ? std::strlen(text) : 0;
  for (std::size_t i = 0; i < length;) {
    const Cp1252Char ch = cp1252_read_char(text + i, length - i);
    if (ch.kind == Cp1252Char::Kind::Plain) {
      wide.push_back(cp1252_to_unicode(static_cast<unsigned char>(ch.code)));
    } else if (ch.kind == Cp1252Char::Kind::Carried && !CarriedKeepsBytes(ch.code)) {
      if (ch.code > 0xFFFF) {
        wide.push_back(char16_t(0xD800 + ((ch.code - 0x10000) >> 10)));
        wide.push_back(char16_t(0xDC00 + ((ch.code - 0x10000) & 0x3FF)));
      } else {
        wide.push_back(char16_t(ch.code));
      }
    } else {
      // Its bytes as they are: carrier bytes, each the unit of the same number.
      for (int b = 0; b < ch.length; ++b)
        wide.push_back(char16_t(static_cast<unsigned char>(text[i + std::size_t(b)])));
    }
    i += std::size_t(ch.length);
  }
  return ToXAString(wide);
}

XAString<char> value_text_narrow(const char16_t* text)
{
  std::string narrow;
  for (std::size_t i = 0; text && text[i]; ++i) {
    const char16_t u = text[i];
    if (IsCarrierUnit(u)) {
      narrow.push_back(char(u));
    } else if (IsHighSurrogateUnit(u) && IsLowSurrogateUnit(text[i + 1])) {
      cp1252_append_carried(narrow, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHighSurrogateUnit(u) || IsLowSurrogateUnit(u)) {
      // A surrogate without its partner is no character; a carried byte that is not UTF-8 is.
      if (IsStrayByteUnit(u))
        cp1252_append_carried(narrow, u);
      else
        narrow.push_back('?');
    } else if (const int byte = unicode_to_cp1252(u); byte >= 0) {
      narrow.push_back(char(byte));
    } else {
      cp1252_append_carried(narrow, u);
    }
  }
  return ToXAString(narrow);
}

int32_t value_text_letters(const XAWString& text)
{
  int32_t letters = 0;
  const std::size_t length = std::size_t(std::max(text.Length(), 0));
  for (std::size_t i = 0; i < length; i += LetterUnits(text.CStr() + i, length - i))
    ++letters;
  return letters;
}

int32_t value_text_units_of_letters(const XAWString& text, int32_t letters)
{
  const std::size_t length = std::size_t(std::max(text.Length(), 0));
  std::size_t i = 0;
  for (int32_t n = 0; n < letters && i < length; ++n)
    i += LetterUnits(text.CStr() + i, length - i);
  return int32_t(i);
}
