#pragma once
// File helpers shared by the show-file rewrite passes: where their temporary files go and how a
// finished temporary file replaces its destination.

#include <cstdlib>
#include <vector>

#include "platform/fs/FileApi.h"
#include "platform/fs/NativeNames.h"
#include "system/defines/XAFsName.h"
#include "system/fs/FsServices.h"
#include "system/fs/LTmpFile.h"

namespace quillon_pass {

// The folder named by "TMP"; where that is unset (usual outside Windows), "TMPDIR", then
// "/tmp", so that temporary files never land in the current folder by accident. The variables
// hold the name as on disk; the result is the name as the program holds it (NativeNames.h).
inline XAString<char> TmpFolder()
{
  for (const char* name : { "TMP", "TMPDIR" }) {
    const char* value = std::getenv(name);
    if (value && *value)
      return XAString<char>(fs_ansi_from_utf8(value).c_str());
  }
  return XAString<char>("/tmp");
}

// A temporary file in TmpFolder (made when missing) with the extension, one of the work files
// (LTmpFile::kWorkExtensions): created and journaled, so that a run that is killed leaves nothing
// behind after the next start. False, owning nothing, when it cannot be made.
inline bool CreateTmpFile(LTmpFile& file, const char* extension)
{
  const XAFsName<char> folder = XAFsName<char>(TmpFolder()).FullPath();
  return !folder.IsEmpty() && fs_create_dir_path(folder.CStr()) == 0 &&
         file.CreateWork(folder.CStr(), extension);
}

// Copies every byte of from into the file to (which exists and is truncated) and syncs it. False
// with the last error set.
inline bool CopyInto(const char* from, const char* to)
{
  const HANDLE in = CreateFileA(from, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE)
    return false;
  const HANDLE out = CreateFileA(to, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    CloseHandle(in);
    SetLastError(error);
    return false;
  }
  std::vector<char> buffer(std::size_t(1) << 20);
  bool ok = true;
  while (ok) {
    DWORD read = 0;
    DWORD written = 0;
    ok = ReadFile(in, buffer.data(), DWORD(buffer.size()), &read, nullptr) != FALSE;
    if (!ok || read == 0)
      break;
    ok = WriteFile(out, buffer.data(), read, &written, nullptr) && written == read;
  }
  ok = ok && FlushFileBuffers(out);
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(out);
  CloseHandle(in);
  SetLastError(error);
  return ok;
}

// Moves from onto to: a rename where both are on one file system; else a copy into a journaled
// work file beside to (a run killed while copying leaves nothing there after the next start),
// synced and renamed over to, after which from is deleted. copiedOnly tells that to was
// replaced but from could not be deleted.
inline bool ReplaceFile(const char* from, const char* to, bool* copiedOnly = nullptr)
{
  if (copiedOnly)
    *copiedOnly = false;
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING))
    return true;
  if (GetLastError() != ERROR_NOT_SAME_DEVICE)
    return false;
  const XAString<char> folder = XAFsName<char>(to).DirPart();
  LTmpFile copy;
  if (!copy.CreateWork(folder.IsEmpty() ? nullptr : folder.CStr(), "tmp") || !CopyInto(from, copy.CStr()) ||
      !MoveFileExA(copy.CStr(), to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The reason (a full disk, say) outlives the removal of the partial copy.
    const DWORD error = GetLastError();
    copy.Remove();
    SetLastError(error);
    return false;
  }
  copy.Detach();
  if (DeleteFileA(from))
    return true;
  if (copiedOnly)
    *copiedOnly = true;
  return false;
}

} // namespace quillon_pass
