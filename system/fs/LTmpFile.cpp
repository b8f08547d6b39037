#include "system/fs/LTmpFile.h"

#include <algorithm>

#include "platform/base/Process.h"
#include "platform/base/TimeFunctions.h"
#include "platform/fs/FileApi.h"
#include "system/fs/CDirSearch.h"
#include "system/fs/FsErrors.h"
#include "system/fs/FsServices.h"
#include "system/fs/JournalFiles.h"
#include "system/fs/LBesideFolders.h"
#include "system/fs/LWorkFileJournal.h"
#include "system/modules/LSysTask.h"
#include "system/modules/SysRandom.h"
#include "system/modules/SysTime.h"

namespace {

// Lookups for a candidate name see files and folders alike.
constexpr std::int32_t kCandidateKinds = kDirKindFile | kDirKindDirectory;
constexpr int kProcessIdShift = 8;

std::uint32_t NameSeed()
{
  std::uint32_t seed = std::uint32_t(reinterpret_cast<std::uintptr_t>(SysTaskCurrent(nullptr))) ^ GetSysTicks() ^
                       std::uint32_t(random_next());
  return seed ^ std::uint32_t(timeGetTime()) ^ (std::uint32_t(GetCurrentProcessId()) << kProcessIdShift);
}

} // namespace

bool LTmpFile::MoveBeside(const XAString<char>& file, const XAString<char>& destination, const char* mark,
                          XAString<char>& moved, std::initializer_list<const char*> alsoFree)
{
  moved.Clear();
  const XAFsName<char> target(destination);
  XAString<char> extension = target.Extension();
  if (extension.IsEmpty())
    extension = XAFsName<char>(file).Extension();
  for (int number = 1; number <= 1 + kMaxKeptNames; ++number) {
    // Joined, not formatted: the formatter's texts end at 255 characters, names need not.
    XAString<char> name = target.BaseName() + " (" + mark;
    if (number > 1)
      name += XAString<char>::Format(" %d", number);
    XAFsName<char> candidate = target.DirPart() + name + ")";
    if (!extension.IsEmpty())
      candidate = candidate.AddExtension(extension.CStr());
    if (std::any_of(alsoFree.begin(), alsoFree.end(),
                    [&candidate](const char* extension) { return journal_name_taken(candidate + extension); }))
      continue;
    // Without replacing: a file of that name, whoever made it, stays.
    if (MoveFileExA(file.CStr(), candidate.CStr(), MOVEFILE_WRITE_THROUGH)) {
      moved = candidate;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  SetLastError(ERROR_ALREADY_EXISTS);
  return false;
}

bool LTmpFile::CreateWork(const char* folder, const char* extension, const char* keepFor)
{
  Remove();
  if (!journal_is_work_extension(extension)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const XAFsName<char> base = XAFsName<char>(folder && *folder ? folder : ".").FullPath();
  if (base.IsEmpty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (fs_check_dir(base.CStr()) != 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  LWorkFileJournal::CleanJournal(base.CStr());
  const XAFsName<char> journal(LWorkFileJournal::JournalFolder());
  const bool keeps = keepFor && *keepFor;

  std::uint32_t seed = NameSeed();
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const XAFsName<char> candidate(base.Combine(XAString<char>::Format("%s%h", kNamePrefix, int(seed))) + "." + extension);
    if (candidate.IsEmpty()) {
      SetLastError(ERROR_BAD_PATHNAME);
      return false;
    }
    // A leftover's second copy of notes beside the name would be taken for this run's.
    if (keeps && journal_name_taken(LWorkFileEntry::TwinNotesOf(candidate))) {
      ++seed;
      continue;
    }
    // The entry comes first, so that no moment passes with the file made and not journaled. A
    // file to be kept whose entry the journal cannot take has it beside it; where it cannot be
    // made there either, the file is made all the same, unjournaled.
    m_journaled = !journal.IsEmpty() && m_entry.MakeInJournal(journal, candidate, seed, keepFor);
    if (!m_entry.IsOpen() && keeps) {
      const LWorkFileEntry::Placed placed = m_entry.MakeBeside(candidate, keepFor);
      if (placed == LWorkFileEntry::Placed::NameTaken) {
        ++seed;
        continue;
      }
      m_journaled = placed == LWorkFileEntry::Placed::Done && LBesideFolders::Remember(journal_folder_of(candidate));
    }
    const HANDLE file =
      CreateFileA(candidate.CStr(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      DropJournalEntry();
      SetLastError(error);
      if (error == ERROR_FILE_EXISTS) {
        ++seed;
        continue;
      }
      return false;
    }
    // Locked before anything is written: a cleaner that took the new, empty file in between
    // (another copy of the program that found no entry of its own naming it) is left with it, and
    // the empty file goes; whatever else stands under the name by then stays.
    if (!m_lock.Hold(file)) {
      const HANDLE made = journal_open_plain(candidate, GENERIC_READ);
      if (made != INVALID_HANDLE_VALUE) {
        const bool empty = GetFileSize(made, nullptr) == 0;
        CloseHandle(made);
        if (empty)
          DeleteFileA(candidate.CStr());
      }
      DropJournalEntry();
      ++seed;
      continue;
    }
    if (m_entry.IsOpen() && !m_entry.MarkCreated(base.StripTrailingSeparators(), m_lock.Id().Text()))
      DropJournalEntry();
    Assign(candidate);
    m_pathToDelete = candidate;
    m_keeps = keeps;
    return true;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return false;
}

void LTmpFile::Detach()
{
  m_pathToDelete.Clear();
  DropJournalEntry();
}

bool LTmpFile::NamesItsFile() const
{
  if (!m_lock.IsHeld() || !m_lock.Id().Known())
    return true;
  return LWorkFileLock::IdentityAt(*this) == m_lock.Id();
}

bool LTmpFile::FollowRewritten(LWorkFileLock* held)
{
  if (NamesItsFile())
    return true;
  LWorkFileLock rewritten;
  if (held && held->IsHeld()) {
    if (!(LWorkFileLock::IdentityAt(*this) == held->Id()))
      return false;
    rewritten.Swap(*held);
  } else if (rewritten.Take(*this) != LWorkFileLock::Taken::Yes) {
    return false;
  }
  m_lock.Swap(rewritten);
  return true;
}

void LTmpFile::DropJournalEntry()
{
  m_entry.Drop();
  m_journaled = false;
}

void LTmpFile::Set(const char* path)
{
  Remove();
  if (!path || !*path)
    return;
  XAFsName<char> full = XAFsName<char>(path).FullPath();
  if (full.IsEmpty())
    return;
  Assign(full);
  m_pathToDelete = full;
}

void LTmpFile::Remove()
{
  if (!m_pathToDelete.IsEmpty()) {
    XAFsName<char> owned(m_pathToDelete);
    m_pathToDelete.Clear();
    if (!owned.HasWildcard() && (!m_keeps || NamesItsFile()))
      fs_delete(owned.CStr(), true);
  }
  DropJournalEntry();
  m_lock.Release();
  m_keeps = false;
  Clear();
}

bool LTmpFile::Create(bool own, const char* folder, const char* extension)
{
  Remove();
  XAFsName<char> base = XAFsName<char>(folder && *folder ? folder : ".").FullPath();
  if (base.IsEmpty())
    return false;
  if (fs_create_dir_path(base.CStr()) != 0)
    return false;

  std::uint32_t seed = NameSeed();

  const bool withExtension = extension && *extension;
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    XAString<char> name = XAString<char>::Format("%s%h", kNamePrefix, int(seed));
    ++seed;
    XAFsName<char> candidate = base.Combine(name);
    if (withExtension)
      candidate = XAFsName<char>(candidate + "." + extension);
    if (candidate.IsEmpty())
      return false;
    CDirSearch search(candidate.CStr(), kCandidateKinds);
    if (search.HasEntry())
      continue;
    if (search.State() != kSysErrNotFound)
      return false;
    Assign(candidate);
    if (own)
      m_pathToDelete = candidate;
    return true;
  }
  return false;
}
