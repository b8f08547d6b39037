#include "system/fs/LWorkFileEntry.h"

#include <cstring>

#include "platform/base/Process.h"
#include "platform/fs/FileApi.h"
#include "system/fs/JournalFiles.h"
#include "system/fs/LTmpFile.h"
#include "system/modules/SysRandom.h"

namespace {

constexpr char kWorkTag[] = "work ";
constexpr char kPidTag[] = "pid ";
constexpr char kHostTag[] = "host ";
constexpr char kKeepTag[] = "keep ";
constexpr char kVolumeTag[] = "volume ";
constexpr char kTriesTag[] = "tries ";
constexpr char kIdTag[] = "id ";
constexpr char kEntryCreated[] = "created";
// An entry is two paths and a few short lines; anything larger is not one of ours.
constexpr DWORD kMaxEntryBytes = 8192;
// A count of tries has at most this many digits.
constexpr std::size_t kMaxCountDigits = 6;

bool WriteAll(HANDLE file, const std::string& text)
{
  DWORD written = 0;
  return WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
}

// The count behind "created": none, "tries <digits>" and a line end, or a line cut short while it
// was rewritten (which counts as none). False for anything else.
bool ReadCount(const std::string& rest, int& tries)
{
  tries = 0;
  const std::size_t end = rest.find('\n');
  if (end == std::string::npos)
    return true;
  if (end + 1 != rest.size() || rest.compare(0, std::strlen(kTriesTag), kTriesTag) != 0)
    return false;
  const std::string digits = rest.substr(std::strlen(kTriesTag), end - std::strlen(kTriesTag));
  if (digits.empty() || digits.size() > kMaxCountDigits)
    return false;
  for (const char c : digits) {
    if (c < '0' || c > '9')
      return false;
    tries = tries * 10 + (c - '0');
  }
  return true;
}

// Brings a folder's entries to the disk (the name of a file made in it); false when it cannot.
bool SyncFolderEntries(const XAString<char>& folder)
{
  const HANDLE handle = CreateFileA(folder.CStr(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return false;
  const bool synced = FlushFileBuffers(handle) != FALSE;
  CloseHandle(handle);
  return synced;
}

// The text of the entry of a work file to be made at path.
std::string EntryTextFor(const XAString<char>& path, const char* keepFor)
{
  std::string text = std::string(kWorkTag) + path.CStr() + "\n" + kPidTag + std::to_string(GetCurrentProcessId()) +
                     "\n" + kHostTag + LWorkFileEntry::ThisMachine() + "\n";
  const std::string volume = journal_volume_of(journal_folder_of(path));
  if (!volume.empty())
    text += std::string(kVolumeTag) + volume + "\n";
  if (keepFor && *keepFor) {
    const XAString<char> destination = XAFsName<char>(keepFor).FullPath();
    if (!destination.IsEmpty())
      text += std::string(kKeepTag) + destination.CStr() + "\n";
  }
  return text;
}

} // namespace

const std::string& LWorkFileEntry::ThisMachine()
{
  static const std::string name = [] {
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    return GetComputerNameA(buffer, &size) ? std::string(buffer, size) : std::string();
  }();
  return name;
}

XAString<char> LWorkFileEntry::NotesOf(const XAString<char>& entryPath)
{
  const XAFsName<char> entry(entryPath);
  return entry.DirPart() + entry.BaseName() + kNotesExtension;
}

LWorkFileEntry::Placed LWorkFileEntry::Place(const XAString<char>& placingPath, const XAString<char>& entryPath,
                                             const XAString<char>& work, const std::string& text, bool keeps)
{
  HANDLE entry = CreateFileA(placingPath.CStr(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (entry == INVALID_HANDLE_VALUE)
    return GetLastError() == ERROR_FILE_EXISTS ? Placed::NameTaken : Placed::Failed;
  // Locked and written before it takes its name: a cleaner sees it only as the entry of a
  // running copy. One that another copy's start took for a leftover between its creation and
  // its lock is gone: another name is taken.
  Placed failure = Placed::Failed;
  if (!LockFileEx(entry, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, nullptr)) {
    DeleteFileA(placingPath.CStr());
  } else if (!journal_name_taken(placingPath)) {
    failure = Placed::NameTaken;
  } else if (!WriteAll(entry, text)) {
    DeleteFileA(placingPath.CStr());
  } else if (!MoveFileExA(placingPath.CStr(), entryPath.CStr(), keeps ? MOVEFILE_WRITE_THROUGH : 0)) {
    if (GetLastError() == ERROR_ALREADY_EXISTS)
      failure = Placed::NameTaken;
    DeleteFileA(placingPath.CStr());
  } else {
    m_handle = entry;
    m_path = entryPath;
    m_notesPath = keeps ? NotesOf(entryPath) : XAString<char>();
    m_twinNotesPath = keeps ? TwinNotesOf(work) : XAString<char>();
    return Placed::Done;
  }
  CloseHandle(entry);
  return failure;
}

bool LWorkFileEntry::MakeInJournal(const XAFsName<char>& journal, const XAString<char>& work, std::uint32_t seed,
                                   const char* keepFor)
{
  Close();
  const std::string text = EntryTextFor(work, keepFor);
  const bool keeps = keepFor && *keepFor;
  for (int attempt = 0; attempt < LTmpFile::kMaxNameTries; ++attempt) {
    const XAString<char> name =
      XAString<char>::Format("%h-%h", int(GetCurrentProcessId()), int(random_next() ^ seed ^ std::uint32_t(attempt)));
    const Placed placed =
      Place(journal.Combine(name + kNewEntryExtension), journal.Combine(name + kEntryExtension), work, text, keeps);
    if (placed != Placed::NameTaken)
      return placed == Placed::Done;
  }
  return false;
}

LWorkFileEntry::Placed LWorkFileEntry::MakeBeside(const XAString<char>& work, const char* keepFor)
{
  Close();
  // A leftover's notes under either name would be taken for this run's.
  if (journal_name_taken(work + kNotesExtension) || journal_name_taken(TwinNotesOf(work)))
    return Placed::NameTaken;
  return Place(BesideOf(work, kNewEntryExtension), BesideOf(work, kEntryExtension), work, EntryTextFor(work, keepFor),
               true);
}

bool LWorkFileEntry::MarkCreated(const XAString<char>& folder, const std::string& id)
{
  const std::string idLine = id.empty() ? std::string() : std::string(kIdTag) + id + "\n";
  if (!m_handle || !WriteAll(m_handle, idLine + kEntryCreated + "\n"))
    return false;
  if (!m_notesPath.IsEmpty()) {
    FlushFileBuffers(m_handle);
    SyncFolderEntries(folder);
  }
  return true;
}

void LWorkFileEntry::Drop()
{
  if (!m_handle)
    return;
  if (!m_notesPath.IsEmpty())
    journal_delete_plain(m_notesPath);
  if (!m_twinNotesPath.IsEmpty())
    journal_delete_plain(m_twinNotesPath);
  DeleteFileA(m_path.CStr());
  Close();
}

LWorkFileEntry::Taken LWorkFileEntry::Take(const XAString<char>& path)
{
  Close();
  // Where it cannot be written, its count stays as it is.
  const HANDLE entry = journal_open_to_lock(path);
  if (entry == INVALID_HANDLE_VALUE)
    return Taken::Missing;
  // A lock held elsewhere is a run still going. One won after the owner has dropped its entry
  // (deleted, then unlocked) finds the entry gone.
  if (!LockFileEx(entry, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr)) {
    CloseHandle(entry);
    return Taken::Held;
  }
  if (!journal_name_taken(path)) {
    CloseHandle(entry);
    return Taken::Missing;
  }
  m_handle = entry;
  m_path = path;
  return Taken::Yes;
}

LWorkFileEntry::Text LWorkFileEntry::Read()
{
  if (!m_handle || SetFilePointer(m_handle, 0, nullptr, FILE_BEGIN) != 0)
    return {};
  return ReadText(m_handle);
}

LWorkFileEntry::Text LWorkFileEntry::Peek(const XAString<char>& path)
{
  const HANDLE entry = journal_open_plain(path, GENERIC_READ);
  if (entry == INVALID_HANDLE_VALUE)
    return {};
  const Text text = ReadText(entry);
  CloseHandle(entry);
  return text;
}

LWorkFileEntry::Text LWorkFileEntry::ReadText(HANDLE entry)
{
  Text result;
  std::string text(kMaxEntryBytes + 1, '\0');
  DWORD read = 0;
  if (!ReadFile(entry, text.data(), kMaxEntryBytes + 1, &read, nullptr) || read > kMaxEntryBytes)
    return result;
  text.resize(read);
  result.mayBeOurs = text.empty() || text.compare(0, std::strlen(kWorkTag), kWorkTag) == 0;
  bool pid = false;
  bool host = false;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
      return result; // a line cut short: the entry was being written
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const auto tagged = [&line](const char* tag, std::string& value) {
      const std::size_t length = std::strlen(tag);
      if (line.compare(0, length, tag) != 0)
        return false;
      value = line.substr(length);
      return true;
    };
    std::string ignored;
    if (tagged(kWorkTag, result.work) || tagged(kKeepTag, result.keepFor) || tagged(kVolumeTag, result.volume) ||
        tagged(kIdTag, result.id))
      continue;
    if (tagged(kPidTag, ignored)) {
      pid = true;
      continue;
    }
    if (tagged(kHostTag, result.host)) {
      host = true;
      continue;
    }
    if (line == kEntryCreated) {
      if (!ReadCount(text.substr(at), result.tries))
        return result;
      result.created = true;
      result.countAt = DWORD(at);
      break;
    }
    return result; // a line of no entry of ours
  }
  result.complete = !result.work.empty() && pid && host;
  return result;
}

bool LWorkFileEntry::WriteCount(DWORD countAt, int tries)
{
  SetLastError(ERROR_SUCCESS);
  if (!m_handle || SetFilePointer(m_handle, LONG(countAt), nullptr, FILE_BEGIN) != countAt)
    return false;
  return WriteAll(m_handle, std::string(kTriesTag) + std::to_string(tries) + "\n") && SetEndOfFile(m_handle) &&
         FlushFileBuffers(m_handle);
}

void LWorkFileEntry::RemoveTaken(bool notesToo)
{
  if (!m_handle)
    return;
  const XAString<char> work(Read().work.c_str());
  if (notesToo) {
    journal_delete_plain(NotesOf(m_path));
    if (!work.IsEmpty() && journal_is_work_file_name(XAFsName<char>(work).NamePart()))
      journal_delete_plain(TwinNotesOf(work));
  }
  DeleteFileA(m_path.CStr());
  Close();
}

void LWorkFileEntry::Close()
{
  if (m_handle)
    CloseHandle(m_handle);
  m_handle = nullptr;
  m_path.Clear();
  m_notesPath.Clear();
  m_twinNotesPath.Clear();
}
