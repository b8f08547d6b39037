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
