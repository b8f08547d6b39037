#include "system/fs/LKilledRecording.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/fs/FileApi.h"
#include "system/defines/XAFsName.h"
#include "system/fs/JournalFiles.h"
#include "system/fs/LTmpFile.h"
#include "system/fs/LWorkFileLock.h"
#include "system/modules/CError.h"

namespace {

// What a work file of a killed recording is called beside its destination, and the whole work
// file beside the show made of part of it.
constexpr char kInterruptedMark[] = "interrupted";
constexpr char kWholeMark[] = "interrupted, whole";
// The largest count of tries an entry keeps.
constexpr int kMaxCountedTries = 999999;
constexpr char kNotesNotBeside[] = "its notes could not be kept beside it (";
// Why a file the user opened, or one left where it is at the start, is kept as it is although
// the completer found nothing in it.
constexpr char kNoImage[] = "No image of it can be read.";

// The box, per recording: its destination, then what became of it (the texts below).
constexpr char kInterruptedKept[] = "\n\nThe recording was interrupted. What was recorded is kept as\n";
// Where what could be placed of it is kept, the reason (how long that is against what was
// recorded), then where the whole recording is kept.
constexpr char kInterruptedPartly[] = "\n\nThe recording was interrupted. What could be placed of it is kept as\n";
constexpr char kInterruptedWholeWithNotes[] = "\n\nThe whole recording is kept beside it, with its notes, as\n";
constexpr char kInterruptedWhole[] = "\n\nThe whole recording is kept beside it as\n";
constexpr char kInterruptedAsItIs[] =
  "\n\nThe recording was interrupted and could not be completed. It is kept as it was left, as\n";
constexpr char kInterruptedAsItIsWithNotes[] =
  "\n\nThe recording was interrupted and could not be completed. It is kept as it was left, with its notes, as\n";
// The reason, then where it is kept as it was left.
constexpr char kInterruptedNotCompleted[] = "\n\nThe recording was interrupted and could not be completed:\n";
constexpr char kInterruptedAsItIsWhere[] = "\nIt is kept as it was left, as\n";
constexpr char kInterruptedAsItIsWithNotesWhere[] = "\nIt is kept as it was left, with its notes, as\n";
// The reason, then where it stays.
constexpr char kInterruptedLater[] = "\n\nThe recording was interrupted and could not be completed now:\n";
constexpr char kInterruptedLaterWhere[] = "\nIt stays as\n";
constexpr char kInterruptedLaterNext[] = "\nand is completed at the next start.";
constexpr char kInterruptedNothing[] =
  "\n\nThe recording was interrupted before any of its images could be kept. Nothing was kept.";

using Completion = LKilledRecording::Completion;

XAString<char> SystemReason(DWORD code)
{
  CError error;
  error.SetSystemError(code);
  return error.GetErrorText();
}

// The show a completer made of work (of part of it, or of all where it was asked for the show
// beside), when it is one it made beside it; empty otherwise.
XAString<char> ShowMade(Completion completion, const LKilledRecording::CompletionResult& result,
                        const XAString<char>& work)
{
  if ((completion != Completion::Partly && completion != Completion::Completed) || result.show.IsEmpty() ||
      result.show == work ||
      !(journal_folder_of(result.show) == journal_folder_of(work)) || !journal_is_plain_file(result.show))
    return {};
  return XAFsName<char>(result.show).FullPath();
}

// The copies of a file's notes beside it: "<file>.notes" and "<file>.notes2".
constexpr const char* kNotesExtensions[2] = { LWorkFileEntry::kNotesExtension, LWorkFileEntry::kTwinNotesExtension };

// Moves the copies of the notes (empty: not there) beside the kept file as "<kept>.notes" and
// "<kept>.notes2" (a copy where that is on another disk); the kept notes into keptNotes (the
// first copy's, where there is one). None: nothing to move. False with the reason when they
// cannot be moved (they are then where they were).
bool MoveNotesBeside(const XAString<char> (&notes)[2], const XAString<char>& kept, XAString<char>& keptNotes,
                     XAString<char>& reason)
{
  keptNotes.Clear();
  bool moved[2] {};
  for (int c = 0; c < 2; ++c) {
    if (notes[c].IsEmpty())
      continue;
    const XAString<char> target = kept + kNotesExtensions[c];
    moved[c] = target == notes[c] ||
               MoveFileExA(notes[c].CStr(), target.CStr(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
    if (!moved[c]) {
      reason = kNotesNotBeside + SystemReason(GetLastError()) + ")";
      // All or none: the copy moved goes back.
      for (int back = 0; back < c; ++back)
        if (moved[back] && !(kept + kNotesExtensions[back] == notes[back]))
          MoveFileExA((kept + kNotesExtensions[back]).CStr(), notes[back].CStr(), MOVEFILE_COPY_ALLOWED);
      return false;
    }
    if (keptNotes.IsEmpty())
      keptNotes = target;
  }
  return true;
}

// Moves the work file beside the destination under mark, with its notes beside it; where it
// cannot be moved it stays under its own name, its notes beside it there. False with the reason
// when the notes cannot be put beside it: the work file is then back where the entry names it.
bool KeepWithNotes(const XAString<char>& work, const XAString<char> (&notes)[2], const XAString<char>& destination,
                   const char* mark, XAString<char>& kept, XAString<char>& keptNotes, XAString<char>& reason)
{
  const bool withNotes = !notes[0].IsEmpty() || !notes[1].IsEmpty();
  const std::initializer_list<const char*> free = { kNotesExtensions[0], kNotesExtensions[1] };
  if (!LTmpFile::MoveBeside(work, destination, mark, kept, withNotes ? free : std::initializer_list<const char*>()))
    kept = work;
  if (MoveNotesBeside(notes, kept, keptNotes, reason))
    return true;
  if (!(kept == work))
    MoveFileExA(kept.CStr(), work.CStr(), 0);
  kept.Clear();
  return false;
}

// The record of the show made of a file kept whole: three paths' worth and the reason at the
// most.
constexpr DWORD kMaxMadeBytes = 4 * 4096;
constexpr char kMadeShow[] = "show ";
constexpr char kMadeId[] = "id ";
constexpr char kMadeOf[] = "of ";
constexpr char kMadeLacks[] = "lacks ";
// The record of the destination beside a work file kept under its own name: a path at the most.
constexpr DWORD kMaxDestinationBytes = 4096;
constexpr char kDestinationTag[] = "keep ";

// The whole text of a small regular file (at most maxBytes); false where it cannot be read or is
// larger.
bool ReadSmall(const XAString<char>& path, DWORD maxBytes, std::string& text)
{
  const HANDLE file = journal_open_plain(path, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  text.assign(maxBytes + 1, '\0');
  DWORD read = 0;
  const bool readable = ReadFile(file, text.data(), maxBytes + 1, &read, nullptr) && read <= maxBytes;
  CloseHandle(file);
  text.resize(readable ? read : 0);
  return readable;
}

// Writes text into a new regular file at path, over a regular file there (never through a link
// or into a FIFO put under its name); where it cannot be written whole, nothing is left.
void WriteSmall(const XAString<char>& path, const std::string& text)
{
  const HANDLE file = CreateFileA(path.CStr(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_PLAIN_FILE_ONLY, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return;
  DWORD written = 0;
  const bool wrote = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  CloseHandle(file);
  if (!wrote)
    journal_delete_plain(path);
}

// What tells a file from any other, now and later: its identity, which a file made after it was
// deleted may take over, then its size and the time it was last written; empty where it cannot
// be had (a link, not a regular file).
std::string StampOf(const XAString<char>& path)
{
  const LWorkFileLock::Identity id = LWorkFileLock::IdentityAt(path);
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA(path.CStr(), &found);
  if (!id.Known() || find == INVALID_HANDLE_VALUE)
    return {};
  FindClose(find);
  const std::uint64_t size = std::uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow;
  const std::uint64_t written =
    std::uint64_t(found.ftLastWriteTime.dwHighDateTime) << 32 | found.ftLastWriteTime.dwLowDateTime;
  return id.Text() + " " + std::to_string(size) + " " + std::to_string(written);
}

// Remembers beside whole (a file kept whole) that show was made of it; partly: of part of it,
// reason saying what it lacks. Where it cannot be written, nothing is (a record cut short is
// removed): the show is then made again next time.
void RememberMade(const XAString<char>& whole, const XAString<char>& show, bool partly, const XAString<char>& reason)
{
  const std::string of = StampOf(whole);
  const std::string id = StampOf(show);
  if (of.empty() || id.empty())
    return;
  std::string text = std::string(kMadeShow) + show.CStr() + "\n" + kMadeId + id + "\n" + kMadeOf + of + "\n";
  const std::string lacks = reason.CStr();
  for (std::size_t at = 0; partly && at <= lacks.size();) {
    const std::size_t end = std::min(lacks.find('\n', at), lacks.size());
    text += kMadeLacks + lacks.substr(at, end - at) + "\n";
    at = end + 1;
  }
  WriteSmall(whole + LKilledRecording::kMadeExtension, text);
}

// The show made of a file kept whole before, as its record beside it tells.
struct Made {
  XAString<char> show;
  bool partly { false };
  XAString<char> reason;
};

// The show made of the file kept whole before, where its record beside it names this very file
// and a show that is still there as it was made; an empty show otherwise.
Made MadeBefore(const XAString<char>& whole)
{
  std::string text;
  if (!ReadSmall(whole + LKilledRecording::kMadeExtension, kMaxMadeBytes, text))
    return {};
  std::string values[3];
  const char* const tags[3] = { kMadeShow, kMadeId, kMadeOf };
  Made made;
  std::string lacks;
  std::size_t at = 0;
  for (int i = 0; at < text.size(); ++i) {
    const std::size_t end = text.find('\n', at);
    const char* const tag = i < 3 ? tags[i] : kMadeLacks;
    const std::size_t length = std::strlen(tag);
    if (end == std::string::npos || text.compare(at, length, tag) != 0)
      return {};
    const std::string value = text.substr(at + length, end - at - length);
    if (i < 3)
      values[i] = value;
    else
      lacks += (made.partly ? "\n" : "") + value;
    made.partly = i >= 3;
    at = end + 1;
  }
  made.show = values[0].c_str();
  if (values[0].empty() || values[1].empty() || values[2] != StampOf(whole) || values[1] != StampOf(made.show))
    return {};
  made.reason = lacks.c_str();
  return made;
}

// Remembers beside a work file kept under its own name the destination its run had; where that
// cannot be written, the file names its own show.
void RememberDestination(const XAString<char>& file, const XAString<char>& destination)
{
  WriteSmall(file + LKilledRecording::kDestinationExtension,
             std::string(kDestinationTag) + destination.CStr() + "\n");
}

// The destination remembered beside file; false where none is.
bool DestinationBeside(const XAString<char>& file, XAString<char>& destination)
{
  std::string text;
  const std::size_t length = std::strlen(kDestinationTag);
  if (!ReadSmall(file + LKilledRecording::kDestinationExtension, kMaxDestinationBytes, text) ||
      text.size() <= length + 1 || text.compare(0, length, kDestinationTag) != 0 || text.find('\n') != text.size() - 1)
    return false;
  destination = text.substr(length, text.size() - length - 1).c_str();
  return true;
}

bool IsNumber(const std::string& text)
{
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The destination after which a kept file is named, "<name> (interrupted).<ext>" or
// "<name> (interrupted, whole).<ext>", a number after the mark or not: "<name>.<ext>". False
// for a file named otherwise.
bool DestinationOfKept(const XAFsName<char>& file, XAString<char>& destination)
{
  const std::string base = file.BaseName().CStr();
  const std::string opening = std::string(" (") + kInterruptedMark;
  const std::size_t at = base.rfind(opening);
  if (at == std::string::npos || base.back() != ')')
    return false;
  std::string rest = base.substr(at + opening.size(), base.size() - 1 - at - opening.size());
  const std::string whole = std::string(kWholeMark).substr(std::strlen(kInterruptedMark)); // ", whole"
  if (rest.compare(0, whole.size(), whole) == 0)
    rest.erase(0, whole.size());
  if (!rest.empty() && (rest[0] != ' ' || !IsNumber(rest.substr(1))))
    return false;
  XAFsName<char> named(file.DirPart() + base.substr(0, at).c_str());
  const XAString<char> extension = file.Extension();
  destination = extension.IsEmpty() ? named : named.AddExtension(extension.CStr());
  return true;
}

// Keeps the show the completer made of file (whole: the file, which stays as it is) beside the
// destination kept names (where it cannot be moved, where it was made), remembered beside file;
// kept says so, with the completer's reason it holds.
void KeepShowMadeOf(const XAString<char>& file, const XAString<char>& show, Completion completion,
                    LKilledRecording::KeptFile& kept)
{
  kept.completed = completion == Completion::Completed;
  kept.partly = completion == Completion::Partly;
  kept.whole = file;
  if (!LTmpFile::MoveBeside(show, kept.destination, kInterruptedMark, kept.path))
    kept.path = show;
  RememberMade(file, kept.path, kept.partly, kept.reason);
}

// Settles a file at the entry's path that is not to be changed (another file than the run's own,
// or one whose records do not agree with the notes): it stays where it is, with its notes and
// destination beside it, and the show the completer made of it (none: empty) is kept beside the
// destination. False, with that show removed, where the notes cannot be put beside it (put off);
// the entry goes otherwise, without the notes.
bool KeepInPlace(LWorkFileEntry& entry, const LWorkFileEntry::Text& text, const XAString<char> (&notes)[2],
                 Completion completion, const XAString<char>& show, LKilledRecording::KeptFile& file,
                 HArray<LKilledRecording::KeptFile>& kept, bool always)
{
  const XAString<char> work(text.work.c_str());
  XAString<char> why;
  if (!MoveNotesBeside(notes, work, file.notes, why)) {
    // Made again at the next start.
    if (!show.IsEmpty())
      DeleteFileA(show.CStr());
    LKilledRecording::PutOff(entry, text, file.destination, why, kept, always);
    return false;
  }
  RememberDestination(work, file.destination);
  file.path = work;
  if (!show.IsEmpty())
    KeepShowMadeOf(work, show, completion, file);
  else if (completion == Completion::Nothing && file.reason.IsEmpty())
    file.reason = kNoImage;
  kept.Append(file);
  entry.RemoveTaken(false);
  return true;
}

} // namespace

void LKilledRecording::PutOff(LWorkFileEntry& entry, const LWorkFileEntry::Text& text,
                              const XAString<char>& destination, const XAString<char>& reason,
                              HArray<KeptFile>& kept, bool always)
{
  const int tried = std::min(text.tries, kMaxCountedTries - 1) + 1;
  entry.WriteCount(text.countAt, tried);
  if (tried > kMaxCompletionTries && !always)
    return;
  KeptFile file;
  file.path = text.work.c_str();
  file.destination = destination;
  file.later = true;
  file.reason = reason;
  kept.Append(file);
}

bool LKilledRecording::Settle(LWorkFileEntry& entry, const LWorkFileEntry::Text& text, const XAString<char>& notes,
                              const XAString<char>& twinNotes, Completer complete, HArray<KeptFile>& kept,
                              bool& removed, bool always, Found found)
{
  const XAString<char> work(text.work.c_str());
  const XAString<char> copies[2] = { notes, twinNotes };
  KeptFile file;
  file.destination = text.keepFor.c_str();
  CompletionResult result;
  result.onlyIfAgrees = found != Found::Created;
  result.showBeside = found == Found::Another;
  Completion completion =
    complete ? complete(work.CStr(), notes.CStr(), twinNotes.CStr(), result) : Completion::AsItIs;
  file.reason = result.reason;
  const XAString<char> show = ShowMade(completion, result, work);
  if (completion == Completion::Partly && show.IsEmpty())
    completion = Completion::AsItIs;
  // A file whose records do not agree with the notes is not the recording's, and another file
  // than the run's own is never changed: what it completes to is a new show. One that is a whole
  // show already is the recording finished (a kill after its compress pass put it in place).
  const bool wholeShow = completion == Completion::Completed && show.IsEmpty();
  if (completion == Completion::Disagrees ||
      (found == Found::Another && completion != Completion::Later && !wholeShow) ||
      (found != Found::Created && !complete))
    return KeepInPlace(entry, text, copies, completion, show, file, kept, always);
  switch (completion) {
  case Completion::Disagrees: // kept in place above
  case Completion::Later:
    PutOff(entry, text, file.destination, file.reason, kept, always);
    return false;
  case Completion::Nothing:
    // One that cannot be removed now stays for the next start, unsaid.
    if (!DeleteFileA(work.CStr()))
      return false;
    removed = true;
    file.removed = true;
    journal_delete_plain(notes);
    journal_delete_plain(twinNotes);
    break;
  case Completion::Completed:
    file.completed = true;
    if (!LTmpFile::MoveBeside(work, file.destination, kInterruptedMark, file.path))
      file.path = work;
    journal_delete_plain(notes);
    journal_delete_plain(twinNotes);
    break;
  case Completion::Partly: {
    file.partly = true;
    if (!LTmpFile::MoveBeside(show, file.destination, kInterruptedMark, file.path))
      file.path = show;
    XAString<char> why;
    if (!KeepWithNotes(work, copies, file.destination, kWholeMark, file.whole, file.notes, why)) {
      // Made again from the whole file at the next start.
      DeleteFileA(file.path.CStr());
      PutOff(entry, text, file.destination, why, kept, always);
      return false;
    }
    RememberMade(file.whole, file.path, true, file.reason);
    break;
  }
  case Completion::AsItIs: {
    XAString<char> why;
    if (!KeepWithNotes(work, copies, file.destination, kInterruptedMark, file.path, file.notes, why)) {
      PutOff(entry, text, file.destination, why, kept, always);
      return false;
    }
    break;
  }
  }
  kept.Append(file);
  return true;
}

bool LKilledRecording::CompleteKept(const XAString<char>& path, Completer complete, KeptFile& kept)
{
  kept = KeptFile();
  const XAFsName<char> file = XAFsName<char>(path).FullPath();
  if (file.IsEmpty() || !complete || !journal_is_plain_file(file))
    return false;
  XAString<char> notes[2];
  for (int c = 0; c < 2; ++c) {
    const XAString<char> beside = file + kNotesExtensions[c];
    if (journal_is_plain_file(beside))
      notes[c] = beside;
  }
  const bool withNotes = !notes[0].IsEmpty() || !notes[1].IsEmpty();
  if (!DestinationOfKept(file, kept.destination)) {
    if (!withNotes && !journal_is_work_file_name(file.NamePart()))
      return false;
    if (!DestinationBeside(file, kept.destination))
      kept.destination = file;
  }
  // Whatever becomes of it, the file stays as it was left, with its notes.
  kept.notes = notes[0].IsEmpty() ? notes[1] : notes[0];
  const Made made = MadeBefore(file);
  if (!made.show.IsEmpty()) {
    kept.made = true;
    kept.partly = made.partly;
    kept.reason = made.reason;
    kept.path = made.show;
    kept.whole = file;
    return true;
  }
  kept.path = file;
  CompletionResult result;
  result.showBeside = true;
  result.onlyIfAgrees = withNotes;
  Completion completion = complete(file.CStr(), notes[0].CStr(), notes[1].CStr(), result);
  if (completion == Completion::Disagrees) {
    // Notes that are not this file's would misplace its records: it is completed from its images
    // alone.
    result = CompletionResult();
    result.showBeside = true;
    completion = complete(file.CStr(), "", "", result);
  }
  kept.reason = result.reason;
  const XAString<char> show = ShowMade(completion, result, file);
  if (!show.IsEmpty()) {
    KeepShowMadeOf(file, show, completion, kept);
  } else if (completion == Completion::Completed) {
    // A whole show already (the completer found nothing to do): it opens as it is.
    kept.completed = true;
    kept.notes.Clear();
  } else if (completion == Completion::Nothing) {
    kept.reason = kNoImage;
  }
  return true;
}

XAString<char> LKilledRecording::Text(const HArray<KeptFile>& kept)
{
  XAString<char> text;
  for (int i = 0; i < kept.GetSize(); ++i) {
    if (i > 0)
      text += "\n\n";
    const KeptFile& file = kept[i];
    if (file.removed)
      text += file.destination + kInterruptedNothing;
    else if (file.later)
      text += file.destination + kInterruptedLater + file.reason + kInterruptedLaterWhere + file.path +
              kInterruptedLaterNext;
    else if (file.completed)
      text += file.destination + kInterruptedKept + file.path + (file.reason.IsEmpty() ? "" : "\n\n") + file.reason +
              (file.whole.IsEmpty() ? XAString<char>()
                                    : (file.notes.IsEmpty() ? kInterruptedWhole : kInterruptedWholeWithNotes) + file.whole);
    else if (file.partly)
      text += file.destination + kInterruptedPartly + file.path + (file.reason.IsEmpty() ? "" : "\n\n") + file.reason +
              (file.notes.IsEmpty() ? kInterruptedWhole : kInterruptedWholeWithNotes) + file.whole;
    else if (!file.reason.IsEmpty())
      text += file.destination + kInterruptedNotCompleted + file.reason +
              (file.notes.IsEmpty() ? kInterruptedAsItIsWhere : kInterruptedAsItIsWithNotesWhere) + file.path;
    else
      text += file.destination + (file.notes.IsEmpty() ? kInterruptedAsItIs : kInterruptedAsItIsWithNotes) + file.path;
  }
  return text;
}
