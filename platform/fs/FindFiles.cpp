// FindFirstFileA, FindNextFileA and FindClose over opendir and stat.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/base/CodePage1252.h"
#include "platform/fs/FileApi.h"
#include "platform/fs/NativeNames.h"

namespace {

// One entry of a listing. The name is kept at its own length: a WIN32_FIND_DATAA has room for
// the longest name, which a large folder would pay for in every entry.
struct FoundEntry {
  DWORD attributes { 0 };
  FILETIME created {};
  FILETIME accessed {};
  FILETIME written {};
  std::uint64_t size { 0 };
  std::string name;
};

// A listing is read completely when the search starts; FindNextFileA hands out the entries.
struct FindState {
  std::vector<FoundEntry> entries;
  std::size_t next { 0 };
};

// The open find handles; the mutex guards the set and every FindState in it.
std::mutex& FindMutex()
{
  static std::mutex m;
  return m;
}
std::unordered_set<FindState*>& FindTable()
{
  static std::unordered_set<FindState*> table;
  return table;
}

// Seconds between 1 January 1601 and 1 January 1970.
constexpr std::int64_t kFileTimeEpochSeconds = 11644473600;

FILETIME ToFileTime(const struct timespec& t)
{
  std::int64_t ticks = (std::int64_t(t.tv_sec) + kFileTimeEpochSeconds) * 10000000 + t.tv_nsec / 100;
  if (ticks < 0)
    ticks = 0;
  FILETIME ft;
  ft.dwLowDateTime = DWORD(std::uint64_t(ticks) & 0xFFFFFFFF);
  ft.dwHighDateTime = DWORD(std::uint64_t(ticks) >> 32);
  return ft;
}

unsigned char FoldAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

FoundEntry Found(std::string ansiName, const struct stat& st, bool link)
{
  FoundEntry entry;
  const bool dir = S_ISDIR(st.st_mode);
  DWORD attributes = dir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if ((st.st_mode & S_IWUSR) == 0)
    attributes |= FILE_ATTRIBUTE_READONLY;
  if (ansiName.size() > 1 && ansiName[0] == '.' && ansiName != "..")
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  if (link)
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  entry.attributes = attributes;
  entry.created = ToFileTime(st.st_ctim);
  entry.accessed = ToFileTime(st.st_atim);
  entry.written = ToFileTime(st.st_mtim);
  entry.size = dir ? 0 : std::uint64_t(st.st_size);
  entry.name = std::move(ansiName);
  return entry;
}

void Fill(WIN32_FIND_DATAA& data, const FoundEntry& entry)
{
  data = WIN32_FIND_DATAA();
  data.dwFileAttributes = entry.attributes;
  data.ftCreationTime = entry.created;
  data.ftLastAccessTime = entry.accessed;
  data.ftLastWriteTime = entry.written;
  data.nFileSizeHigh = DWORD(entry.size >> 32);
  data.nFileSizeLow = DWORD(entry.size & 0xFFFFFFFF);
  // A name on disk has at most NAME_MAX bytes, so its carried form fits (kMaxEntryNameBytes);
  // were one longer, its letters the code page lacks would become letters that are not known,
  // which still find the entry when no sibling fits the same way.
  const std::string name =
    entry.name.size() < sizeof data.cFileName ? entry.name : cp1252_plain(entry.name.c_str(), char(kCarriedMark));
  const std::size_t n = std::min(name.size(), sizeof data.cFileName - 1);
  std::memcpy(data.cFileName, name.data(), n);
  data.cFileName[n] = '\0';
}

// "." first, ".." second, then case-insensitively, then by byte.
bool EntryLess(const FoundEntry& a, const FoundEntry& b)
{
  auto rank = [](const std::string& s) { return s == "." ? 0 : s == ".." ? 1 : 2; };
  const int ra = rank(a.name);
  const int rb = rank(b.name);
  if (ra != rb)
    return ra < rb;
  const auto* x = reinterpret_cast<const unsigned char*>(a.name.c_str());
  const auto* y = reinterpret_cast<const unsigned char*>(b.name.c_str());
  for (; *x && FoldAscii(*x) == FoldAscii(*y); ++x, ++y) {
  }
  if (FoldAscii(*x) != FoldAscii(*y))
    return FoldAscii(*x) < FoldAscii(*y);
  return a.name < b.name;
}

// Carried characters hold neither byte.
bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

void SetErrnoPathError(int error)
{
  if (error == ENOENT || error == ENOTDIR)
    SetLastError(ERROR_PATH_NOT_FOUND);
  else
    set_last_error_from_errno(error);
}

// Fills state with the matching entries of the folder; false with the last error set.
bool ListFolder(const std::string& folderAnsi, const std::string& namePattern, FindState& state)
{
  std::string native = ".";
  if (!folderAnsi.empty() && !fs_resolve_name(folderAnsi.c_str(), FsNameUse::Existing, native))
    return false;
  DIR* dir = opendir(native.c_str());
  if (!dir) {
    SetErrnoPathError(errno);
    return false;
  }
  int dfd = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    std::string ansi = fs_ansi_from_utf8(e->d_name);
    if (!fs_name_matches(namePattern.c_str(), ansi.c_str()))
      continue;
    struct stat st;
    if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue; // vanished meanwhile
    bool link = S_ISLNK(st.st_mode);
    if (link)
      fstatat(dfd, e->d_name, &st, 0); // a dangling link keeps its own record
    state.entries.push_back(Found(std::move(ansi), st, link));
  }
  closedir(dir);
  std::sort(state.entries.begin(), state.entries.end(), EntryLess);
  return true;
}

} // namespace

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data)
{
  if (!pattern || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string text(pattern);
  std::size_t sep = text.find_last_of("\\/");
  std::string folder = sep == std::string::npos ? std::string() : text.substr(0, sep + 1);
  std::string name = sep == std::string::npos ? text : text.substr(sep + 1);
  if (name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }

  auto* state = new (std::nothrow) FindState;
  if (!state) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  if (HasWildcard(name)) {
    if (!ListFolder(folder, name, *state)) {
      delete state;
      return INVALID_HANDLE_VALUE;
    }
  } else {
    // A plain name: the operating system looks the one entry up.
    std::string native;
    if (!fs_resolve_name(pattern, FsNameUse::Existing, native)) {
      delete state;
      return INVALID_HANDLE_VALUE;
    }
    const std::size_t slash = native.find_last_of('/');
    struct stat st;
    if (lstat(native.c_str(), &st) != 0) {
      int e = errno;
      delete state;
      if (e == ENOENT) {
        const std::string folderNative = slash == std::string::npos ? std::string(".") : native.substr(0, slash + 1);
        struct stat fst;
        SetLastError(stat(folderNative.c_str(), &fst) == 0 && S_ISDIR(fst.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                                   : ERROR_PATH_NOT_FOUND);
      } else {
        SetErrnoPathError(e);
      }
      return INVALID_HANDLE_VALUE;
    }
    bool link = S_ISLNK(st.st_mode);
    if (link)
      stat(native.c_str(), &st);
    // The entry's own name: a letter that was not known in the pattern is known now.
    const char* own = native.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    state->entries.push_back(Found(fs_ansi_from_utf8(own), st, link));
  }
  if (state->entries.empty()) {
    delete state;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  Fill(*data, state->entries[0]);
  state->next = 1;
  {
    std::lock_guard<std::mutex> lock(FindMutex());
    FindTable().insert(state);
  }
  SetLastError(ERROR_SUCCESS);
  return state;
}

BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data)
{
  std::lock_guard<std::mutex> lock(FindMutex());
  auto it = FindTable().find(static_cast<FindState*>(find));
  if (it == FindTable().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FindState* state = *it;
  if (state->next >= state->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  Fill(*data, state->entries[state->next++]);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FindClose(HANDLE find)
{
  FindState* state = nullptr;
  {
    std::lock_guard<std::mutex> lock(FindMutex());
    auto it = FindTable().find(static_cast<FindState*>(find));
    if (it == FindTable().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    state = *it;
    FindTable().erase(it);
  }
  delete state;
  return TRUE;
}
