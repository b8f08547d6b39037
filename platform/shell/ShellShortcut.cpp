// Resolution of shortcut files (ShellLink.h) to a target that exists here.

#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/base/Handles.h"
#include "platform/fs/NativeNames.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellLink.h"

namespace {

// Shortcuts are a few hundred bytes; anything near this is not one and is not read.
constexpr DWORD kMaxShortcutBytes = 1u << 20;

// Fills bytes with the file's contents; on false the last error tells why, and
// shell_resolve_shortcut passes it on unchanged.
bool ReadWholeFile(LPCSTR path, std::vector<std::uint8_t>& bytes)
{
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  DWORD high = 0;
  // INVALID_FILE_SIZE can also be the low half of a real size. Clearing the last error first lets
  // the test below tell that from a failure.
  SetLastError(ERROR_SUCCESS);
  const DWORD size = GetFileSize(file, &high);
  bool ok = size != INVALID_FILE_SIZE || GetLastError() == ERROR_SUCCESS;
  if (ok && (high != 0 || size > kMaxShortcutBytes)) {
    SetLastError(ERROR_BAD_FORMAT);
    ok = false;
  }
  if (ok) {
    bytes.resize(size);
    DWORD total = 0;
    while (ok && total < size) {
      DWORD got = 0;
      ok = ReadFile(file, bytes.data() + total, size - total, &got, nullptr) != FALSE;
      if (ok && got == 0)
        break; // the file shrank while we read: take what is there
      total += got;
    }
    bytes.resize(total);
  }
  // CloseHandle may change the last error, so the one from the work above is saved and put back.
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  return ok;
}

// Any kind of entry counts, folders included. stat follows symbolic links, so a dangling one does
// not exist.
bool Exists(const std::string& name)
{
  if (name.empty())
    return false;
  struct stat st;
  return stat(fs_native_path(name.c_str()).c_str(), &st) == 0;
}

// The relative path taken from the shortcut's folder, in absolute form.
std::string FromLinkFolder(const std::string& linkPath, const std::string& relative)
{
  if (relative.empty())
    return std::string();
  const std::size_t slash = linkPath.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string(".") : linkPath.substr(0, slash + 1);
  const std::string joined = folder + "/" + relative;
  std::vector<char> full(joined.size() + 4096);
  const DWORD n = GetFullPathNameA(joined.c_str(), DWORD(full.size()), full.data(), nullptr);
  // A result as large as the buffer or larger is the size needed, not a length written, and is
  // treated as no path.
  if (n == 0 || n >= full.size())
    return std::string();
  return std::string(full.data(), n);
}

} // namespace

// Tries the stored local target first and the path relative to the shortcut second, taking the
// first that exists. Once the arguments have passed, target is an empty string on every failure,
// because the name is copied only at the end.
BOOL shell_resolve_shortcut(HWND, LPCSTR linkPath, LPSTR target, int size)
{
  if (!linkPath || !target || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  target[0] = '\0';
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(linkPath, bytes))
    return FALSE;
  ShellLink link;
  if (!link.Parse(bytes.data(), bytes.size())) {
    SetLastError(ERROR_BAD_FORMAT);
    return FALSE;
  }
  std::string found = link.LocalTarget();
  if (!Exists(found)) {
    found = FromLinkFolder(linkPath, link.RelativePath());
    if (!Exists(found)) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
  }
  // The zero needs a place too: a size of 10 takes a name of at most 9 bytes.
  if (found.size() >= std::size_t(size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(target, found.c_str(), found.size() + 1);
  return TRUE;
}
