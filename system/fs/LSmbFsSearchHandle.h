#pragma once
// LSmbFsSearchHandle: one find of the file-system services, owning its Win32 find handle.

#include "platform/fs/FileApi.h"
#include "system/fs/LSmbFsFindData.h"

class LSmbFsSearchHandle {
public:
  LSmbFsSearchHandle() = default;
  LSmbFsSearchHandle(const LSmbFsSearchHandle&) = delete;
  LSmbFsSearchHandle& operator=(const LSmbFsSearchHandle&) = delete;
  virtual ~LSmbFsSearchHandle();

  // Looks up the first entry of path (in the Windows character set as held; a path without name
  // part lists the folder with "*"), closing a find that is still open. 0 or a negative fs code.
  int FindFirst(const char* path, LSmbFsFindData& record);
  // -13 when no find is open; else 0, or the fs code of a failing FindClose.
  int Close();
  bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
  HANDLE m_handle { INVALID_HANDLE_VALUE };
};
