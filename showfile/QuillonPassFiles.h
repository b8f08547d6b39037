#pragma once
// File helpers shared by the show-file rewrite passes: where their temporary files go and how a
// finished temporary file replaces its destination.

#include <cstdlib>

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

// Moves from onto to: move with replace (copy allowed), plain move, then copy and delete.
// copiedOnly tells that the copy succeeded but from could not be deleted.
inline bool ReplaceFile(const char* from, const char* to, bool* copiedOnly = nullptr)
{
  if (copiedOnly)
    *copiedOnly = false;
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
    return true;
  if (MoveFileA(from, to))
    return true;
  if (!CopyFileA(from, to, FALSE))
    return false;
  if (DeleteFileA(from))
    return true;
  if (copiedOnly)
    *copiedOnly = true;
  return false;
}

} // namespace quillon_pass
