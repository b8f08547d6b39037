#include "system/fs/LWorkFileJournal.h"

#include <cstring>
#include <mutex>
#include <string>

#include "platform/fs/FileApi.h"
#include "system/defines/XAFsName.h"
#include "system/fs/FsServices.h"
#include "system/fs/JournalFiles.h"
#include "system/fs/LBesideFolders.h"
#include "system/fs/LWorkFileEntry.h"
#include "system/fs/LWorkFileLock.h"

namespace {

using KeptFile = LKilledRecording::KeptFile;

// Why a file to be kept is not completed at this start.
constexpr char kOutOfReachBefore[] = "its folder '";
constexpr char kOutOfReachAfter[] = "' cannot be reached";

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

// What a clean-up takes, and what it is told.
struct Cleaning {
  // Only the work files in this folder (empty: all).
  XAString<char> onlyFolder;
  LKilledRecording::Completer complete { nullptr };
  // Where a clean-up that settles files to be kept (the start, or the player's opening) tells
  // what became of them; null for one that leaves them.
  HArray<KeptFile>* kept { nullptr };
  // A file put off is told whatever the count of tries (the player's opening tells every time).
  bool tellEveryTry { false };
  // Set where an entry's work file was left as it is because a run holds its lock (null: not
  // told).
  bool* heldSeen { nullptr };
};

using Identity = LWorkFileLock::Identity;

// Whether the entry that text says names the file whose identity is id, reached at path: the
// path the entry names reaches that very file now (through whatever links), whatever identity
// the entry keeps: the file may be the one its run created on a disk the system has numbered
// anew, or a copy or restore of it, which settling it tells apart (FoundAt). An entry of an older
// run that keeps no identity names it by the path's text, and only where the file's identity
// cannot be had either.
bool NamesFile(const LWorkFileEntry::Text& text, const Identity& id, const XAString<char>& path)
{
  if (Identity::FromText(text.id).Known())
    return id.Known() && LWorkFileLock::IdentityAt(XAString<char>(text.work.c_str())) == id;
  return !id.Known() || XAString<char>(text.work.c_str()) == path;
}

// How the file at the path an entry names, whose identity is id, stands to the file the entry's
// run created. The number a disk's file system is known by (the first half of an identity) is
// given by the system at every mount, anew for a USB disk that comes back as another device, a
// network share, or a volume after a reboot; the file's number within it is the file system's
// own. The disk is known to be the same where the serial the entry keeps of it is one the file
// system holds itself (derived from its own id on most disks; some give none, or the mount's
// number again).
LKilledRecording::Found FoundAt(const LWorkFileEntry::Text& text, const Identity& id)
{
  using Found = LKilledRecording::Found;
  const Identity named = Identity::FromText(text.id);
  if (!named.Known() || named == id)
    return Found::Created;
  if (!id.Known() || named.file != id.file)
    return Found::Another;
  const std::string volume = journal_volume_of(journal_folder_of(XAString<char>(text.work.c_str())));
  return !volume.empty() && volume != "0" && volume == text.volume ? Found::Created : Found::Renumbered;
}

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
    if (beside && (name.size() <= length ||
                   !journal_is_work_file_name(XAString<char>(name.substr(0, name.size() - length).c_str()))))
      continue;
    if (!names.Append(folder.Combine(found.cFileName)))
      break;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return names;
}

bool HoldsBesideEntries(const XAFsName<char>& folder)
{
  return EntriesIn(folder, LWorkFileEntry::kEntryExtension, true).GetSize() > 0 ||
         EntriesIn(folder, LWorkFileEntry::kNewEntryExtension, true).GetSize() > 0;
}

// What became of the work file an entry names.
enum class WorkState {
  None,       // the entry names no file its run created
  Touchable,  // a regular file named as a work file: ours to complete or remove, as it is found
  NotOurs,    // a link, a folder, a FIFO, another name: never touched
  Gone,       // its folder is there, the file is not: nothing is left to complete
  OutOfReach, // its folder cannot be reached now (a disk not mounted)
};

// volume: the disk the work file's folder was on when the file was made (empty: not known).
WorkState StateOfWorkFile(const XAString<char>& work, const std::string& volume)
{
  if (!journal_is_work_file_name(XAFsName<char>(work).NamePart()))
    return WorkState::NotOurs;
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA(work.CStr(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      return WorkState::NotOurs;
    return journal_is_plain_file(work) ? WorkState::Touchable : WorkState::NotOurs;
  }
  // Gone only where the folder shows itself, on the disk it was on, and says the file is not in
  // it. A folder missing or failing to answer may come back with its file, and so may one on
  // another disk now: the empty mount point of a disk not mounted.
  const DWORD error = GetLastError();
  const XAString<char> folder = journal_folder_of(work);
  if (error == ERROR_FILE_NOT_FOUND && fs_check_dir(folder.CStr()) == 0 &&
      (volume.empty() || journal_volume_of(folder) == volume))
    return WorkState::Gone;
  return WorkState::OutOfReach;
}

// Removes the entry taken (placing: one left under its ".new" name; text: what it says) and, when
// the entry says its run created its file and that very file is found, that file; a file to be
// kept is completed and kept instead (only where cleaning tells of such files; otherwise the entry
// waits for such a clean-up), as it is found (LKilledRecording::Settle). An entry whose file's
// folder cannot be reached stays. A ".new" entry that does not read as a whole entry (its run was
// killed while it wrote it) names no file: the start's clean-up (no folder given) removes it.
// beside: the entry lies beside its work file, which it must name. True when a file was removed.
bool CleanTaken(LWorkFileEntry& entry, const LWorkFileEntry::Text& text, bool placing, bool beside,
                const Cleaning& cleaning)
{
  const XAString<char> work(text.work.c_str());
  // Another machine's runs are that machine's to clean (a home shared over the network), and
  // an entry that does not read as one is left alone; so is one beside a file it does not name.
  bool ours = text.complete && text.host == LWorkFileEntry::ThisMachine();
  if (ours && beside) {
    const XAString<char> extension(placing ? LWorkFileEntry::kNewEntryExtension : LWorkFileEntry::kEntryExtension);
    const XAString<char> entryPath = XAFsName<char>(entry.Path()).FullPath();
    // Beside the file it names: under that file's name, or, reached by another path (a link to
    // the folder), beside the very file that path reaches.
    ours = XAFsName<char>(LWorkFileEntry::BesideOf(work, extension.CStr())).FullPath() == entryPath;
    const int nameEnd = entryPath.Length() - extension.Length();
    if (!ours && nameEnd > 0 && entryPath.Sub(nameEnd, entryPath.Length()) == extension) {
      const Identity file = LWorkFileLock::IdentityAt(work);
      ours = file.Known() && LWorkFileLock::IdentityAt(entryPath.Sub(0, nameEnd)) == file;
    }
  }
  const bool inFolder = cleaning.onlyFolder.IsEmpty() || journal_folder_of(work) == cleaning.onlyFolder;
  const bool toKeep = !text.keepFor.empty();
  bool removed = false;
  if (ours && inFolder && (!toKeep || cleaning.kept)) {
    // An entry not yet in place (".new") never names a file its run created.
    WorkState state = text.created && !placing ? StateOfWorkFile(work, text.volume) : WorkState::None;
    bool drop = true;
    // The work file is completed or removed only under its lock, held while that goes on. One a
    // run holds (its own, where its entry was lost; or another copy's that took it) stays as it
    // is, and so does its entry. Only the very file its run created is removed; a file to be kept
    // that is not known to be it is completed only where it holds the recording.
    LWorkFileLock lock;
    LKilledRecording::Found found = LKilledRecording::Found::Created;
    if (state == WorkState::Touchable) {
      switch (lock.Take(work)) {
      case LWorkFileLock::Taken::Yes:
        found = FoundAt(text, lock.Id());
        break;
      case LWorkFileLock::Taken::Held:
        if (cleaning.heldSeen)
          *cleaning.heldSeen = true;
        return false;
      case LWorkFileLock::Taken::Missing:
        return false;
      }
    }
    if (state == WorkState::OutOfReach) {
      drop = false;
      if (toKeep)
        LKilledRecording::PutOff(entry, text, text.keepFor.c_str(),
                                 kOutOfReachBefore + journal_folder_of(work) + kOutOfReachAfter, *cleaning.kept,
                                 cleaning.tellEveryTry);
    } else if (state == WorkState::Touchable && !toKeep) {
      if (found == LKilledRecording::Found::Created)
        removed = DeleteFileA(work.CStr()) != FALSE;
    } else if (state == WorkState::Touchable) {
      const XAString<char> notes = LWorkFileEntry::NotesOf(entry.Path());
      const XAString<char> twin = LWorkFileEntry::TwinNotesOf(work);
      drop = LKilledRecording::Settle(entry, text, journal_is_plain_file(notes) ? notes : XAString<char>(),
                                      journal_is_plain_file(twin) ? twin : XAString<char>(), cleaning.complete,
                                      *cleaning.kept, removed, cleaning.tellEveryTry, found);
    }
    // An entry Settle removed itself (its notes kept beside the file left in place) is closed.
    if (drop)
      entry.RemoveTaken(toKeep || found == LKilledRecording::Found::Created);
  } else if (placing && !text.complete && cleaning.onlyFolder.IsEmpty() && (!beside || text.mayBeOurs)) {
    DeleteFileA(entry.Path().CStr());
  }
  return removed;
}

// Cleans the entries in folder (the journal, or a folder with entries beside their files).
int CleanEntriesIn(const XAFsName<char>& folder, bool beside, const Cleaning& cleaning)
{
  // The names first: entries are deleted on the way.
  const HArray<XAString<char>> entries = EntriesIn(folder, LWorkFileEntry::kEntryExtension, beside);
  const HArray<XAString<char>> placing = EntriesIn(folder, LWorkFileEntry::kNewEntryExtension, beside);
  int removed = 0;
  const auto clean = [&](const XAString<char>& path, bool isPlacing) {
    LWorkFileEntry entry;
    if (entry.Take(path) == LWorkFileEntry::Taken::Yes && CleanTaken(entry, entry.Read(), isPlacing, beside, cleaning))
      ++removed;
  };
  for (int i = 0; i < entries.GetSize(); ++i)
    clean(entries[i], false);
  for (int i = 0; i < placing.GetSize(); ++i)
    clean(placing[i], true);
  return removed;
}

// Counts of tries older runs kept beside their entries: each goes once its entry has gone, when
// it is a regular file (a link or FIFO put there stays as it is).
void RemoveStaleCounts(const XAFsName<char>& journal)
{
  const HArray<XAString<char>> counts = EntriesIn(journal, LWorkFileEntry::kTriesExtension, false);
  for (int i = 0; i < counts.GetSize(); ++i) {
    const XAFsName<char> count(counts[i]);
    const XAString<char> base = count.DirPart() + count.BaseName();
    if (!journal_name_taken(base + LWorkFileEntry::kEntryExtension) &&
        !journal_name_taken(base + LWorkFileEntry::kNewEntryExtension))
      journal_delete_plain(counts[i]);
  }
}

// The start's clean-up of the remembered folders: each that can be reached is cleaned as the
// journal, and forgotten once it holds no entry on its own disk (found on another, it is the empty
// mount point of its disk not mounted). Should a run have put an entry there meanwhile (after it
// found the folder still remembered), the folder is remembered again.
int CleanBesideFolders(const Cleaning& cleaning)
{
  int removed = 0;
  for (const LBesideFolders::Folder& remembered : LBesideFolders::List()) {
    const XAFsName<char> folder(remembered.path);
    if (fs_check_dir(folder.CStr()) != 0)
      continue; // out of reach: its entries wait for a start that reaches it
    removed += CleanEntriesIn(folder, true, cleaning);
    if (HoldsBesideEntries(folder) || !LBesideFolders::OnItsDisk(remembered))
      continue;
    LBesideFolders::Forget(folder);
    if (HoldsBesideEntries(folder))
      LBesideFolders::Remember(folder);
  }
  return removed;
}

// The entry of the journal that names the file work (whose identity is id); empty when none
// does.
XAString<char> JournalEntryOf(const XAString<char>& work, const Identity& id)
{
  const XAFsName<char> journal(LWorkFileJournal::JournalFolder());
  if (journal.IsEmpty())
    return {};
  const HArray<XAString<char>> entries = EntriesIn(journal, LWorkFileEntry::kEntryExtension, false);
  for (int i = 0; i < entries.GetSize(); ++i) {
    const LWorkFileEntry::Text text = LWorkFileEntry::Peek(entries[i]);
    if (!text.work.empty() && NamesFile(text, id, work))
      return entries[i];
  }
  return {};
}

} // namespace

bool LWorkFileJournal::SetJournalFolder(const char* folder)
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

XAString<char> LWorkFileJournal::JournalFolder()
{
  JournalState& journal = Journal();
  std::lock_guard<std::mutex> lock(journal.mutex);
  return journal.folder;
}

int LWorkFileJournal::CleanJournal(const char* folder, LKilledRecording::Completer complete, HArray<KeptFile>* kept)
{
  Cleaning cleaning;
  cleaning.complete = complete;
  cleaning.kept = kept;
  if (folder && *folder) {
    cleaning.onlyFolder = XAFsName<char>(folder).FullPath().StripTrailingSeparators();
    if (cleaning.onlyFolder.IsEmpty())
      return 0;
  }
  int removed = 0;
  const XAFsName<char> journal(JournalFolder());
  if (!journal.IsEmpty()) {
    removed += CleanEntriesIn(journal, false, cleaning);
    if (cleaning.onlyFolder.IsEmpty())
      RemoveStaleCounts(journal);
  }
  // Entries beside their files are all of files to be kept: only the start takes them.
  if (cleaning.onlyFolder.IsEmpty())
    removed += CleanBesideFolders(cleaning);
  return removed;
}

LWorkFileJournal::Opened LWorkFileJournal::CompleteOpened(const char* path, LKilledRecording::Completer complete,
                                                          KeptFile& kept)
{
  kept = KeptFile();
  const XAString<char> work = XAFsName<char>(path ? path : "").FullPath();
  if (work.IsEmpty())
    return Opened::NotARecording;
  // Its entry beside it, or else in the journal. Where an entry names it, the entry says what it
  // is; only a file no entry names is taken for one the program kept.
  // Matched by the file's identity, not by the path's text: the file may be reached through a
  // link to its folder.
  const Identity id = LWorkFileLock::IdentityAt(work);
  const XAString<char> besideEntry = LWorkFileEntry::BesideOf(work, LWorkFileEntry::kEntryExtension);
  const bool beside = journal_is_plain_file(besideEntry);
  const XAString<char> entryPath = beside ? besideEntry : JournalEntryOf(work, id);
  if (entryPath.IsEmpty()) {
    // A run still writes it (its entry in a journal of its own: another user's, or another
    // machine's), or it is completed, under its lock.
    LWorkFileLock lock;
    switch (lock.Take(work)) {
    case LWorkFileLock::Taken::Held:
      return Opened::Recording;
    case LWorkFileLock::Taken::Missing:
      return Opened::NotARecording;
    case LWorkFileLock::Taken::Yes:
      break;
    }
    return LKilledRecording::CompleteKept(work, complete, kept) ? Opened::Settled : Opened::NotARecording;
  }
  // Should its run be killed, or its completion be put off, the next start finds it.
  const auto rememberFolder = [&] {
    if (beside)
      LBesideFolders::Remember(journal_folder_of(work));
  };
  LWorkFileEntry entry;
  switch (entry.Take(entryPath)) {
  case LWorkFileEntry::Taken::Held:
    rememberFolder();
    return Opened::Recording;
  case LWorkFileEntry::Taken::Missing:
    return Opened::NotARecording;
  case LWorkFileEntry::Taken::Yes:
    break;
  }
  const LWorkFileEntry::Text text = entry.Read();
  if (!text.complete || text.keepFor.empty() || !NamesFile(text, id, work))
    return Opened::NotARecording;
  if (text.host != LWorkFileEntry::ThisMachine())
    return Opened::Recording;
  HArray<KeptFile> settled;
  bool held = false;
  Cleaning cleaning;
  cleaning.complete = complete;
  cleaning.kept = &settled;
  cleaning.tellEveryTry = true;
  cleaning.heldSeen = &held;
  CleanTaken(entry, text, false, beside, cleaning);
  if (held)
    return Opened::Recording;
  if (settled.GetSize() == 0)
    return Opened::NotARecording;
  kept = settled[0];
  if (kept.later)
    rememberFolder();
  return Opened::Settled;
}
