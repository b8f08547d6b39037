#pragma once
// File helpers shared by the show-file rewrite passes: where their temporary files go and how a
// finished temporary file replaces its destination.

#include <cstdlib>

#include "platform/fs/FileApi.h"

namespace quillon_pass {

// The folder named by "TMP"; where that is unset (usual outside Windows), "TMPDIR", then
// "/tmp", so that temporary files never land in the current folder by accident.
inline const char* TmpFolder()
{
  for (const char* name : { "TMP", "TMPDIR" }) {
    const char* value = std::getenv(name);
    if (value && *value)
      return value;
  }
  return "/tmp";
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
