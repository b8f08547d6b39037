#include "system/fs/LTmpFile.h"

#include <mutex>
#include <string>

#include "platform/base/Process.h"
#include "platform/fs/FileApi.h"
#include "platform/base/TimeFunctions.h"
#include "system/defines/HArray.h"
#include "system/fs/CDirSearch.h"
#include "system/fs/FsErrors.h"
#include "system/fs/FsServices.h"
#include "system/modules/LSysTask.h"
#include "system/modules/SysRandom.h"
#include "system/modules/SysTime.h"

namespace {

// Lookups for a candidate name see files and folders alike.
constexpr std::int32_t kCandidateKinds = kDirKindFile | kDirKindDirectory;
constexpr int kProcessIdShift = 8;
// Eight hexadecimal digits after the prefix.
constexpr int kNameDigits = 8;

// The journal: one small file per work file, "<pid>-<8 hex digits>.entry", holding three lines:
// the work file's full path, the owner's process id, and "created" once the owner has created
// the file itself (CREATE_NEW). An entry without that line (a run killed before or while it
// created its file) names a file that may not be ours: its file is never removed. The owner holds
// an exclusive lock on the entry for as long as it runs.
constexpr char kEntryExtension[] = ".entry";
constexpr char kEntryCreated[] = "created";
// An entry is a path and two short lines; anything larger is not one of ours.
constexpr DWORD kMaxEntryBytes = 4096;

// The journal folder of the process, made on first use.
struct JournalState {
  std::mutex mutex; // guards folder
  XAString<char> folder;
};

JournalState& Journal()
{
  static JournalState state;
  return state;
}

std::uint32_t NameSeed()
{
  std::uint32_t seed = std::uint32_t(reinterpret_cast<std::uintptr_t>(SysTaskCurrent(nullptr))) ^ GetSysTicks() ^
                       std::uint32_t(random_next());
  return seed ^ std::uint32_t(timeGetTime()) ^ (std::uint32_t(GetCurrentProcessId()) << kProcessIdShift);
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// "xy", eight hexadecimal digits, and an extension or none: the only names a work file has.
bool IsWorkFileName(const XAString<char>& name)
{
  const std::string text(name.CStr());
  const std::size_t prefix = std::char_traits<char>::length(LTmpFile::kNamePrefix);
  if (text.size() < prefix + kNameDigits || text.compare(0, prefix, LTmpFile::kNamePrefix) != 0)
    return false;
  for (std::size_t i = prefix; i < prefix + kNameDigits; ++i)
    if (!IsHexDigit(text[i]))
      return false;
  const std::size_t rest = prefix + kNameDigits;
  return rest == text.size() || (text[rest] == '.' && text.find_first_of("/\\", rest) == std::string::npos);
}

// The folder a path lies in, in the form two such folders compare by.
XAString<char> FolderOf(const XAString<char>& path)
{
  return XAFsName<char>(path).DirPart().FullPath().StripTrailingSeparators();
}

bool WriteAll(HANDLE file, const std::string& text)
{
  DWORD written = 0;
  return WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
}

// The work file an entry names when the entry is complete; empty otherwise.
XAString<char> CreatedWorkFile(HANDLE entry)
{
  std::string text(kMaxEntryBytes + 1, '\0');
  DWORD read = 0;
  if (!ReadFile(entry, text.data(), kMaxEntryBytes + 1, &read, nullptr) || read > kMaxEntryBytes)
    return {};
  text.resize(read);
  const std::size_t pathEnd = text.find('\n');
  const std::size_t pidEnd = pathEnd == std::string::npos ? pathEnd : text.find('\n', pathEnd + 1);
  if (pidEnd == std::string::npos || text.compare(pidEnd + 1, std::string::npos, std::string(kEntryCreated) + "\n") != 0)
    return {};
  return XAString<char>(text.substr(0, pathEnd).c_str());
}

bool EntryStillThere(const XAString<char>& entryPath)
{
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA(entryPath.CStr(), &found);
  if (find == INVALID_HANDLE_VALUE)
    return false;
  FindClose(find);
  return true;
}

// Removes the entry and, when its run is gone and the entry says the run created its file, that
// file. True when a file was removed.
bool CleanEntry(const XAString<char>& entryPath, const XAString<char>& onlyFolder)
{
  const HANDLE entry = CreateFileA(entryPath.CStr(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (entry == INVALID_HANDLE_VALUE)
    return false;
  bool removed = false;
  // A lock held elsewhere is a run still going. One won after the owner has dropped its entry
  // (deleted, then unlocked) finds the entry gone.
  if (LockFileEx(entry, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr) &&
      EntryStillThere(entryPath)) {
    const XAString<char> work = CreatedWorkFile(entry);
    if (work.IsEmpty() || onlyFolder.IsEmpty() || FolderOf(work) == onlyFolder) {
      if (!work.IsEmpty() && IsWorkFileName(XAFsName<char>(work).NamePart())) {
        WIN32_FIND_DATAA found;
        const HANDLE find = FindFirstFileA(work.CStr(), &found);
        if (find != INVALID_HANDLE_VALUE) {
          FindClose(find);
          if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            removed = DeleteFileA(work.CStr()) != FALSE;
        }
      }
      DeleteFileA(entryPath.CStr());
    }
  }
  CloseHandle(entry);
  return removed;
}

} // namespace

bool LTmpFile::SetJournalFolder(const char* folder)
{
  XAString<char> full;
  if (folder && *folder) {
    full = XAFsName<char>(folder).FullPath().StripTrailingSeparators();
    if (full.IsEmpty() || fs_create_dir_path(full.ToDspCharset().CStr()) != 0)
      full.Clear();
  }
  JournalState& journal = Journal();
  std::lock_guard<std::mutex> lock(journal.mutex);
  journal.folder = full;
  return !full.IsEmpty() || !folder || !*folder;
}

XAString<char> LTmpFile::JournalFolder()
{
  JournalState& journal = Journal();
  std::lock_guard<std::mutex> lock(journal.mutex);
  return journal.folder;
}

int LTmpFile::CleanJournal(const char* folder)
{
  const XAFsName<char> journal(JournalFolder());
  if (journal.IsEmpty())
    return 0;
  XAString<char> onlyFolder;
  if (folder && *folder) {
    onlyFolder = XAFsName<char>(folder).FullPath().StripTrailingSeparators();
    if (onlyFolder.IsEmpty())
      return 0;
  }
  // The names first: entries are deleted on the way.
  HArray<XAString<char>> entries;
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA(journal.Combine(XAString<char>("*") + kEntryExtension).CStr(), &found);
  if (find == INVALID_HANDLE_VALUE)
    return 0;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !entries.Append(journal.Combine(found.cFileName)))
      break;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  int removed = 0;
  for (int i = 0; i < entries.GetSize(); ++i)
    if (CleanEntry(entries[i], onlyFolder))
      ++removed;
  return removed;
}

bool LTmpFile::CreateWork(const char* folder, const char* extension)
{
  Remove();
  const XAFsName<char> base = XAFsName<char>(folder && *folder ? folder : ".").FullPath();
  if (base.IsEmpty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (fs_check_dir(base.ToDspCharset().CStr()) != 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  CleanJournal(base.CStr());
  const XAFsName<char> journal(JournalFolder());

  std::uint32_t seed = NameSeed();
  const bool withExtension = extension && *extension;
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    XAFsName<char> candidate = base.Combine(XAString<char>::Format("%s%h", kNamePrefix, int(seed)));
    if (withExtension)
      candidate = XAFsName<char>(candidate + "." + extension);
    if (candidate.IsEmpty()) {
      SetLastError(ERROR_BAD_PATHNAME);
      return false;
    }
    // The entry comes first, so that no moment passes with the file made and not journaled.
    if (!journal.IsEmpty()) {
      for (int entryAttempt = 0; entryAttempt < kMaxNameTries && !m_entry; ++entryAttempt) {
        const XAString<char> entryPath = journal.Combine(
          XAString<char>::Format("%h-%h", int(GetCurrentProcessId()), int(random_next() ^ seed ^ std::uint32_t(entryAttempt))) +
          kEntryExtension);
        const HANDLE entry =
          CreateFileA(entryPath.CStr(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (entry == INVALID_HANDLE_VALUE) {
          if (GetLastError() == ERROR_FILE_EXISTS)
            continue;
          break; // no journal for this file; it is made all the same
        }
        if (!LockFileEx(entry, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, nullptr) ||
            !WriteAll(entry, std::string(candidate.CStr()) + "\n" + std::to_string(GetCurrentProcessId()) + "\n")) {
          DeleteFileA(entryPath.CStr());
          CloseHandle(entry);
          break;
        }
        m_entry = entry;
        m_entryPath = entryPath;
      }
    }
    const HANDLE file = CreateFileA(candidate.CStr(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    CloseHandle(file);
    if (m_entry && !WriteAll(m_entry, std::string(kEntryCreated) + "\n"))
      DropJournalEntry();
    Assign(candidate);
    m_pathToDelete = candidate;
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

void LTmpFile::DropJournalEntry()
{
  if (!m_entry)
    return;
  // Deleted before it is unlocked: a cleaner that wins the lock then finds it gone.
  DeleteFileA(m_entryPath.CStr());
  CloseHandle(m_entry);
  m_entry = nullptr;
  m_entryPath.Clear();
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
    if (!owned.HasWildcard())
      fs_delete(owned.ToDspCharset().CStr(), true);
  }
  DropJournalEntry();
  Clear();
}

bool LTmpFile::Create(bool own, const char* folder, const char* extension)
{
  Remove();
  XAFsName<char> base = XAFsName<char>(folder && *folder ? folder : ".").FullPath();
  if (base.IsEmpty())
    return false;
  if (fs_create_dir_path(base.ToDspCharset().CStr()) != 0)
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
