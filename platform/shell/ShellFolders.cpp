// SHGetFolderPathA over the XDG base directories.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/NativeNames.h"
#include "platform/shell/ShellApi.h"

namespace {

constexpr mode_t kFolderMode = 0700; // the XDG base directories are the user's alone

// An absolute $HOME wins; otherwise the password entry of the real user id is used, under the same
// condition. An empty result means that neither gave an absolute path.
std::string HomeFolder()
{
  const char* home = std::getenv("HOME");
  if (home && *home == '/')
    return home;
  struct passwd entry;
  struct passwd* found = nullptr;
  // The strings of the entry point into this buffer, so pw_dir has to be copied into the returned
  // string before the buffer goes.
  std::vector<char> buffer(16384);
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return std::string();
}

std::string LocalDataFolder()
{
  // Only an absolute $XDG_DATA_HOME counts; a relative one is to be ignored.
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && *data == '/')
    return data;
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/share";
}

// Creates the folder and every missing one above it; 0 or the errno of the failure.
int MakeFolders(const std::string& path)
{
  // Each prefix that ends at a slash or at the end of the path is made in turn: "/a/b" stops at 2
  // and 4, giving "/a" and then "/a/b". Starting at 1 skips the leading slash.
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/')
      continue;
    const std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), kFolderMode) != 0 && errno != EEXIST)
      return errno;
  }
  // EEXIST also comes back for a plain file of that name, so the last word is whether the path is
  // a folder.
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

} // namespace

HRESULT shell_get_folder_path(int folder, std::string& path)
{
  path.clear();
  // Masking out the create flag accepts this one folder id with or without it; any other bit makes
  // the call fail.
  if ((folder & ~CSIDL_FLAG_CREATE) != CSIDL_LOCAL_APPDATA)
    return E_INVALIDARG;
  std::string native = LocalDataFolder();
  while (native.size() > 1 && native.back() == '/')
    native.pop_back();
  if (native.empty())
    return E_FAIL;
  if (folder & CSIDL_FLAG_CREATE) {
    if (const int error = MakeFolders(native))
      return hresult_from_win32(win32_error_from_errno(error));
  }
  path = fs_ansi_from_utf8(native.c_str());
  return S_OK;
}

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, LPSTR path)
{
  if (!path)
    return E_INVALIDARG;
  path[0] = '\0';
  std::string name;
  const HRESULT result = shell_get_folder_path(folder, name);
  if (result != S_OK)
    return result;
  // The caller passes no size, so its buffer must hold MAX_PATH bytes; the longest name let
  // through is one shorter, for the zero.
  if (name.size() >= MAX_PATH)
    return hresult_from_win32(ERROR_FILENAME_EXCED_RANGE);
  std::memcpy(path, name.c_str(), name.size() + 1);
  return S_OK;
}
