#include "system/fs/LDestination.h"

#include <vector>

#include "platform/base/LastError.h"
#include "platform/fs/FileApi.h"
#include "platform/fs/NativeNames.h"
#include "system/defines/XAFsName.h"

namespace {

// SaveFromOwnFile copies this much at a time.
constexpr std::size_t kCopyBytes = std::size_t(1) << 20;

} // namespace

void LDestination::TakeReason()
{
  if (!m_reason.IsError())
    m_reason.SetSystemError(GetLastError());
}

bool LDestination::Begin(const XAString<char>& destination, const char* extension, bool keepIfKilled)
{
  m_work->Remove();
  m_keptPath.Clear();
  m_reason.Clear();
  m_replacedWork.Clear();
  m_extension = extension;
  m_keepIfKilled = keepIfKilled;
  m_path = XAFsName<char>(destination).FullPath();
  if (m_path.IsEmpty()) {
    m_path = destination;
    SetLastError(ERROR_INVALID_NAME);
    TakeReason();
    return false;
  }
  // A name the file layer cannot tie to one file (letters shown as '?' that fit several files, or
  // none for a new one) is refused before the run, not at its end.
  std::string native;
  if (!fs_resolve_name(m_path.CStr(), FsNameUse::New, native)) {
    TakeReason();
    return false;
  }
  // Found now rather than after the run: a destination the result could not replace. (Read-only
  // as the system shows it to the user, whoever runs the program.)
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA(m_path.CStr(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) {
      SetLastError(ERROR_ACCESS_DENIED);
      TakeReason();
      return false;
    }
  }
  // The work file shows that the folder takes a file; a folder is never made for it.
  const XAFsName<char> folder = XAFsName<char>(m_path).DirPart();
  if (!m_work->CreateWork(folder.CStr(), extension, keepIfKilled ? m_path.CStr() : nullptr)) {
    TakeReason();
    return false;
  }
  return true;
}

bool LDestination::SaveFromOwnFile()
{
  if (!m_keepIfKilled || m_work->IsEmpty() || m_work->NamesItsFile())
    return true;
  const HANDLE from = m_work->Lock().Handle();
  auto saved = std::make_unique<LTmpFile>();
  const XAFsName<char> folder = XAFsName<char>(m_path).DirPart();
  if (!saved->CreateWork(folder.CStr(), m_extension.CStr(), m_keepIfKilled ? m_path.CStr() : nullptr)) {
    TakeReason();
    return false;
  }
  const HANDLE to = saved->Lock().Handle();
  std::vector<char> buffer(kCopyBytes);
  bool copied = SetFilePointer(from, 0, nullptr, FILE_BEGIN) == 0;
  for (DWORD read = 0; copied; ) {
    copied = ReadFile(from, buffer.data(), DWORD(buffer.size()), &read, nullptr) != FALSE;
    if (!copied || read == 0)
      break;
    DWORD written = 0;
    copied = WriteFile(to, buffer.data(), read, &written, nullptr) && written == read;
  }
  if (!copied || !FlushFileBuffers(to)) {
    TakeReason();
    return false;
  }
  // The file under the old name is another program's: it is neither removed nor moved, and the
  // entry and lock of the run's own file go.
  m_replacedWork = *m_work;
  m_work->Detach();
  m_work = std::move(saved);
  return true;
}

bool LDestination::Place()
{
  if (m_work->IsEmpty())
    return false;
  if (!SaveFromOwnFile())
    return false;
  if (MoveFileExA(m_work->CStr(), m_path.CStr(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    m_work->Detach();
    m_work->Remove();
    return true;
  }
  TakeReason();
  Keep();
  return false;
}

bool LDestination::Keep()
{
  if (m_work->IsEmpty())
    return false;
  if (!SaveFromOwnFile())
    return false;
  const XAString<char> work = *m_work;
  // Out of the journal either way: what is kept is the user's now. The lock goes once it is
  // where it stays.
  m_work->Detach();
  const bool moved = LTmpFile::MoveBeside(work, m_path, kUnfinishedMark, m_keptPath);
  m_work->Remove();
  if (moved)
    return true;
  TakeReason();
  m_keptPath = work;
  return false;
}
