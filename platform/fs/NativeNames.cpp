#include "platform/fs/NativeNames.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/base/CodePage1252.h"
#include "platform/base/LastError.h"

namespace {

void AppendUtf8(std::string& out, char32_t c)
{
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at s (len bytes left, len >= 1); returns its length, or 0 when
// the bytes there are not a valid, shortest-form sequence.
int DecodeUtf8(const unsigned char* s, std::size_t len, char32_t& c)
{
  unsigned char b = s[0];
  int n = 0;
  char32_t min = 0;
  if (b < 0x80) {
    c = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    n = 2;
    c = b & 0x1F;
    min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3;
    c = b & 0x0F;
    min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4;
    c = b & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  if (std::size_t(n) > len)
    return 0;
  for (int i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80)
      return 0;
    c = (c << 6) | (s[i] & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return 0;
  return n;
}

// Links followed before fs_follow_links gives up.
constexpr int kMaxLinkHops = 40;

// How a carried character leaves the system: as the exact bytes of a name on disk, as text that
// must be valid UTF-8 and must not read back as a separator or wildcard, or as text the program
// reads back itself (a byte that is not UTF-8 stays that byte).
enum class Output { NameBytes, Text, StoredText };

// Appends what one character of held text stands for outside the program.
void AppendOutside(std::string& out, const Cp1252Char& ch, Output output)
{
  switch (ch.kind) {
  case Cp1252Char::Kind::Plain:
    AppendUtf8(out, cp1252_to_unicode(static_cast<unsigned char>(ch.code)));
    break;
  case Cp1252Char::Kind::Carried:
    if (ch.code >= 0xDC80 && ch.code <= 0xDCFF) {
      if (output != Output::Text)
        out.push_back(char(ch.code - 0xDC00));
      else
        out.push_back('?');
    } else if (output != Output::NameBytes && ch.code < 0x80) {
      out.push_back('?');
    } else {
      AppendUtf8(out, ch.code);
    }
    break;
  case Cp1252Char::Kind::Unknown:
    out.push_back('?');
    break;
  case Cp1252Char::Kind::Digit:
    break;
  }
}

std::string Outside(const char* text, Output output)
{
  std::string out;
  cp1252_for_each_char(text, [&](const Cp1252Char& ch) {
    // A plain '\\' separates folders; a carried one is part of a name.
    if (output == Output::NameBytes && ch.kind == Cp1252Char::Kind::Plain && ch.code == '\\')
      out.push_back('/');
    else
      AppendOutside(out, ch, output);
  });
  return out;
}

std::string Inside(const char* utf8, bool name)
{
  std::string out;
  if (!utf8)
    return out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  const std::size_t len = std::char_traits<char>::length(utf8);
  std::size_t i = 0;
  while (i < len) {
    char32_t c = 0;
    const int n = DecodeUtf8(s + i, len - i, c);
    if (n == 0) {
      cp1252_append_carried(out, 0xDC00 + s[i]);
      ++i;
      continue;
    }
    i += std::size_t(n);
    const int b = c <= 0xFFFF ? unicode_to_cp1252(char16_t(c)) : -1;
    // The five bytes the code page leaves unassigned are the carrier's own.
    const bool unassigned = b >= 0 && cp1252_is_carrier_byte(static_cast<unsigned char>(b));
    if (b > 0 && !unassigned && !(name && (c == '\\' || c == '?')))
      out.push_back(char(b));
    else
      cp1252_append_carried(out, c);
  }
  return out;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The characters of a name component, each as its bytes.
std::vector<Cp1252Char> Characters(const std::string& component)
{
  std::vector<Cp1252Char> chars;
  cp1252_for_each_char(component.c_str(), [&](const Cp1252Char& ch) {
    if (ch.kind != Cp1252Char::Kind::Digit)
      chars.push_back(ch);
  });
  return chars;
}

bool IsPlain(const Cp1252Char& ch, char c) { return ch.kind == Cp1252Char::Kind::Plain && ch.code == char32_t(c); }

bool IsUnknown(const Cp1252Char& ch) { return ch.kind == Cp1252Char::Kind::Unknown || IsPlain(ch, '?'); }

// Whether an entry of a folder, as the system holds its name, fits a component with letters
// that are not known: each of them one carried character, every other character the same.
bool Fits(const std::vector<Cp1252Char>& component, const std::vector<Cp1252Char>& entry)
{
  if (component.size() != entry.size())
    return false;
  for (std::size_t i = 0; i < component.size(); ++i) {
    if (IsUnknown(component[i])) {
      if (entry[i].kind != Cp1252Char::Kind::Carried)
        return false;
    } else if (component[i].kind != entry[i].kind || component[i].code != entry[i].code) {
      return false;
    }
  }
  return true;
}

// The entries of a native folder ("" is the current one) that fit the component.
std::vector<std::string> FittingEntries(const std::string& folder, const std::vector<Cp1252Char>& component)
{
  std::vector<std::string> matches;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir)
    return matches;
  while (dirent* e = readdir(dir)) {
    if (Fits(component, Characters(fs_ansi_from_utf8(e->d_name))))
      matches.emplace_back(e->d_name);
  }
  closedir(dir);
  return matches;
}

unsigned char FoldAscii(char32_t c) { return c >= 'a' && c <= 'z' ? (unsigned char)(c - 32) : (unsigned char)c; }

bool SameCharacter(const Cp1252Char& a, const Cp1252Char& b)
{
  if (a.kind == Cp1252Char::Kind::Plain && b.kind == Cp1252Char::Kind::Plain)
    return FoldAscii(a.code) == FoldAscii(b.code);
  return a.kind == b.kind && a.code == b.code;
}

// '*' matches any run, '?' or a letter that is not known one character; ASCII letters match in
// either case.
bool Glob(const std::string& patternText, const std::string& nameText)
{
  const std::vector<Cp1252Char> p = Characters(patternText);
  const std::vector<Cp1252Char> n = Characters(nameText);
  std::size_t pi = 0, ni = 0;
  std::size_t star = std::string::npos, resume = 0;
  while (ni < n.size()) {
    if (pi < p.size() && IsPlain(p[pi], '*')) {
      star = ++pi;
      resume = ni;
    } else if (pi < p.size() && (IsUnknown(p[pi]) || SameCharacter(p[pi], n[ni]))) {
      ++pi;
      ++ni;
    } else if (star != std::string::npos) {
      pi = star;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && IsPlain(p[pi], '*'))
    ++pi;
  return pi == p.size();
}

} // namespace

std::string utf8_from_cp1252(const char* text) { return Outside(text, Output::Text); }

std::string stored_utf8_from_cp1252(const char* text) { return Outside(text, Output::StoredText); }

std::string cp1252_from_utf8(const char* utf8) { return Inside(utf8, false); }

std::string fs_utf8_from_ansi(const char* ansi) { return Outside(ansi, Output::NameBytes); }

std::string fs_ansi_from_utf8(const char* utf8) { return Inside(utf8, true); }

bool fs_resolve_name(const char* ansiName, FsNameUse use, std::string& native)
{
  native.clear();
  const std::string ansi = ansiName ? ansiName : "";
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    // Separators are plain bytes: a carried character holds none.
    std::size_t end = pos;
    while (end < ansi.size() && !IsSeparator(ansi[end]))
      ++end;
    const bool last = end >= ansi.size();
    const std::string component = ansi.substr(pos, end - pos);
    const std::vector<Cp1252Char> chars = Characters(component);
    std::string part = fs_utf8_from_ansi(component.c_str());
    if (std::any_of(chars.begin(), chars.end(), IsUnknown)) {
      const std::vector<std::string> fitting = FittingEntries(out, chars);
      if (fitting.size() > 1) {
        SetLastError(ERROR_NAME_MATCHES_SEVERAL);
        return false;
      }
      if (fitting.size() == 1)
        part = fitting[0];
      else if (last && use == FsNameUse::New) {
        SetLastError(ERROR_NAME_LETTERS_UNKNOWN);
        return false;
      }
    }
    out += part;
    if (last)
      break;
    out.push_back('/');
    pos = end + 1;
  }
  native = std::move(out);
  return true;
}

bool fs_name_matches(const char* pattern, const char* name)
{
  const std::string p = pattern ? pattern : "";
  const std::string n = name ? name : "";
  if (Glob(p, n))
    return true;
  return p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0 && Glob(p.substr(0, p.size() - 2), n);
}

std::string fs_native_path(const char* ansiName)
{
  std::string native;
  fs_resolve_name(ansiName, FsNameUse::Existing, native);
  return native;
}

std::string fs_follow_links(const std::string& native)
{
  std::string current = native;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
      return current;
    std::vector<char> target(PATH_MAX);
    ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n <= 0 || std::size_t(n) >= target.size())
      return native;
    std::string next(target.data(), std::size_t(n));
    if (next[0] != '/') {
      std::size_t slash = current.find_last_of('/');
      next = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + next;
    }
    current = next;
  }
  return native;
}
