#include "platform/base/Locale.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

struct LanguageCode {
  const char* code; // ISO 639-1, lower case
  WORD primary;
};

// The languages a Windows language number exists for and a Linux desktop commonly runs in.
constexpr LanguageCode kLanguages[] = {
  { "ar", 0x01 }, { "bg", 0x02 }, { "ca", 0x03 }, { "zh", 0x04 }, { "cs", 0x05 }, { "da", 0x06 }, { "de", 0x07 },
  { "el", 0x08 }, { "en", 0x09 }, { "es", 0x0a }, { "fi", 0x0b }, { "fr", 0x0c }, { "he", 0x0d }, { "hu", 0x0e },
  { "is", 0x0f }, { "it", 0x10 }, { "ja", 0x11 }, { "ko", 0x12 }, { "nl", 0x13 }, { "nb", 0x14 }, { "no", 0x14 },
  { "pl", 0x15 }, { "pt", 0x16 }, { "ro", 0x18 }, { "ru", 0x19 }, { "hr", 0x1a }, { "sk", 0x1b }, { "sv", 0x1d },
  { "th", 0x1e }, { "tr", 0x1f }, { "uk", 0x22 }, { "sl", 0x24 }, { "et", 0x25 }, { "lv", 0x26 }, { "lt", 0x27 },
};

// The first locale variable that is set and not empty, in POSIX precedence.
const char* LocaleSetting()
{
  for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
    const char* value = std::getenv(name);
    if (value && *value)
      return value;
  }
  return nullptr;
}

} // namespace

LCID GetThreadLocale()
{
  const LCID english = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), SORT_DEFAULT);
  const char* setting = LocaleSetting();
  if (!setting)
    return english;
  // The language code runs up to '_', '.', '@' or the end ("de_AT.UTF-8@euro").
  char code[4] = {};
  std::size_t n = 0;
  while (setting[n] && std::isalpha(static_cast<unsigned char>(setting[n]))) {
    if (n == 3)
      return english;
    code[n] = char(std::tolower(static_cast<unsigned char>(setting[n])));
    ++n;
  }
  if (n != 2 || (setting[n] && setting[n] != '_' && setting[n] != '.' && setting[n] != '@'))
    return english;
  for (const LanguageCode& l : kLanguages)
    if (std::strcmp(l.code, code) == 0)
      return MAKELCID(MAKELANGID(l.primary, SUBLANG_DEFAULT), SORT_DEFAULT);
  return english;
}
