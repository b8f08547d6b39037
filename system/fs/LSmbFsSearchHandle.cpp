/*
 * Runs a find that delivers just its first entry and keeps the handle open until Close, the next
 * FindFirst or the destructor.
 */
#include "system/fs/LSmbFsSearchHandle.h"

#include "system/defines/XAFsName.h"
#include "system/fs/FsErrors.h"

LSmbFsSearchHandle::~LSmbFsSearchHandle()
{
  if (IsOpen())
    Close();
}

int LSmbFsSearchHandle::FindFirst(const char* path, LSmbFsFindData& record)
{
  XAFsName<char> windowsPath(path);
  if (windowsPath.NamePart().IsEmpty())
    windowsPath = windowsPath.Combine("*");
  if (IsOpen())
    Close();
  SetErrorMode(SEM_FAILCRITICALERRORS);
  WIN32_FIND_DATAA data;
  HANDLE handle = FindFirstFileA(windowsPath.CStr(), &data);
  // An earlier find is already closed by now, and the record stays unchanged.
  if (handle == INVALID_HANDLE_VALUE)
    return fs_last_error();
  m_handle = handle;
  record.Take(data);
  return kFsOk;
}

int LSmbFsSearchHandle::Close()
{
  if (!IsOpen())
    return kFsInvalidHandle;
  HANDLE handle = m_handle;
  // Cleared before FindClose, so that after a failing close the destructor does not try the same
  // handle again.
  m_handle = INVALID_HANDLE_VALUE;
  if (!FindClose(handle))
    return fs_last_error();
  return kFsOk;
}
