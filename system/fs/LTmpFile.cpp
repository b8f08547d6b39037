#include "system/fs/LTmpFile.h"

#include <algorithm>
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
#include "system/modules/CError.h"
#include "system/modules/LRegistryKey.h"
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
// owner's machine, "volume " and the serial number of the disk the work file's folder was on
// (where the system gives one), for a file to be kept "keep " and its destination, and
// "created" once the owner has created the file itself (CREATE_NEW). An entry without that line
// (a run killed before or while it created its file) names a file that may not be ours: its
// file is never removed.
// Behind "created" the start that could not complete a file to be kept writes "tries " and the
// number of starts that have tried (rewritten in place through the entry's locked handle; one cut
// short by a crash reads as none). The owner holds an exclusive lock on the entry for as long as
// it runs. An entry is written and locked under the name "<pid>-<8 hex digits>.new" and only then
// renamed into place, so that no cleaner can take an entry between its creation and its lock. A
// ".new" entry left without its lines (its run killed meanwhile) is removed by the next start's
// clean-up. An entry beside its work file is "<work file name>.entry" (".new" while it is
// placed), and must name the file it lies beside.
constexpr char kEntryExtension[] = ".entry";
constexpr char kNewEntryExtension[] = ".new";
constexpr char kNotesExtension[] = ".notes";
// The count of tries as older runs kept it, a file of its own beside the entry.
constexpr char kTriesExtension[] = ".tries";
constexpr char kWorkTag[] = "work ";
constexpr char kPidTag[] = "pid ";
constexpr char kHostTag[] = "host ";
constexpr char kKeepTag[] = "keep ";
constexpr char kVolumeTag[] = "volume ";
constexpr char kTriesTag[] = "tries ";
constexpr char kEntryCreated[] = "created";
// An entry is two paths and a few short lines; anything larger is not one of ours.
constexpr DWORD kMaxEntryBytes = 8192;
// A count of tries has at most this many digits, and stops at the largest such number.
constexpr std::size_t kMaxCountDigits = 6;
constexpr int kMaxCountedTries = 999999;
// What a work file of a killed recording is called beside its destination, and the whole work
// file beside the show made of part of it.
constexpr char kInterruptedMark[] = "interrupted";
constexpr char kWholeMark[] = "interrupted, whole";
// Why a file to be kept is not completed at this start.
constexpr char kOutOfReachBefore[] = "its folder '";
constexpr char kOutOfReachAfter[] = "' cannot be reached";
constexpr char kNotesNotBeside[] = "its notes could not be kept beside it (";

// The folders holding entries beside their work files: one settings value, the folders' full
// paths, each ended by a zero byte. At most kMaxBesideFolders of them are remembered (a longer
// list read is cut there); a change that another copy of the program overwrote at the same
// moment is made again, kMaxListWrites times at most.
constexpr char kBesideFoldersValue[] = "Folders";
constexpr int kMaxBesideFolders = 256;
constexpr int kMaxListWrites = 3;

// The journal folder of the process, made on first use, and where the folders with entries
// beside their files are remembered.
struct JournalState {
  std::mutex mutex; // guards folder and besideKey
  XAString<char> folder;
  XAString<char> besideKey;
  // Held while the list of folders is read, changed and written, so that two threads of the
  // process never write one over the other.
  std::mutex listMutex;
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

// Opens a file the journal keeps by name: a regular file only, never through a link, never
// waiting on a FIFO.
HANDLE OpenPlain(const XAString<char>& path, DWORD access)
{
  return CreateFileA(path.CStr(), access, access == GENERIC_READ ? FILE_SHARE_READ : 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_PLAIN_FILE_ONLY, nullptr);
}

bool IsPlainFile(const XAString<char>& path)
{
  const HANDLE file = OpenPlain(path, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(file);
  return true;
}

// Deletes a file the journal made, when it is still a regular file: a link or FIFO someone put
// under its name stays.
void DeletePlain(const XAString<char>& path)
{
  if (!path.IsEmpty() && IsPlainFile(path))
    DeleteFileA(path.CStr());
}

// What an entry says. complete: it has the lines of a well-formed entry of some machine.
// mayBeOurs: empty, or beginning as an entry does (a ".new" entry cut short). tries: the starts
// that have tried to complete its file; countAt: where that count is (to be) written.
struct EntryText {
  bool complete { false };
  bool created { false };
  bool mayBeOurs { false };
  std::string work;
  std::string host;
  std::string keepFor;
  std::string volume;
  int tries { 0 };
  DWORD countAt { 0 };
};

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

EntryText ReadEntry(HANDLE entry)
{
  EntryText result;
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
    if (tagged(kWorkTag, result.work) || tagged(kKeepTag, result.keepFor) || tagged(kVolumeTag, result.volume))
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

// Writes the count of tries behind "created" through the entry's own handle, and brings it to
// the disk. False when it cannot be written (a full disk, an entry that opened read-only).
bool WriteCount(HANDLE entry, DWORD countAt, int tries)
{
  SetLastError(ERROR_SUCCESS);
  if (SetFilePointer(entry, LONG(countAt), nullptr, FILE_BEGIN) != countAt)
    return false;
  return WriteAll(entry, std::string(kTriesTag) + std::to_string(tries) + "\n") && SetEndOfFile(entry) &&
         FlushFileBuffers(entry);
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

// The serial number of the disk holding folder, as text; empty where the system does not say.
std::string VolumeOf(const XAString<char>& folder)
{
  DWORD serial = 0;
  if (!GetVolumeInformationA(folder.CStr(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
    return {};
  return std::to_string(serial);
}

// The text of the entry of a work file to be made at path.
std::string EntryTextFor(const XAString<char>& path, const char* keepFor)
{
  std::string text = std::string(kWorkTag) + path.CStr() + "\n" + kPidTag + std::to_string(GetCurrentProcessId()) + "\n" +
                     kHostTag + HostName() + "\n";
  const std::string volume = VolumeOf(FolderOf(path));
  if (!volume.empty())
    text += std::string(kVolumeTag) + volume + "\n";
  if (keepFor && *keepFor) {
    const XAString<char> destination = XAFsName<char>(keepFor).FullPath();
    if (!destination.IsEmpty())
      text += std::string(kKeepTag) + destination.CStr() + "\n";
  }
  return text;
}

enum class Placed { Done, NameTaken, Failed };

// Makes an entry under placingPath, locks it, writes text into it and renames it to entryPath:
// the entry's handle, holding its lock, into entry. keeps: the entry of a file to be kept, which
// reaches the disk, name included, before the run writes anything of value (a power cut in the
// run's first seconds still finds it).
Placed PlaceEntry(const XAString<char>& placingPath, const XAString<char>& entryPath, const std::string& text,
                  bool keeps, HANDLE& entry)
{
  entry = CreateFileA(placingPath.CStr(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                      nullptr);
  if (entry == INVALID_HANDLE_VALUE) {
    entry = nullptr;
    return GetLastError() == ERROR_FILE_EXISTS ? Placed::NameTaken : Placed::Failed;
  }
  // Locked and written before it takes its name: a cleaner sees it only as the entry of a
  // running copy. One that another copy's start took for a leftover between its creation and
  // its lock is gone: another name is taken.
  Placed failure = Placed::Failed;
  if (!LockFileEx(entry, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, nullptr)) {
    DeleteFileA(placingPath.CStr());
  } else if (!EntryStillThere(placingPath)) {
    failure = Placed::NameTaken;
  } else if (!WriteAll(entry, text)) {
    DeleteFileA(placingPath.CStr());
  } else if (!MoveFileExA(placingPath.CStr(), entryPath.CStr(), keeps ? MOVEFILE_WRITE_THROUGH : 0)) {
    if (GetLastError() == ERROR_ALREADY_EXISTS)
      failure = Placed::NameTaken;
    DeleteFileA(placingPath.CStr());
  } else {
    return Placed::Done;
  }
  CloseHandle(entry);
  entry = nullptr;
  return failure;
}

// ---- the folders with entries beside their work files

XAString<char> BesideKey()
{
  JournalState& journal = Journal();
  std::lock_guard<std::mutex> lock(journal.mutex);
  return journal.besideKey;
}

HArray<XAString<char>> ReadFolderList(LRegistryKey& key)
{
  HArray<XAString<char>> folders;
  XAString<char> bytes;
  if (!key.ReadBinary(kBesideFoldersValue, bytes))
    return folders;
  const char* data = bytes.CStr();
  const int length = bytes.Length();
  for (int at = 0; at < length && folders.GetSize() < kMaxBesideFolders;) {
    const void* end = std::memchr(data + at, '\0', std::size_t(length - at));
    if (!end)
      break; // a folder cut short is none
    const int size = int(static_cast<const char*>(end) - (data + at));
    if (size > 0 && !folders.Append(XAString<char>(std::string(data + at, std::size_t(size)).c_str())))
      break;
    at += size + 1;
  }
  return folders;
}

bool WriteFolderList(LRegistryKey& key, const HArray<XAString<char>>& folders)
{
  std::string bytes;
  for (int i = 0; i < folders.GetSize(); ++i)
    bytes.append(folders[i].CStr(), std::size_t(folders[i].Length()) + 1);
  return key.WriteBinary(kBesideFoldersValue, bytes.data(), int(bytes.size())) == LRegistryKey::kWriteOk;
}

int IndexOf(const HArray<XAString<char>>& folders, const XAString<char>& folder)
{
  for (int i = 0; i < folders.GetSize(); ++i)
    if (folders[i] == folder)
      return i;
  return -1;
}

// Adds the folder to the remembered ones (when it is not among them yet). Read back after the
// write: another copy of the program that wrote the list at the same moment may have written over
// it. False when it cannot be remembered.
bool RememberFolder(const XAString<char>& folder)
{
  const XAString<char> name = BesideKey();
  if (name.IsEmpty() || folder.IsEmpty())
    return false;
  std::lock_guard<std::mutex> lock(Journal().listMutex);
  LRegistryKey key(name.CStr(), true);
  for (int write = 0; write <= kMaxListWrites; ++write) {
    HArray<XAString<char>> folders = ReadFolderList(key);
    if (IndexOf(folders, folder) >= 0)
      return true;
    if (write == kMaxListWrites || folders.GetSize() >= kMaxBesideFolders || !folders.Append(folder) ||
        !WriteFolderList(key, folders))
      return false;
  }
  return false;
}

// Takes the folder out of the remembered ones.
void ForgetFolder(const XAString<char>& folder)
{
  const XAString<char> name = BesideKey();
  if (name.IsEmpty())
    return;
  std::lock_guard<std::mutex> lock(Journal().listMutex);
  LRegistryKey key(name.CStr(), true);
  HArray<XAString<char>> folders = ReadFolderList(key);
  HArray<XAString<char>> rest;
  for (int i = 0; i < folders.GetSize(); ++i)
    if (!(folders[i] == folder) && !rest.Append(folders[i]))
      return;
  if (rest.GetSize() != folders.GetSize())
    WriteFolderList(key, rest);
}

// The entry beside a work file, and its name while it is placed.
XAString<char> BesideEntryOf(const XAString<char>& work, const char* extension) { return work + extension; }

// The names in folder that end with extension; for entries beside their files, only those whose
// rest is a work file's name.
HArray<XAString<char>> EntriesIn(const XAFsName<char>& folder, const char* extension, bool beside)
{
  HArray<XAString<char>> names;
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA(folder.Combine(XAString<char>("*") + extension).CStr(), &found);
  if (find == INVALID_HANDLE_VALUE)
    return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      continue;
    const std::string name = found.cFileName;
    const std::size_t length = std::strlen(extension);
    if (beside &&
        (name.size() <= length || !IsWorkFileName(XAString<char>(name.substr(0, name.size() - length).c_str()))))
      continue;
    if (!names.Append(folder.Combine(found.cFileName)))
      break;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return names;
}

bool HoldsBesideEntries(const XAFsName<char>& folder)
{
  return EntriesIn(folder, kEntryExtension, true).GetSize() > 0 ||
         EntriesIn(folder, kNewEntryExtension, true).GetSize() > 0;
}

// ---- cleaning

// What became of the work file an entry names.
enum class WorkState {
  None,       // the entry names no file its run created
  Touchable,  // a regular file named as a work file: ours to complete or remove
  NotOurs,    // a link, a folder, a FIFO, another name: never touched
  Gone,       // its folder is there, the file is not: nothing is left to complete
  OutOfReach, // its folder cannot be reached now (a disk not mounted)
};

// volume: the disk the work file's folder was on when the file was made (empty: not known).
WorkState StateOfWorkFile(const XAString<char>& work, const std::string& volume)
{
  if (!IsWorkFileName(XAFsName<char>(work).NamePart()))
    return WorkState::NotOurs;
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA(work.CStr(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      return WorkState::NotOurs;
    return IsPlainFile(work) ? WorkState::Touchable : WorkState::NotOurs;
  }
  // Gone only where the folder shows itself, on the disk it was on, and says the file is not in
  // it. A folder missing or failing to answer may come back with its file, and so may one on
  // another disk now: the empty mount point of a disk not mounted.
  const DWORD error = GetLastError();
  const XAString<char> folder = FolderOf(work);
  if (error == ERROR_FILE_NOT_FOUND && fs_check_dir(folder.CStr()) == 0 &&
      (volume.empty() || VolumeOf(folder) == volume))
    return WorkState::Gone;
  return WorkState::OutOfReach;
}

XAString<char> SystemReason(DWORD code)
{
  CError error;
  error.SetSystemError(code);
  return error.GetErrorText();
}

// Moves the notes beside the kept file as "<kept>.notes" (a copy where that is on another disk);
// kept notes into keptNotes. None: nothing to move. False with the reason when they cannot be
// moved (they are then where they were).
bool MoveNotesBeside(const XAString<char>& notes, const XAString<char>& kept, XAString<char>& keptNotes,
                     XAString<char>& reason)
{
  keptNotes.Clear();
  if (notes.IsEmpty())
    return true;
  const XAString<char> target = kept + kNotesExtension;
  if (target == notes || MoveFileExA(notes.CStr(), target.CStr(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    keptNotes = target;
    return true;
  }
  reason = kNotesNotBeside + SystemReason(GetLastError()) + ")";
  return false;
}

// Moves the work file beside the destination under mark, with its notes beside it; where it
// cannot be moved it stays under its own name, its notes beside it there. False with the reason
// when the notes cannot be put beside it: the work file is then back where the entry names it.
bool KeepWithNotes(const XAString<char>& work, const XAString<char>& notes, const XAString<char>& destination,
                   const char* mark, XAString<char>& kept, XAString<char>& keptNotes, XAString<char>& reason)
{
  if (!LTmpFile::MoveBeside(work, destination, mark, kept, notes.IsEmpty() ? nullptr : kNotesExtension))
    kept = work;
  if (MoveNotesBeside(notes, kept, keptNotes, reason))
    return true;
  if (!(kept == work))
    MoveFileExA(kept.CStr(), work.CStr(), 0);
  kept.Clear();
  return false;
}

// A file to be kept that is not completed at this start: it stays, with its notes and entry, and
// the count of starts that tried goes up. The first kMaxCompletionTries starts say so; where the
// count cannot be written, this start is counted again by the next.
void PutOff(HANDLE entry, const EntryText& text, const XAString<char>& work, const XAString<char>& destination,
            const XAString<char>& reason, HArray<LTmpFile::KeptFile>& kept)
{
  const int tried = std::min(text.tries, kMaxCountedTries - 1) + 1;
  WriteCount(entry, text.countAt, tried);
  if (tried > LTmpFile::kMaxCompletionTries)
    return;
  LTmpFile::KeptFile file;
  file.path = work;
  file.destination = destination;
  file.later = true;
  file.reason = reason;
  kept.Append(file);
}

// Completes the work file of a killed recording and keeps it beside its destination (above).
// False when the entry is to stay: the file could not be completed, or removed, now.
bool SettleRecording(HANDLE entry, const EntryText& text, const XAString<char>& work, const XAString<char>& notes,
                     LTmpFile::Completer complete, HArray<LTmpFile::KeptFile>& kept, bool& removed)
{
  using Completion = LTmpFile::Completion;
  LTmpFile::KeptFile file;
  file.destination = text.keepFor.c_str();
  LTmpFile::CompletionResult result;
  Completion completion = complete ? complete(work.CStr(), notes.CStr(), result) : Completion::AsItIs;
  file.reason = result.reason;
  // The show made of part of the file, when it is one the completer made beside it.
  const XAString<char> show = completion == Completion::Partly && !result.show.IsEmpty() && !(result.show == work) &&
                                  FolderOf(result.show) == FolderOf(work) && IsPlainFile(result.show)
                                ? XAFsName<char>(result.show).FullPath()
                                : XAString<char>();
  if (completion == Completion::Partly && show.IsEmpty())
    completion = Completion::AsItIs;
  switch (completion) {
  case Completion::Later:
    PutOff(entry, text, work, file.destination, file.reason, kept);
    return false;
  case Completion::Nothing:
    // One that cannot be removed now stays for the next start, unsaid.
    if (!DeleteFileA(work.CStr()))
      return false;
    removed = true;
    file.removed = true;
    DeletePlain(notes);
    break;
  case Completion::Completed:
    file.completed = true;
    if (!LTmpFile::MoveBeside(work, file.destination, kInterruptedMark, file.path))
      file.path = work;
    DeletePlain(notes);
    break;
  case Completion::Partly: {
    file.partly = true;
    if (!LTmpFile::MoveBeside(show, file.destination, kInterruptedMark, file.path))
      file.path = show;
    XAString<char> why;
    if (!KeepWithNotes(work, notes, file.destination, kWholeMark, file.whole, file.notes, why)) {
      // Made again from the whole file at the next start.
      DeleteFileA(file.path.CStr());
      PutOff(entry, text, work, file.destination, why, kept);
      return false;
    }
    break;
  }
  case Completion::AsItIs: {
    XAString<char> why;
    if (!KeepWithNotes(work, notes, file.destination, kInterruptedMark, file.path, file.notes, why)) {
      PutOff(entry, text, work, file.destination, why, kept);
      return false;
    }
    break;
  }
  }
  kept.Append(file);
  return true;
}

// Opens an entry for reading and writing: an exclusive lock through a read-only handle fails on
// some network file systems, and nothing would ever be cleaned there. Where it cannot be written
// (read-only, on a disk mounted read-only), for reading: its count then stays as it is.
HANDLE OpenEntry(const XAString<char>& entryPath)
{
  const HANDLE entry = OpenPlain(entryPath, GENERIC_READ | GENERIC_WRITE);
  return entry != INVALID_HANDLE_VALUE ? entry : OpenPlain(entryPath, GENERIC_READ);
}

// Removes the entry (placing: one left under its ".new" name) and, when its run is gone and the
// entry says the run created its file, that file; a file to be kept is completed and moved
// instead (only where kept is given; otherwise the entry waits for such a clean-up). An entry
// whose file's folder cannot be reached stays. A ".new" entry that does not read as a whole
// entry (its run was killed while it wrote it) names no file: the start's clean-up (no folder
// given) removes it. beside: the entry lies beside its work file, which it must name. True when
// a file was removed.
bool CleanEntry(const XAString<char>& entryPath, bool placing, bool beside, const XAString<char>& onlyFolder,
                LTmpFile::Completer complete, HArray<LTmpFile::KeptFile>* kept)
{
  const HANDLE entry = OpenEntry(entryPath);
  if (entry == INVALID_HANDLE_VALUE)
    return false;
  bool removed = false;
  // A lock held elsewhere is a run still going. One won after the owner has dropped its entry
  // (deleted, then unlocked) finds the entry gone.
  if (LockFileEx(entry, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr) &&
      EntryStillThere(entryPath)) {
    const EntryText text = ReadEntry(entry);
    const XAString<char> work(text.work.c_str());
    // Another machine's runs are that machine's to clean (a home shared over the network), and
    // an entry that does not read as one is left alone; so is one beside a file it does not name.
    bool ours = text.complete && text.host == HostName();
    if (ours && beside)
      ours = XAFsName<char>(BesideEntryOf(work, placing ? kNewEntryExtension : kEntryExtension)).FullPath() ==
             XAFsName<char>(entryPath).FullPath();
    const bool inFolder = onlyFolder.IsEmpty() || FolderOf(work) == onlyFolder;
    const bool toKeep = !text.keepFor.empty();
    if (ours && inFolder && (!toKeep || kept)) {
      // An entry not yet in place (".new") never names a file its run created.
      const WorkState state = text.created && !placing ? StateOfWorkFile(work, text.volume) : WorkState::None;
      const XAString<char> notes = NotesOf(entryPath);
      bool drop = true;
      if (state == WorkState::OutOfReach) {
        drop = false;
        if (toKeep)
          PutOff(entry, text, work, text.keepFor.c_str(), kOutOfReachBefore + FolderOf(work) + kOutOfReachAfter, *kept);
      } else if (state == WorkState::Touchable && !toKeep) {
        removed = DeleteFileA(work.CStr()) != FALSE;
      } else if (state == WorkState::Touchable) {
        const XAString<char> plainNotes = IsPlainFile(notes) ? notes : XAString<char>();
        drop = SettleRecording(entry, text, work, plainNotes, complete, *kept, removed);
      }
      if (drop) {
        DeletePlain(notes);
        DeleteFileA(entryPath.CStr());
      }
    } else if (placing && !text.complete && onlyFolder.IsEmpty() && (!beside || text.mayBeOurs)) {
      DeleteFileA(entryPath.CStr());
    }
  }
  CloseHandle(entry);
  return removed;
}

// Cleans the entries in folder (the journal, or a folder with entries beside their files).
int CleanEntriesIn(const XAFsName<char>& folder, bool beside, const XAString<char>& onlyFolder,
                   LTmpFile::Completer complete, HArray<LTmpFile::KeptFile>* kept)
{
  // The names first: entries are deleted on the way.
  const HArray<XAString<char>> entries = EntriesIn(folder, kEntryExtension, beside);
  const HArray<XAString<char>> placing = EntriesIn(folder, kNewEntryExtension, beside);
  int removed = 0;
  for (int i = 0; i < entries.GetSize(); ++i)
    if (CleanEntry(entries[i], false, beside, onlyFolder, complete, kept))
      ++removed;
  for (int i = 0; i < placing.GetSize(); ++i)
    CleanEntry(placing[i], true, beside, onlyFolder, complete, kept);
  return removed;
}

// Counts of tries older runs kept beside their entries: each goes once its entry has gone, when
// it is a regular file (a link or FIFO put there stays as it is).
void RemoveStaleCounts(const XAFsName<char>& journal)
{
  const HArray<XAString<char>> counts = EntriesIn(journal, kTriesExtension, false);
  for (int i = 0; i < counts.GetSize(); ++i) {
    const XAFsName<char> count(counts[i]);
    const XAString<char> base = count.DirPart() + count.BaseName();
    if (!EntryStillThere(base + kEntryExtension) && !EntryStillThere(base + kNewEntryExtension))
      DeletePlain(counts[i]);
  }
}

// The start's clean-up of the remembered folders: each that can be reached is cleaned as the
// journal, and forgotten once it holds no entry. Should a run have put an entry there meanwhile
// (after it found the folder still remembered), the folder is remembered again.
int CleanBesideFolders(LTmpFile::Completer complete, HArray<LTmpFile::KeptFile>* kept)
{
  const XAString<char> name = BesideKey();
  if (name.IsEmpty())
    return 0;
  HArray<XAString<char>> folders;
  {
    std::lock_guard<std::mutex> lock(Journal().listMutex);
    LRegistryKey key(name.CStr(), false);
    folders = ReadFolderList(key);
  }
  int removed = 0;
  for (int i = 0; i < folders.GetSize(); ++i) {
    const XAFsName<char> folder(folders[i]);
    if (fs_check_dir(folder.CStr()) != 0)
      continue; // out of reach: its entries wait for a start that reaches it
    removed += CleanEntriesIn(folder, true, XAString<char>(), complete, kept);
    if (HoldsBesideEntries(folder))
      continue;
    ForgetFolder(folder);
    if (HoldsBesideEntries(folder))
      RememberFolder(folder);
  }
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

void LTmpFile::SetBesideFoldersKey(const char* key)
{
  JournalState& journal = Journal();
  std::lock_guard<std::mutex> lock(journal.mutex);
  journal.besideKey = key ? key : "";
}

XAString<char> LTmpFile::BesideFoldersKey() { return BesideKey(); }

int LTmpFile::CleanJournal(const char* folder, Completer complete, HArray<KeptFile>* kept)
{
  XAString<char> onlyFolder;
  if (folder && *folder) {
    onlyFolder = XAFsName<char>(folder).FullPath().StripTrailingSeparators();
    if (onlyFolder.IsEmpty())
      return 0;
  }
  int removed = 0;
  const XAFsName<char> journal(JournalFolder());
  if (!journal.IsEmpty()) {
    removed += CleanEntriesIn(journal, false, onlyFolder, complete, kept);
    if (onlyFolder.IsEmpty())
      RemoveStaleCounts(journal);
  }
  // Entries beside their files are all of files to be kept: only the start takes them.
  if (onlyFolder.IsEmpty())
    removed += CleanBesideFolders(complete, kept);
  return removed;
}

bool LTmpFile::MoveBeside(const XAString<char>& file, const XAString<char>& destination, const char* mark,
                          XAString<char>& moved, const char* alsoFree)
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
    if (alsoFree && EntryStillThere(candidate + alsoFree))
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
  const bool keeps = keepFor && *keepFor;

  std::uint32_t seed = NameSeed();
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const XAFsName<char> candidate(base.Combine(XAString<char>::Format("%s%h", kNamePrefix, int(seed))) + "." + extension);
    if (candidate.IsEmpty()) {
      SetLastError(ERROR_BAD_PATHNAME);
      return false;
    }
    // The entry comes first, so that no moment passes with the file made and not journaled. A
    // file to be kept whose entry the journal cannot take has it beside it.
    if (!journal.IsEmpty())
      MakeJournalEntry(journal, candidate, seed, keepFor);
    if (!m_entry && keeps && !MakeBesideEntry(candidate, keepFor)) {
      ++seed;
      continue;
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
  const std::string text = EntryTextFor(path, keepFor);
  const bool keeps = keepFor && *keepFor;
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const XAString<char> name =
      XAString<char>::Format("%h-%h", int(GetCurrentProcessId()), int(random_next() ^ seed ^ std::uint32_t(attempt)));
    const XAString<char> entryPath = journal.Combine(name + kEntryExtension);
    HANDLE entry = nullptr;
    const Placed placed = PlaceEntry(journal.Combine(name + kNewEntryExtension), entryPath, text, keeps, entry);
    if (placed == Placed::NameTaken)
      continue;
    if (placed == Placed::Failed)
      return; // no journal for this file: it is made all the same, or its entry goes beside it
    m_entry = entry;
    m_entryPath = entryPath;
    m_journaled = true;
    if (keeps)
      m_notesPath = NotesOf(entryPath);
    return;
  }
}

bool LTmpFile::MakeBesideEntry(const XAString<char>& path, const char* keepFor)
{
  // A leftover's notes under the name would be taken for this run's.
  const XAString<char> notes = path + kNotesExtension;
  if (EntryStillThere(notes))
    return false;
  const XAString<char> entryPath = BesideEntryOf(path, kEntryExtension);
  HANDLE entry = nullptr;
  const Placed placed =
    PlaceEntry(BesideEntryOf(path, kNewEntryExtension), entryPath, EntryTextFor(path, keepFor), true, entry);
  if (placed == Placed::NameTaken)
    return false;
  if (placed == Placed::Failed)
    return true; // made all the same, unjournaled
  m_entry = entry;
  m_entryPath = entryPath;
  m_notesPath = notes;
  m_journaled = RememberFolder(FolderOf(path));
  return true;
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
