/*
 * Cuts, joins and checks paths by scanning their text for separators and colons; the platform is
 * asked only for an absolute path and for the file of a module. Folder, name, base name and
 * extension start from the last separator, while root handling and validation start from the end
 * of the share or drive. A leading pair of separators is tested before a drive colon, so a share
 * is never read as a drive. Results are cut with Sub or built with +, and a path that needs no
 * change is returned sharing its block.
 */
#include "system/defines/XAFsName.h"

#include <vector>

#include "system/defines/StrFunctions.h"

namespace {

using Path = XAFsName<char>;

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool StartsWithShare(const char* s, int len) { return len >= 2 && IsSep(s[0]) && IsSep(s[1]); }

// Index of the last separator or ':' (separators inside a share root count, ':' there does
// not); -1 without one. bareShare is set when the text ends inside "\\server\share".
int LastSeparator(const char* s, int len, bool& bareShare)
{
  int last = -1;
  int pos = 0;
  bareShare = false;
  // In "\\srv\shr\f" the separators at 5 and 9 are the two that complete the root, and the scan
  // goes on behind them. "\\srv\shr" ends with only one seen, so it is bare and 5 is returned.
  if (StartsWithShare(s, len)) {
    last = 1;
    pos = 2;
    int seen = 0;
    while (pos < len && seen < 2) {
      if (IsSep(s[pos])) {
        last = pos;
        ++seen;
      }
      ++pos;
    }
    if (seen < 2) {
      bareShare = true;
      return last;
    }
  }
  for (; pos < len; ++pos)
    if (IsSep(s[pos]) || s[pos] == ':')
      last = pos;
  return last;
}

// Index of the colon that ends a drive ("D:" before any separator); -1 when there is none.
int DriveColon(const char* s, int len)
{
  // Text of any length before the colon counts as a drive, not just one letter.
  for (int i = 0; i < len; ++i) {
    if (IsSep(s[i]))
      return -1;
    if (s[i] == ':')
      return i;
  }
  return -1;
}

// For a share path: the end of the server name (index of its separator, or len) and of the
// share name (likewise), scanning from index 2.
void ShareBounds(const char* s, int len, int& serverEnd, int& shareEnd)
{
  // For "//srv/shr/f" serverEnd becomes 5 and shareEnd 9. Callers test StartsWithShare first,
  // which guarantees that index 2 is not beyond len.
  serverEnd = 2;
  while (serverEnd < len && !IsSep(s[serverEnd]))
    ++serverEnd;
  shareEnd = serverEnd < len ? serverEnd + 1 : len;
  while (shareEnd < len && !IsSep(s[shareEnd]))
    ++shareEnd;
}

// Without a separator, -1 + 1 gives 0 and the whole text is the name.
int NameStart(const Path& p, bool& bareShare)
{
  int last = LastSeparator(p.CStr(), p.Length(), bareShare);
  return last + 1;
}

// The file-name character class: printable ASCII except the reserved punctuation, and every
// byte from 0x80 up. Space, control characters and 0x7F are out.
bool IsNameChar(unsigned char c)
{
  if (c >= 0x80)
    return true;
  if (c < 0x21 || c > 0x7E)
    return false;
  switch (c) {
  case '"':
  case '*':
  case '.':
  case '/':
  case ':':
  case '<':
  case '>':
  case '?':
  case '\\':
  case '|':
    return false;
  default:
    return true;
  }
}

// Checks one component between separators (no separators inside).
int ValidateComponent(const char* s, int len)
{
  // Handled before the loop, which accepts a single dot only; a longer component that begins with
  // two dots is refused.
  if (len >= 2 && s[0] == '.' && s[1] == '.')
    return len == 2 ? Path::kValidOk : Path::kValidBadCharacter;
  int dot = -1;
  for (int i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '.') {
      if (dot >= 0)
        return Path::kValidBadCharacter;
      dot = i;
      continue;
    }
    // Index 14 is the fifteenth character, so 14 pass. Dots are handled above, so the dot itself
    // may stand at index 14.
    if (dot < 0 && i >= Path::kMaxBaseChars)
      return Path::kValidBaseTooLong;
    // With the dot at 3, indexes 4 to 7 hold the four allowed characters and index 8 is too long.
    if (dot >= 0 && i - dot > Path::kMaxExtensionChars)
      return Path::kValidExtensionTooLong;
    if (!IsNameChar(c) && c != '?' && c != '*')
      return Path::kValidBadCharacter;
  }
  return Path::kValidOk;
}

} // namespace

Path Path::DirPart() const
{
  bool bare = false;
  int last = LastSeparator(CStr(), Length(), bare);
  if (bare)
    return *this;
  if (last < 0)
    return Path();
  return Sub(0, last + 1);
}

Path Path::NamePart() const
{
  bool bare = false;
  int start = NameStart(*this, bare);
  if (bare)
    return Path();
  return Sub(start, Length());
}

Path Path::BaseName() const
{
  Path name = NamePart();
  int len = name.Length();
  if (len == 0)
    return Path();
  // s points into the block of name, so name has to stay alive during the scan.
  const char* s = name.CStr();
  int dot = len - 1;
  while (dot >= 0 && s[dot] != '.')
    --dot;
  if (dot < 0)
    return name;
  if (dot == len - 1) {
    if (str_equal(s, ".") || str_equal(s, ".."))
      return name;
    return name.Sub(0, len - 1);
  }
  return name.Sub(0, dot);
}

Path Path::Extension() const
{
  Path name = NamePart();
  int len = name.Length();
  const char* s = name.CStr();
  int dot = len - 1;
  while (dot >= 0 && s[dot] != '.')
    --dot;
  if (dot < 0 || dot == len - 1)
    return Path();
  return name.Sub(dot + 1, len);
}

Path Path::Combine(const char* name) const
{
  if (!name)
    name = "";
  // Leaves at most one leading separator, so "//a" joins as "/a" and cannot pass for a share.
  // name[1] is read only when name[0] is a separator, never behind the NUL.
  while (IsSep(name[0]) && IsSep(name[1]))
    ++name;
  if (IsEmpty())
    return Path(name);
  if (name[0] == 0)
    return *this;
  char lastChar = CStr()[Length() - 1];
  // "D:" and "x" give "D:x"; a separator put between them would change the meaning to a path from
  // the drive's root.
  if (lastChar == ':')
    return Path(*this + name);
  if (IsSep(name[0]))
    return Path(*this + (IsSep(lastChar) ? name + 1 : name));
  if (IsSep(lastChar))
    return Path(*this + name);
  return Path(*this + (PreferredSeparator() == '/' ? "/" : "\\") + name);
}

char Path::PreferredSeparator() const
{
  const char* s = CStr();
  for (int i = Length() - 1; i >= 0; --i)
    if (IsSep(s[i]))
      return s[i];
  return '\\';
}

Path Path::AddExtension(const char* extension) const
{
  if (!extension)
    return *this;
  while (*extension == '.')
    ++extension;
  if (*extension == 0)
    return *this;
  // "x." already has its dot, so adding "txt" gives "x.txt".
  if (!IsEmpty() && CStr()[Length() - 1] == '.')
    return Path(*this + extension);
  return Path(*this + "." + extension);
}

Path Path::FullPath() const
{
  char buffer[kFullPathBuffer];
  DWORD n = GetFullPathNameA(CStr(), kFullPathBuffer, buffer, nullptr);
  // On success n leaves out the NUL; with too small a buffer it is the size needed, and the buffer
  // holds no usable path.
  if (n == 0 || n >= DWORD(kFullPathBuffer))
    return Path();
  return Path(buffer, int(n));
}

Path Path::StripTrailingSeparators() const
{
  const char* s = CStr();
  int len = Length();
  int i = len;
  while (i > 0 && IsSep(s[i - 1]))
    --i;
  // Only separators: "///" gives "/". An empty path comes here too and stays empty.
  if (i == 0)
    return Sub(0, 1);
  if (i == len)
    return *this;
  int rootEnd = 0;
  if (StartsWithShare(s, len)) {
    int serverEnd = 0;
    int shareEnd = 0;
    ShareBounds(s, len, serverEnd, shareEnd);
    // Separators end the text but no share name follows the server, as in "//srv/"; one of them is
    // kept.
    if (shareEnd >= len)
      return Sub(0, i + 1);
    rootEnd = shareEnd + 1;
  } else {
    int colon = DriveColon(s, len);
    if (colon >= 0)
      rootEnd = colon + 1;
  }
  return Sub(0, rootEnd >= i ? i + 1 : i);
}

Path Path::StripRoot() const
{
  const char* s = CStr();
  int len = Length();
  if (StartsWithShare(s, len)) {
    int serverEnd = 0;
    int shareEnd = 0;
    ShareBounds(s, len, serverEnd, shareEnd);
    if (shareEnd >= len)
      return Path();
    return Sub(shareEnd + 1, len);
  }
  int colon = DriveColon(s, len);
  if (colon >= 0) {
    int start = colon + 1;
    if (start < len && IsSep(s[start]))
      ++start;
    return Sub(start, len);
  }
  if (len > 0 && IsSep(s[0]))
    return Sub(1, len);
  return *this;
}

Path Path::GetDrive() const
{
  const char* s = CStr();
  int len = Length();
  if (StartsWithShare(s, len)) {
    int serverEnd = 0;
    int shareEnd = 0;
    ShareBounds(s, len, serverEnd, shareEnd);
    // A share needs both names: "///x" has no server, "//srv" ends behind it and "//srv//" has an
    // empty share.
    if (serverEnd == 2 || serverEnd >= len || shareEnd == serverEnd + 1)
      return Path();
    return Sub(0, shareEnd);
  }
  int colon = DriveColon(s, len);
  if (colon >= 0)
    return Sub(0, colon + 1);
  return Path();
}

bool Path::HasWildcard() const
{
  const char* s = CStr();
  for (int i = 0; i < Length(); ++i)
    if (s[i] == '*' || s[i] == '?')
      return true;
  return false;
}

int Path::Validate() const
{
  const char* s = CStr();
  int len = Length();
  if (len == 0)
    return kValidOk;
  int pos = 0;
  if (StartsWithShare(s, len)) {
    int serverEnd = 0;
    int shareEnd = 0;
    ShareBounds(s, len, serverEnd, shareEnd);
    if (serverEnd == 2 || serverEnd >= len || shareEnd == serverEnd + 1)
      return kValidBadShare;
    pos = shareEnd;
  } else {
    int colon = DriveColon(s, len);
    if (colon >= 0)
      pos = colon + 1;
  }
  bool first = true;
  while (true) {
    int end = pos;
    while (end < len && !IsSep(s[end]))
      ++end;
    // The first component may be empty, since pos then stands on the separator behind a root or on
    // a leading one. At the end of the text an empty component only means a trailing separator.
    // "a//b" fails at pos 2.
    if (end == pos && !first && end < len)
      return kValidEmptyComponent;
    if (int r = ValidateComponent(s + pos, end - pos))
      return r;
    if (end >= len)
      return kValidOk;
    pos = end + 1;
    first = false;
  }
}

Path Path::ConstructModuleFileName(HMODULE module)
{
  std::vector<char> buffer(kModuleFileBuffer);
  DWORD n = GetModuleFileNameA(module, buffer.data(), DWORD(kModuleFileBuffer));
  if (n == 0)
    return Path();
  if (n > DWORD(kModuleFileBuffer))
    n = DWORD(kModuleFileBuffer);
  return Path(buffer.data(), int(n));
}

Path Path::ConstructModuleDir(HMODULE module)
{
  // "D:\app\x.exe" gives "D:\app", and "D:\x.exe" gives "D:\". If the query fails, the empty path
  // passes through both steps unchanged.
  return ConstructModuleFileName(module).DirPart().StripTrailingSeparators();
}
