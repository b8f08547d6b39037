/*
 * Holds each registry root as a map of keys in memory, backed by one text file in the registry
 * export format. The key and value operations take m_mutex and call Load, which reads the file on
 * first use and again when its stamp has changed. A change is made in the map first; Persist then
 * writes the whole root to a temporary file and renames it over the old one, and a failure
 * restores the map. Text is UTF-8 in the file and code page 1252 in memory. A root whose file
 * cannot be used has persist off and lives in memory only.
 */
#include "platform/registry/RegistryStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/base/LastError.h"
#include "platform/fs/NativeNames.h"

namespace {

// Serialize writes this header; Parse accepts it and the version 5 one.
constexpr const char* kHeader = "REGEDIT4";
constexpr const char* kHeaderVersion5 = "Windows Registry Editor Version 5.00";
// Hex data lines are wrapped before this column, as the export format does.
constexpr std::size_t kWrapColumn = 76;

// Indexed by the numeric value of RegistryRoot, so the order must follow that enum. The names also
// form the file names and begin each key line, so changing one orphans existing files.
const char* const kRootNames[RegistryStore::kRootCount] = { "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",
  "HKEY_LOCAL_MACHINE" };

// Takes an unsigned char because bytes from 0x80 up would be negative in a signed char. 0xC4
// becomes 0xE4; the range ends at 0xDE because 0xDF is a small letter already.
unsigned char FoldChar(unsigned char c)
{
  if (c >= 'A' && c <= 'Z')
    return c + 32;
  // The accented capitals of code page 1252 (0xD7 is the multiplication sign).
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
    return c + 32;
  return c;
}

bool SameName(const std::string& a, const std::string& b)
{
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldChar(static_cast<unsigned char>(a[i])) != FoldChar(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Returns end() when no value has the name. An empty name finds the key's default value.
std::vector<RegistryStore::Value>::iterator FindValue(RegistryStore::Key& key, const std::string& name)
{
  return std::find_if(key.values.begin(), key.values.end(), [&](const RegistryStore::Value& v) { return SameName(v.name, name); });
}

// Converts to UTF-8 first and escapes afterwards; bytes of a multi-byte character are all 0x80 or
// more, so none is mistaken for a quote or backslash. C:\a becomes "C:\\a", which ReadQuoted
// reverses.
std::string Quote(const std::string& ansi)
{
  std::string out = "\"";
  for (char c : stored_utf8_from_cp1252(ansi.c_str())) {
    if (c == '\\' || c == '"')
      out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// One line of text with exactly one terminator, at its end.
bool IsPlainString(const RegistryStore::Value& v)
{
  // Other strings are written as hex, because a control character such as a line feed would break
  // the line-based format: a, line feed, b and the terminator become hex(1):61,0a,62,00.
  if (v.type != 1 /* REG_SZ */ || v.data.empty() || v.data.back() != 0)
    return false;
  for (std::size_t i = 0; i + 1 < v.data.size(); ++i)
    if (v.data[i] < 0x20 || v.data[i] == 0x7F)
      return false;
  return true;
}

void AppendHex(std::string& out, const std::vector<BYTE>& data)
{
  static const char kDigits[] = "0123456789abcdef";
  // The value name and the "hex:" prefix are already in out, so the first line's width counts them
  // too.
  std::size_t lineStart = out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1;
  for (std::size_t i = 0; i < data.size(); ++i) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
    if (i + 1 < data.size()) {
      out.push_back(',');
      // Checked only after a comma, so the last line never ends in a continuation. A continuation
      // line takes 25 bytes: 2 blanks plus 25 times 3 characters is 77, the first width to reach
      // 76.
      if (out.size() - lineStart >= kWrapColumn) {
        out += "\\\n  ";
        lineStart = out.size() - 2;
      }
    }
  }
}

// Removing '\r' makes files with CRLF line ends read like those with LF. A text of blanks only
// becomes empty.
void Trim(std::string& s)
{
  std::size_t b = s.find_first_not_of(" \t\r");
  std::size_t e = s.find_last_not_of(" \t\r");
  s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

int HexDigit(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Reads a quoted text at pos (on the opening quote); the text in code page 1252, pos after the
// closing quote. False when it does not close.
bool ReadQuoted(const std::string& line, std::size_t& pos, std::string& ansi)
{
  // Collected as UTF-8 and converted in one go at the closing quote, since a multi-byte character
  // cannot be converted byte by byte.
  std::string utf8;
  ++pos;
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') {
      ansi = cp1252_from_utf8(utf8.c_str());
      return true;
    }
    if (c == '\\') {
      if (pos >= line.size())
        return false;
      c = line[pos++];
    }
    utf8.push_back(c);
  }
  return false;
}

// Reads two-digit bytes separated by commas, with blanks allowed around them: "01, ff" gives 1 and
// 255. Empty text is valid and gives no bytes. Bytes are appended, so on failure out may hold
// those read so far.
bool ParseHexBytes(const std::string& text, std::vector<BYTE>& out)
{
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
      ++pos;
    if (pos >= text.size())
      break;
    if (pos + 1 >= text.size())
      return false;
    int hi = HexDigit(text[pos]);
    int lo = HexDigit(text[pos + 1]);
    if (hi < 0 || lo < 0)
      return false;
    out.push_back(BYTE(hi * 16 + lo));
    pos += 2;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
      ++pos;
    if (pos < text.size()) {
      if (text[pos] != ',')
        return false;
      ++pos;
      if (pos >= text.size())
        return false; // a trailing comma: the rest of the data is missing
    }
  }
  return true;
}

// Parses the part after '=' into a value; an empty reason on success.
std::string ParseData(const std::string& text, RegistryStore::Value& value)
{
  if (!text.empty() && text[0] == '"') {
    std::size_t pos = 0;
    std::string ansi;
    if (!ReadQuoted(text, pos, ansi))
      return "unterminated string";
    if (pos != text.size())
      return "text after a string";
    value.type = 1; // REG_SZ
    value.data.assign(ansi.begin(), ansi.end());
    // The file does not hold the terminator, but the value's size counts it: "abc" gives 4 bytes.
    value.data.push_back(0);
    return std::string();
  }
  if (text.compare(0, 6, "dword:") == 0) {
    std::string digits = text.substr(6);
    // Eight hex digits fill 32 bits exactly, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 8)
      return "bad dword";
    DWORD v = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0)
        return "bad dword";
      v = v * 16 + DWORD(d);
    }
    value.type = 4; // REG_DWORD
    // Stored low byte first, as the value lies in memory on Windows: dword:00000102 gives 02 01 00
    // 00.
    value.data = { BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24) };
    return std::string();
  }
  std::size_t colon = text.find(':');
  if (colon == std::string::npos)
    return "unknown value form";
  std::string form = text.substr(0, colon);
  if (form == "hex") {
    // More than 5 characters are required because "hex()" has 5 and no digits. The type is
    // hexadecimal: "hex(b)" has 6 characters, so one digit is cut out at position 4, giving type
    // 11.
    value.type = 3; // REG_BINARY
  } else if (form.size() > 5 && form.compare(0, 4, "hex(") == 0 && form.back() == ')') {
    std::string digits = form.substr(4, form.size() - 5);
    if (digits.empty() || digits.size() > 8)
      return "bad value type";
    DWORD type = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0)
        return "bad value type";
      type = type * 16 + DWORD(d);
    }
    value.type = type;
  } else {
    return "unknown value form";
  }
  value.data.clear();
  if (!ParseHexBytes(text.substr(colon + 1), value.data))
    return "bad hex data";
  return std::string();
}

// Creates the folder and its missing parents (mode 0700 for new ones).
bool MakeFolders(const std::string& folder)
{
  std::string partial;
  std::size_t pos = 0;
  while (pos <= folder.size()) {
    std::size_t end = folder.find('/', pos);
    if (end == std::string::npos)
      end = folder.size();
    partial = folder.substr(0, end);
    // EEXIST is accepted, as a parent usually exists and another process may create one at the
    // same moment. It is also reported for a plain file, so the stat at the end decides whether
    // the result is a folder.
    if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return false;
    pos = end + 1;
  }
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A write may take only part of the text, so the loop goes on from done. A write of 0 bytes is
// reported as a full disk, which keeps the loop from running for ever.
bool WriteAll(int fd, const std::string& text)
{
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += std::size_t(n);
  }
  return true;
}

// Together with the process id it gives each temporary file of this process its own name.
std::atomic<unsigned> g_tempCounter { 0 };

// Device and inode reveal a file replaced by a rename; size and time reveal one rewritten in
// place.
RegistryStore::FileStamp StampOf(const struct stat& st)
{
  RegistryStore::FileStamp stamp;
  stamp.present = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  return stamp;
}

// The stamp of the file as it is now; not present when it does not exist.
RegistryStore::FileStamp StampOf(const std::string& file)
{
  struct stat st;
  // Any failure of stat counts as absent. This equals the stamp of a root whose file was never
  // there, so Load does not read it again and again.
  if (stat(file.c_str(), &st) != 0)
    return RegistryStore::FileStamp();
  return StampOf(st);
}

} // namespace

RegistryStore& RegistryStore::Instance()
{
  static RegistryStore store;
  return store;
}

const char* RegistryStore::RootName(RegistryRoot root) { return kRootNames[int(root)]; }

// The first usable source wins: the override variable, XDG_CONFIG_HOME if it is an absolute path,
// HOME, then the user's entry in the password database. Empty when none gives a folder.
std::string RegistryStore::Folder()
{
  if (const char* dir = std::getenv("NZQ_REGISTRY_DIR"); dir && *dir)
    return dir;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
    return std::string(config) + "/Quorvane";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    if (passwd* pw = getpwuid(getuid()))
      home = pw->pw_dir;
  }
  if (!home || !*home)
    return std::string();
  return std::string(home) + "/.config/Quorvane";
}

// Drops empty parts and keeps the letter case: "\Software\\App\" becomes "Software\App". A path of
// backslashes only becomes empty, which means the root.
std::string RegistryStore::NormalizePath(const std::string& path)
{
  std::string out;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t end = path.find('\\', pos);
    if (end == std::string::npos)
      end = path.size();
    if (end > pos) {
      if (!out.empty())
        out.push_back('\\');
      out.append(path, pos, end - pos);
    }
    pos = end + 1;
  }
  return out;
}

// Gives the form under which keys are filed in a KeyMap; the spelling to show stays in Key::path.
// The backslash is not changed, so whole paths can be folded at once.
std::string RegistryStore::Fold(const std::string& name)
{
  std::string out = name;
  for (char& c : out)
    c = char(FoldChar(static_cast<unsigned char>(c)));
  return out;
}

std::string RegistryStore::Serialize(RegistryRoot root, const KeyMap& keys)
{
  std::string out = std::string(kHeader) + "\n";
  for (const auto& [folded, key] : keys) {
    if (key.path.empty() && key.values.empty())
      continue; // the root itself exists anyway
    out += "\n[";
    out += RootName(root);
    if (!key.path.empty())
      out += "\\" + stored_utf8_from_cp1252(key.path.c_str());
    out += "]\n";
    for (const Value& v : key.values) {
      // "@" stands for the default value, the one with an empty name.
      out += v.name.empty() ? std::string("@") : Quote(v.name);
      out += "=";
      if (IsPlainString(v)) {
        out += Quote(std::string(v.data.begin(), v.data.end() - 1));
      } else if (v.type == 4 /* REG_DWORD */ && v.data.size() == 4) {
        char digits[16];
        // The last byte is made unsigned before the shift, because a byte of 0x80 or more would
        // otherwise be shifted into the sign bit of an int.
        std::snprintf(digits, sizeof digits, "dword:%08x",
          unsigned(v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (unsigned(v.data[3]) << 24)));
        out += digits;
      } else {
        if (v.type == 3 /* REG_BINARY */) {
          out += "hex:";
        } else {
          // Also used for a REG_DWORD that is not 4 bytes long, so its exact bytes survive. The
          // type is written in hex, so REG_QWORD (11) becomes hex(b).
          char form[24];
          std::snprintf(form, sizeof form, "hex(%x):", unsigned(v.type));
          out += form;
        }
        AppendHex(out, v.data);
      }
      out += "\n";
    }
  }
  return out;
}

RegistryStore::ParseResult RegistryStore::Parse(RegistryRoot root, const std::string& text, KeyMap& keys)
{
  ParseResult result;
  // Keeps the damage with the lowest line number. A continuation left open at the end of the text
  // is reported before any line is parsed, so an earlier fault found later must replace it.
  auto damage = [&](int line, const char* reason) {
    if (result.ok || line < result.line) {
      result.ok = false;
      result.line = line;
      result.reason = reason;
    }
  };

  // The two vectors run in parallel: a joined line, and the number in the file of the first line
  // it was made from.
  std::vector<std::string> lines;
  std::vector<int> numbers;
  {
    std::size_t pos = 0;
    int number = 0;
    std::string pending;
    int pendingStart = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos)
        end = text.size();
      std::string line = text.substr(pos, end - pos);
      pos = end + 1;
      ++number;
      Trim(line);
      if (pending.empty())
        pendingStart = number;
      // Tested after Trim, so a '\r' cannot hide the backslash. A line starting with '[' never
      // continues, so a key line that was cut short does not swallow the line after it.
      bool continued = !line.empty() && line.back() == '\\' && line[0] != '[';
      if (continued)
        line.pop_back();
      pending += line;
      if (continued)
        continue;
      lines.push_back(pending);
      numbers.push_back(pendingStart);
      pending.clear();
    }
    if (!pending.empty()) {
      damage(pendingStart, "data ends inside a continued line");
    }
  }

  std::size_t i = 0;
  while (i < lines.size() && (lines[i].empty() || lines[i][0] == ';'))
    ++i;
  // A UTF-8 byte order mark would make the header comparison fail.
  if (i < lines.size() && lines[i].compare(0, 3, "\xEF\xBB\xBF") == 0)
    lines[i].erase(0, 3);
  if (i >= lines.size()) {
    // An empty file is an empty root; one holding only blank lines or comments is damaged.
    if (!text.empty())
      damage(1, "no header");
    return result;
  }
  if (lines[i] != kHeader && lines[i] != kHeaderVersion5) {
    damage(numbers[i], "wrong header");
    return result;
  }
  ++i;

  const std::string rootName = RootName(root);
  Key* current = nullptr;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == ';')
      continue;
    if (line[0] == '[') {
      // Cleared first, so that values below a bad key line are not added to the key before it.
      // After most damage parsing goes on, to save what can still be read.
      current = nullptr;
      if (line.back() != ']') {
        damage(numbers[i], "unterminated key");
        continue;
      }
      std::string path = cp1252_from_utf8(line.substr(1, line.size() - 2).c_str());
      if (path.compare(0, rootName.size(), rootName) != 0 ||
          (path.size() > rootName.size() && path[rootName.size()] != '\\')) {
        damage(numbers[i], "key of another root");
        continue;
      }
      path = NormalizePath(path.substr(rootName.size()));
      // The key and every key above it exist.
      std::string prefix;
      std::size_t pos = 0;
      while (true) {
        std::size_t end = path.find('\\', pos);
        prefix = end == std::string::npos ? path : path.substr(0, end);
        // For "Software\App" this enters "Software", then "Software\App". An existing entry keeps
        // its values and its first spelling, so a key listed twice is merged.
        Key& k = keys[Fold(prefix)];
        if (k.path.empty())
          k.path = prefix;
        if (end == std::string::npos)
          break;
        pos = end + 1;
      }
      current = &keys[Fold(path)];
      continue;
    }
    if (!current) {
      damage(numbers[i], "value outside a key");
      continue;
    }
    Value value;
    std::size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (line[0] == '"') {
      if (!ReadQuoted(line, pos, value.name)) {
        damage(numbers[i], "unterminated value name");
        continue;
      }
    } else {
      damage(numbers[i], "not a key or value");
      continue;
    }
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
      ++pos;
    if (pos >= line.size() || line[pos] != '=') {
      damage(numbers[i], "missing '='");
      continue;
    }
    std::string data = line.substr(pos + 1);
    Trim(data);
    std::string reason = ParseData(data, value);
    if (!reason.empty()) {
      damage(numbers[i], reason.c_str());
      continue;
    }
    // The last of several values with the same name wins, so a key never holds two names that
    // differ only in case.
    auto existing = FindValue(*current, value.name);
    if (existing != current->values.end())
      *existing = std::move(value);
    else
      current->values.push_back(std::move(value));
  }
  return result;
}

void RegistryStore::Report(const std::string& text) { std::fprintf(stderr, "nzqcreator: %s\n", text.c_str()); }

// The caller must hold m_mutex. A reload replaces the key map, so Key pointers obtained before a
// call must not be used after it.
RegistryStore::RootData& RegistryStore::Load(RegistryRoot root)
{
  RootData& data = m_roots[int(root)];
  if (data.loaded) {
    // With persist off the memory holds the only copy of the changes, so the file is not consulted
    // again. Otherwise each call costs one stat.
    if (!data.persist || StampOf(data.file) == data.stamp)
      return data;
    // Another process has written the file since: its version is the current one.
    std::string file = data.file;
    data = RootData();
    data.loaded = true;
    data.file = file;
    Read(root, data);
    return data;
  }
  data = RootData();
  // Set before reading, so a root that fails to load is not tried, or reported, on every call.
  data.loaded = true;
  std::string folder = Folder();
  if (folder.empty()) {
    data.persist = false;
    Report("no folder for the settings (HOME is not set); settings are not saved");
    return data;
  }
  // The path is fixed here: later changes of the environment have no effect until ForgetLoaded.
  data.file = fs_follow_links(folder + "/" + RootName(root) + ".reg");
  RemoveStaleTemporaries(root, data.file);
  Read(root, data);
  return data;
}

void RegistryStore::RemoveStaleTemporaries(RegistryRoot root, const std::string& file)
{
  const std::size_t slash = file.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
  // Must match the temporary names that Persist builds, such as
  // ".HKEY_CURRENT_USER.reg.tmp-4711-3".
  const std::string prefix = std::string(".") + RootName(root) + ".reg.tmp-";
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0)
      continue;
    // "<pid>-<n>", both decimal, nothing else.
    const std::string rest = name.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    // Accepts exactly one dash with digits on both sides. At most nine digits of process id are
    // allowed, so strtol cannot overflow.
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size() || dash > 9 ||
        rest.find_first_not_of("0123456789-") != std::string::npos || rest.find('-', dash + 1) != std::string::npos)
      continue;
    const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
    // kill treats 0 and negative numbers as process groups, so they must not reach it. Files of
    // this process may still be in use.
    if (pid <= 0 || pid == long(getpid()))
      continue;
    // Only a process that is certainly gone: one that runs under another user answers EPERM.
    if (kill(pid_t(pid), 0) == 0 || errno != ESRCH)
      continue;
    stale.push_back(folder + "/" + name);
  }
  closedir(dir);
  // Removed only after the listing is closed, so the folder does not change while it is being
  // read. lstat does not follow links, and anything but a regular file is left alone.
  for (const std::string& path : stale) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      unlink(path.c_str());
  }
}

void RegistryStore::Read(RegistryRoot root, RootData& data)
{
  int fd = open(data.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is the normal first start: no keys, and saving stays on. After any other
    // error saving is turned off, so that a file which could not be read is not overwritten.
    if (errno != ENOENT && errno != ENOTDIR) {
      data.persist = false;
      Report("cannot read the settings file " + data.file + " (" + std::strerror(errno) +
             "); settings are not saved");
    }
    return;
  }
  struct stat st;
  // Taken from the open file before reading, so a change made during the read leaves a different
  // stamp and causes a reload.
  if (fstat(fd, &st) == 0)
    data.stamp = StampOf(st);
  std::string text;
  bool tooLarge = false;
  bool readError = false;
  char buffer[1 << 14];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      readError = true;
      break;
    }
    if (n == 0)
      break;
    // Checked before appending, so the text never grows beyond kMaxFileBytes.
    if (long(text.size()) + n > kMaxFileBytes) {
      tooLarge = true;
      break;
    }
    text.append(buffer, std::size_t(n));
  }
  close(fd);
  if (readError) {
    data.persist = false;
    Report("cannot read the settings file " + data.file + "; settings are not saved");
    return;
  }

  ParseResult parsed;
  if (tooLarge) {
    parsed.ok = false;
    parsed.reason = "larger than a settings file can be";
  } else {
    parsed = Parse(root, text, data.keys);
  }
  if (parsed.ok)
    return;

  // Keep the damaged file aside, so that nothing of it is lost by the next write.
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string aside = data.file + ".damaged-" + stamp;
  // Files damaged within the same second would share a name, so "-2", "-3" and so on up to "-999"
  // are tried.
  for (int n = 2; access(aside.c_str(), F_OK) == 0 && n < 1000; ++n)
    aside = data.file + ".damaged-" + stamp + "-" + std::to_string(n);
  std::string where = parsed.line > 0 ? "line " + std::to_string(parsed.line) + ": " : std::string();
  if (rename(data.file.c_str(), aside.c_str()) == 0) {
    // The file is gone from its place, and the empty stamp says so. With the old stamp the next
    // Load would see a change and drop the settings just recovered; the next change writes them to
    // a new file.
    data.stamp = FileStamp();
    Report("the settings file " + data.file + " is damaged (" + where + parsed.reason + "); it was kept as " + aside +
           " and the settings that could be read are used");
  } else {
    data.persist = false;
    Report("the settings file " + data.file + " is damaged (" + where + parsed.reason +
           ") and cannot be moved aside; it is left as it is and settings are not saved");
  }
}

// The caller must hold m_mutex. With persist off it reports success, so settings still work until
// the program ends.
LONG RegistryStore::Persist(RegistryRoot root, RootData& data)
{
  if (!data.persist)
    return ERROR_SUCCESS;
  std::size_t slash = data.file.find_last_of('/');
  std::string folder = data.file.substr(0, slash);
  if (!MakeFolders(folder))
    return LONG(win32_error_from_errno(errno ? errno : EACCES));
  // Placed in the target's own folder, because rename replaces a file in one step only within a
  // file system. Readers see the old file or the new one, never a part.
  std::string temp = folder + "/." + RootName(root) + ".reg.tmp-" + std::to_string(getpid()) + "-" +
                     std::to_string(g_tempCounter.fetch_add(1));
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return LONG(win32_error_from_errno(errno));
  std::string text = Serialize(root, data.keys);
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  bool ok = WriteAll(fd, text) && fsync(fd) == 0;
  // Saved at once, since fstat and close may overwrite errno.
  int e = errno;
  struct stat written;
  FileStamp stamp;
  // The rename keeps inode, size and time, so this stamp matches the final file and Load does not
  // take our own write for another process's. If fstat fails, the empty stamp merely causes a
  // reload.
  if (ok && fstat(fd, &written) == 0)
    stamp = StampOf(written);
  // close can be the first call to report a failed write.
  if (close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && rename(temp.c_str(), data.file.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    // The settings file has not been touched at this point; only the temporary goes.
    unlink(temp.c_str());
    return LONG(win32_error_from_errno(e));
  }
  data.stamp = stamp;
  // Syncing the folder makes the rename itself last through a crash. Its failure is ignored,
  // because the new file is already in place.
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return ERROR_SUCCESS;
}

// Null when the key does not exist, except for the root, whose entry is created on demand. The
// pointer leads into data.keys, so use it only under m_mutex and before the map is replaced.
RegistryStore::Key* RegistryStore::FindKey(RootData& data, const std::string& path)
{
  std::string normal = NormalizePath(path);
  auto it = data.keys.find(Fold(normal));
  if (it != data.keys.end())
    return &it->second;
  if (normal.empty()) {
    Key& rootKey = data.keys[std::string()];
    return &rootKey;
  }
  return nullptr;
}

bool RegistryStore::KeyExists(RegistryRoot root, const std::string& path)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  return FindKey(Load(root), path) != nullptr;
}

LONG RegistryStore::CreateKey(RegistryRoot root, const std::string& path, bool* created)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  RootData& data = Load(root);
  std::string normal = NormalizePath(path);
  if (created)
    *created = false;
  // An existing key costs no write, and created stays false.
  if (FindKey(data, normal))
    return ERROR_SUCCESS;
  // The whole map is copied because several levels may be added; all of them are saved by one
  // Persist and undone together if it fails.
  KeyMap before = data.keys;
  std::size_t pos = 0;
  while (true) {
    std::size_t end = normal.find('\\', pos);
    std::string prefix = end == std::string::npos ? normal : normal.substr(0, end);
    Key& k = data.keys[Fold(prefix)];
    if (k.path.empty())
      k.path = prefix;
    if (end == std::string::npos)
      break;
    pos = end + 1;
  }
  LONG r = Persist(root, data);
  if (r != ERROR_SUCCESS) {
    data.keys = std::move(before);
    return r;
  }
  if (created)
    *created = true;
  return ERROR_SUCCESS;
}

// A missing key and a missing value give the same error. The value is copied out under the lock,
// so the caller's copy is unaffected by later changes.
LONG RegistryStore::QueryValue(RegistryRoot root, const std::string& path, const std::string& name, Value* out)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  Key* key = FindKey(Load(root), path);
  if (!key)
    return ERROR_FILE_NOT_FOUND;
  auto it = FindValue(*key, name);
  if (it == key->values.end())
    return ERROR_FILE_NOT_FOUND;
  if (out)
    *out = *it;
  return ERROR_SUCCESS;
}

LONG RegistryStore::SetValue(RegistryRoot root, const std::string& path, const std::string& name, DWORD type,
  const BYTE* bytes, DWORD size)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  RootData& data = Load(root);
  Key* key = FindKey(data, path);
  if (!key)
    return ERROR_FILE_NOT_FOUND;
  // Copied before anything is added, so that a failed save also removes a new value again.
  std::vector<Value> before = key->values;
  auto it = FindValue(*key, name);
  if (it == key->values.end()) {
    key->values.push_back(Value { name, type, {} });
    // push_back may move the vector's storage, so the iterator is taken anew.
    it = key->values.end() - 1;
  }
  // Type and data are replaced, but an existing value keeps the spelling of its name.
  it->type = type;
  it->data.assign(bytes, bytes + size);
  LONG r = Persist(root, data);
  if (r != ERROR_SUCCESS)
    key->values = std::move(before);
  return r;
}

LONG RegistryStore::DeleteValue(RegistryRoot root, const std::string& path, const std::string& name)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  RootData& data = Load(root);
  Key* key = FindKey(data, path);
  if (!key)
    return ERROR_FILE_NOT_FOUND;
  auto it = FindValue(*key, name);
  // Nothing is written when there is no such value.
  if (it == key->values.end())
    return ERROR_FILE_NOT_FOUND;
  std::vector<Value> before = key->values;
  key->values.erase(it);
  LONG r = Persist(root, data);
  if (r != ERROR_SUCCESS)
    key->values = std::move(before);
  return r;
}

// The next call on a root works out the folder and reads the file afresh. Settings held only in
// memory are lost.
void RegistryStore::ForgetLoaded()
{
  std::lock_guard<std::mutex> lock(m_mutex);
  for (RootData& data : m_roots)
    data = RootData();
}
