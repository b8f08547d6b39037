#include "platform/fs/NativeNames.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/base/CodePage1252.h"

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

bool Exists(const std::string& path)
{
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of folder whose converted name equals ansiName (the first in byte order), or "".
std::string FindConvertedEntry(const std::string& folder, const std::string& ansiName)
{
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir)
    return std::string();
  std::vector<std::string> matches;
  while (dirent* e = readdir(dir)) {
    if (fs_ansi_from_utf8(e->d_name) == ansiName)
      matches.emplace_back(e->d_name);
  }
  closedir(dir);
  if (matches.empty())
    return std::string();
  return *std::min_element(matches.begin(), matches.end());
}

} // namespace

std::string utf8_from_cp1252(const char* text)
{
  std::string out;
  if (!text)
    return out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    AppendUtf8(out, cp1252_to_unicode(*p));
  return out;
}

std::string cp1252_from_utf8(const char* utf8)
{
  std::string out;
  if (!utf8)
    return out;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8);
  std::size_t len = 0;
  while (s[len])
    ++len;
  std::size_t i = 0;
  while (i < len) {
    char32_t c = 0;
    int n = DecodeUtf8(s + i, len - i, c);
    if (n == 0) {
      out.push_back('?');
      ++i;
      continue;
    }
    i += std::size_t(n);
    int b = c <= 0xFFFF ? unicode_to_cp1252(char16_t(c)) : -1;
    out.push_back(b > 0 ? char(b) : '?');
  }
  return out;
}

std::string fs_utf8_from_ansi(const char* ansi)
{
  std::string out = utf8_from_cp1252(ansi);
  for (char& c : out)
    if (c == '\\')
      c = '/';
  return out;
}

std::string fs_ansi_from_utf8(const char* utf8)
{
  // A '\' inside a name on disk would split the name into folders once it is handed back (a
  // file "..\x" would become the sibling "x"); shown as '?', it is looked up as itself.
  std::string out = cp1252_from_utf8(utf8);
  for (char& c : out)
    if (c == '\\')
      c = '?';
  return out;
}

std::string fs_native_path(const char* ansiName, bool resolveLast)
{
  std::string utf8 = fs_utf8_from_ansi(ansiName);
  if (utf8.find('?') == std::string::npos || (resolveLast && Exists(utf8)))
    return utf8;

  // Rebuild the path component by component, replacing a component with '?' that does not
  // exist as written by the entry whose converted name it is.
  std::string ansi = ansiName ? ansiName : "";
  for (char& c : ansi)
    if (c == '\\')
      c = '/';
  std::string out;
  std::size_t pos = 0;
  while (pos <= ansi.size()) {
    std::size_t end = ansi.find('/', pos);
    if (end == std::string::npos)
      end = ansi.size();
    std::string component = ansi.substr(pos, end - pos);
    std::string native = fs_utf8_from_ansi(component.c_str());
    bool last = end >= ansi.size();
    if (component.find('?') != std::string::npos && (resolveLast || !last)) {
      std::string candidate = out + native;
      if (!Exists(candidate)) {
        std::string found = FindConvertedEntry(out, component);
        if (!found.empty())
          native = found;
      }
    }
    out += native;
    if (last)
      break;
    out.push_back('/');
    pos = end + 1;
  }
  return out;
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
