#include "system/fs/LTmpFile.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/base/Process.h"
#include "platform/base/TimeFunctions.h"
#include "platform/fs/FileApi.h"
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

// The journal: one small file per work file, "<pid>-<8 hex digits>.entry", holding tagged lines:
// "work " and the work file's full path, "pid " and the owner's process id, "host " and the
// owner's machine, for a file to be kept "keep " and its destination, and "created" once the
// owner has created the file itself (CREATE_NEW). An entry without that line (a run killed before
// or while it created its file) names a file that may not be ours: its file is never removed.
// The owner holds an exclusive lock on the entry for as long as it runs. An entry is written and
// locked under the name "<pid>-<8 hex digits>.new" and only then renamed into place, so that no
// cleaner can take an entry between its creation and its lock. A ".new" entry left without its
// lines (its run killed meanwhile) is removed by the next start's clean-up.
constexpr char kEntryExtension[] = ".entry";
constexpr char kNewEntryExtension[] = ".new";
constexpr char kNotesExtension[] = ".notes";
// How many starts have found a file to be kept that could not be completed then: a number.
constexpr char kTriesExtension[] = ".tries";
constexpr char kWorkTag[] = "work ";
constexpr char kPidTag[] = "pid ";
constexpr char kHostTag[] = "host ";
constexpr char kKeepTag[] = "keep ";
constexpr char kEntryCreated[] = "created";
// An entry is two paths and a few short lines; anything larger is not one of ours.
constexpr DWORD kMaxEntryBytes = 8192;
// What a work file of a killed recording is called beside its destination.
constexpr char kInterruptedMark[] = "interrupted";
constexpr char kWholeMark[] = "interrupted, whole";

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

// The machine the entries of this process name; empty when the system does not say.
const std::string& HostName()
{
  static const std::string name = [] {
    char buffer[256] = {};
    DWORD size = sizeof buffer;
    return GetComputerNameA(buffer, &size) ? std::string(buffer, size) : std::string();
  }();
  return name;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool IsWorkExtension(const char* extension)
{
  for (const char* known : LTmpFile::kWorkExtensions)
    if (extension && std::strcmp(extension, known) == 0)
      return true;
  return false;
}

// "xy", eight hexadecimal digits, "." and one of the work extensions: the only names a work file
// has.
bool IsWorkFileName(const XAString<char>& name)
{
  const std::string text(name.CStr());
  const std::size_t prefix = std::char_traits<char>::length(LTmpFile::kNamePrefix);
  if (text.size() < prefix + kNameDigits + 1 || text.compare(0, prefix, LTmpFile::kNamePrefix) != 0)
    return false;
  for (std::size_t i = prefix; i < prefix + kNameDigits; ++i)
    if (!IsHexDigit(text[i]))
      return false;
  const std::size_t rest = prefix + kNameDigits;
  return text[rest] == '.' && IsWorkExtension(text.c_str() + rest + 1);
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

// What an entry says. complete: it has the lines of a well-formed entry of some machine.
struct EntryText {
  bool complete { false };
  bool created { false };
  std::string work;
  std::string host;
  std::string keepFor;
};

EntryText ReadEntry(HANDLE entry)
{
  EntryText result;
  std::string text(kMaxEntryBytes + 1, '\0');
  DWORD read = 0;
  if (!ReadFile(entry, text.data(), kMaxEntryBytes + 1, &read, nullptr) || read > kMaxEntryBytes)
    return result;
  text.resize(read);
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
    if (tagged(kWorkTag, result.work) || tagged(kKeepTag, result.keepFor))
      continue;
    if (tagged(kPidTag, ignored)) {
      pid = true;
      continue;
    }
    if (tagged(kHostTag, result.host)) {
      host = true;
      continue;
    }
    if (line == kEntryCreated && at == text.size()) {
      result.created = true;
      continue;
    }
    return result; // a line of no entry of ours
  }
  result.complete = !result.work.empty() && pid && host;
  return result;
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

// The entry's notes beside it: the entry's path with the notes extension for its own.
XAString<char> NotesOf(const XAString<char>& entryPath)
{
  const XAFsName<char> entry(entryPath);
  return entry.DirPart() + entry.BaseName() + kNotesExtension;
}

// The entry's count of starts that could not complete its file, beside it.
XAString<char> TriesOf(const XAString<char>& entryPath)
{
  const XAFsName<char> entry(entryPath);
  return entry.DirPart() + entry.BaseName() + kTriesExtension;
}

int ReadTries(const XAString<char>& path)
{
  const HANDLE file =
    CreateFileA(path.CStr(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return 0;
  char text[16] = {};
  DWORD read = 0;
  const bool ok = ReadFile(file, text, DWORD(sizeof text - 1), &read, nullptr);
  CloseHandle(file);
  // A count that does not read (cut short, edited) counts as the most: better once too few.
  const int tries = ok ? std::atoi(text) : 0;
  return tries > 0 ? tries : LTmpFile::kMaxCompletionTries;
}

bool WriteTries(const XAString<char>& path, int tries)
{
  const HANDLE file =
    CreateFileA(path.CStr(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  const bool written = WriteAll(file, std::to_string(tries) + "\n");
  CloseHandle(file);
  return written;
}

// The work file an entry names, when it is one that may be touched: a plain file (not a folder,
// not a link) named as a work file. Empty otherwise.
XAString<char> TouchableWorkFile(const std::string& work)
{
  const XAString<char> path(work.c_str());
  if (!IsWorkFileName(XAFsName<char>(path).NamePart()))
    return {};
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA(path.CStr(), &found);
  if (find == INVALID_HANDLE_VALUE)
    return {};
  FindClose(find);
  if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
    return {};
  return path;
}

// Removes the entry (placing: one left under its ".new" name) and, when its run is gone and the
// entry says the run created its file, that file; a file to be kept is completed and moved
// instead (only where kept is given; otherwise the entry waits for such a clean-up). A ".new"
// entry that does not read as a whole entry (its run was killed while it wrote it) names no
// file: the start's clean-up (no folder given) removes it. True when a file was removed.
bool CleanEntry(const XAString<char>& entryPath, bool placing, const XAString<char>& onlyFolder,
                LTmpFile::Completer complete, HArray<LTmpFile::KeptFile>* kept)
{
  // Read and write: an exclusive lock through a read-only handle fails on some network file
  // systems, and nothing would ever be cleaned there.
  const HANDLE entry =
    CreateFileA(entryPath.CStr(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (entry == INVALID_HANDLE_VALUE)
    return false;
  bool removed = false;
  // A lock held elsewhere is a run still going. One won after the owner has dropped its entry
  // (deleted, then unlocked) finds the entry gone.
  if (LockFileEx(entry, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr) &&
      EntryStillThere(entryPath)) {
    const EntryText text = ReadEntry(entry);
    // Another machine's runs are that machine's to clean (a home shared over the network), and
    // an entry that does not read as one is left alone.
    const bool ours = text.complete && text.host == HostName();
    const bool inFolder = onlyFolder.IsEmpty() || FolderOf(XAString<char>(text.work.c_str())) == onlyFolder;
    const bool toKeep = !text.keepFor.empty();
    if (ours && inFolder && (!toKeep || kept)) {
      // An entry not yet in place (".new") never names a file its run created.
      const XAString<char> work =
        text.created && !placing ? TouchableWorkFile(text.work) : XAString<char>();
      const XAString<char> notes = NotesOf(entryPath);
      if (!work.IsEmpty() && !toKeep) {
        removed = DeleteFileA(work.CStr()) != FALSE;
      } else if (!work.IsEmpty()) {
        LTmpFile::KeptFile file;
        file.destination = text.keepFor.c_str();
        LTmpFile::CompletionResult result;
        LTmpFile::Completion completion =
          complete ? complete(work.CStr(), EntryStillThere(notes) ? notes.CStr() : "", result)
                   : LTmpFile::Completion::AsItIs;
        file.reason = result.reason;
        file.completed = completion == LTmpFile::Completion::Completed;
        const XAString<char> tries = TriesOf(entryPath);
        if (completion == LTmpFile::Completion::Later) {
          // Everything stays as the run left it, for the next start to try again, a few times:
          // then it is kept as it is, beside its destination. A count that cannot be written
          // gives up at once rather than promise the next start for ever.
          const int tried = EntryStillThere(tries) ? ReadTries(tries) + 1 : 1;
          if (tried < LTmpFile::kMaxCompletionTries && WriteTries(tries, tried)) {
            file.later = true;
            file.path = work;
            kept->Append(file);
            CloseHandle(entry);
            return false;
          }
          completion = LTmpFile::Completion::AsItIs;
        }
        DeleteFileA(tries.CStr());
        if (completion == LTmpFile::Completion::Nothing) {
          removed = DeleteFileA(work.CStr()) != FALSE;
          if (removed) {
            file.removed = true;
            kept->Append(file);
          }
        } else if (completion == LTmpFile::Completion::Partly) {
          file.partly = true;
          if (!LTmpFile::MoveBeside(result.show, file.destination, kInterruptedMark, file.path))
            file.path = result.show;
          if (!LTmpFile::MoveBeside(work, file.destination, kWholeMark, file.whole))
            file.whole = work;
          kept->Append(file);
        } else {
          if (!LTmpFile::MoveBeside(work, file.destination, kInterruptedMark, file.path))
            file.path = work;
          kept->Append(file);
        }
      }
      DeleteFileA(notes.CStr());
      DeleteFileA(entryPath.CStr());
    } else if (placing && !text.complete && onlyFolder.IsEmpty()) {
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
    if (full.IsEmpty() || fs_create_dir_path(full.CStr()) != 0)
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

int LTmpFile::CleanJournal(const char* folder, Completer complete, HArray<KeptFile>* kept)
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
  HArray<XAString<char>> placing;
  for (HArray<XAString<char>>* list : { &entries, &placing }) {
    const char* extension = list == &entries ? kEntryExtension : kNewEntryExtension;
    WIN32_FIND_DATAA found;
    const HANDLE find = FindFirstFileA(journal.Combine(XAString<char>("*") + extension).CStr(), &found);
    if (find == INVALID_HANDLE_VALUE)
      continue;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !list->Append(journal.Combine(found.cFileName)))
        break;
    } while (FindNextFileA(find, &found));
    FindClose(find);
  }
  int removed = 0;
  for (int i = 0; i < entries.GetSize(); ++i)
    if (CleanEntry(entries[i], false, onlyFolder, complete, kept))
      ++removed;
  for (int i = 0; i < placing.GetSize(); ++i)
    CleanEntry(placing[i], true, onlyFolder, complete, kept);
  return removed;
}

bool LTmpFile::MoveBeside(const XAString<char>& file, const XAString<char>& destination, const char* mark,
                          XAString<char>& moved)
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
  if (!IsWorkExtension(extension)) {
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
  CleanJournal(base.CStr());
  const XAFsName<char> journal(JournalFolder());

  std::uint32_t seed = NameSeed();
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const XAFsName<char> candidate(base.Combine(XAString<char>::Format("%s%h", kNamePrefix, int(seed))) + "." + extension);
    if (candidate.IsEmpty()) {
      SetLastError(ERROR_BAD_PATHNAME);
      return false;
    }
    // The entry comes first, so that no moment passes with the file made and not journaled.
    if (!journal.IsEmpty())
      MakeJournalEntry(journal, candidate, seed, keepFor);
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
    if (m_entry && !WriteAll(m_entry, std::string(kEntryCreated) + "\n")) {
      DropJournalEntry();
    } else if (m_entry && !m_notesPath.IsEmpty()) {
      // A file to be kept: its whole entry, then its name, reach the disk before the run writes
      // anything, so that a power cut early in the run still finds both.
      FlushFileBuffers(m_entry);
      SyncFolderEntries(base.StripTrailingSeparators());
    }
    Assign(candidate);
    m_pathToDelete = candidate;
    return true;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return false;
}

void LTmpFile::MakeJournalEntry(const XAFsName<char>& journal, const XAString<char>& path, std::uint32_t seed,
                                const char* keepFor)
{
  std::string text = std::string(kWorkTag) + path.CStr() + "\n" + kPidTag + std::to_string(GetCurrentProcessId()) + "\n" +
                     kHostTag + HostName() + "\n";
  if (keepFor && *keepFor) {
    const XAString<char> destination = XAFsName<char>(keepFor).FullPath();
    if (!destination.IsEmpty())
      text += std::string(kKeepTag) + destination.CStr() + "\n";
  }
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const XAString<char> name =
      XAString<char>::Format("%h-%h", int(GetCurrentProcessId()), int(random_next() ^ seed ^ std::uint32_t(attempt)));
    const XAString<char> placingPath = journal.Combine(name + kNewEntryExtension);
    const XAString<char> entryPath = journal.Combine(name + kEntryExtension);
    const HANDLE entry =
      CreateFileA(placingPath.CStr(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (entry == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS)
        continue;
      return; // no journal for this file; it is made all the same
    }
    // Locked and written before it takes its name: a cleaner sees it only as the entry of a
    // running copy. One that another copy's start took for a leftover between its creation and
    // its lock is gone: another name is taken.
    if (!LockFileEx(entry, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, nullptr)) {
      DeleteFileA(placingPath.CStr());
      CloseHandle(entry);
      return;
    }
    if (!EntryStillThere(placingPath)) {
      CloseHandle(entry);
      continue;
    }
    if (!WriteAll(entry, text)) {
      DeleteFileA(placingPath.CStr());
      CloseHandle(entry);
      return;
    }
    // An entry that keeps its file (a recording) reaches the disk, name included, before the
    // run writes anything of value: a power cut in the run's first seconds still finds it.
    const bool keeps = keepFor && *keepFor;
    if (!MoveFileExA(placingPath.CStr(), entryPath.CStr(), keeps ? MOVEFILE_WRITE_THROUGH : 0)) {
      const bool taken = GetLastError() == ERROR_ALREADY_EXISTS;
      DeleteFileA(placingPath.CStr());
      CloseHandle(entry);
      if (taken)
        continue;
      return;
    }
    m_entry = entry;
    m_entryPath = entryPath;
    if (keeps)
      m_notesPath = NotesOf(entryPath);
    return;
  }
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
  if (!m_notesPath.IsEmpty())
    DeleteFileA(m_notesPath.CStr());
  DeleteFileA(m_entryPath.CStr());
  CloseHandle(m_entry);
  m_entry = nullptr;
  m_entryPath.Clear();
  m_notesPath.Clear();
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
      fs_delete(owned.CStr(), true);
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
