#pragma once
// LDestination: the one way a run that writes a user's file (a recording, a conversion, a video)
// puts its result in place.
//
// Before the run, Begin refuses a destination that exists and is read-only (or is a folder), and
// one whose folder is missing or takes no file; the result then goes into a journaled work file
// beside the destination (LTmpFile::CreateWork), so that putting it in place is one rename within
// the folder. After the run, one of:
// - Place, after a run that completed without a write error, or that the user ended with
//   something of value in it: for a recording (keepIfKilled), where the work file's name no
//   longer names the file the run made and locks (another program put a file of its own there),
//   what the run wrote is first saved from the run's own open file into a new work file
//   (SaveFromOwnFile), the other file staying as it is; the work file's bytes are synced, the
//   file replaces the
//   destination by one rename, and the folder is synced, so that not even a power cut leaves the
//   destination empty or partial. Where the rename fails the result is kept as by Keep.
// - Keep, after a failure once something of value was written: the destination stays as it was
//   and the work file is kept beside it as "<name> (unfinished).<ext>", never over an existing
//   file; where no such name can be had, under its own name, taken out of the journal so that
//   nothing removes it.
// - Discard, otherwise (also when the object goes): the work file is removed.
// Reason holds the system's reason of the failure ("No space left on device", "Permission
// denied"); the flows word their messages around it and the names.
//
// Other runs may write the work file by its name (a pass that renames its result over it): for
// them the result is whatever file the name names. A recording writes its own file through its
// own handle; where a pass of its own rewrote it, it says so by FollowRewritten, and Discard
// never removes another file found under its name.
//
// The work file's and the kept file's names are made from the destination's name as held, by
// text operations only. An object belongs to one thread at a time.

#include <memory>

#include "system/defines/XAString.h"
#include "system/fs/LTmpFile.h"
#include "system/modules/CError.h"

class LDestination {
public:
  // What a kept file is called: "<name> (unfinished).<ext>".
  static constexpr const char* kUnfinishedMark = "unfinished";

  LDestination() = default;
  LDestination(const LDestination&) = delete;
  LDestination& operator=(const LDestination&) = delete;

  // Checks the destination and makes the work file (with extension, one of
  // LTmpFile::kWorkExtensions). keepIfKilled: a run that is killed leaves the work file to be
  // kept beside the destination at the next start (a recording). False with Reason set, and
  // nothing made, when the destination is refused.
  bool Begin(const XAString<char>& destination, const char* extension, bool keepIfKilled = false);

  // The destination in its full form, as Begin took it.
  const XAString<char>& Path() const { return m_path; }
  // The file the run writes; empty before Begin and once the file was placed, kept or discarded.
  const XAString<char>& WorkPath() const { return *m_work; }
  // Where the run may keep notes for completing its work file should it be killed (keepIfKilled
  // runs): beside its entry in the journal, or beside the work file where the journal cannot
  // take the entry; empty where no entry could be made anywhere. The notes' second copy lies
  // beside the work file (TwinNotesPath, empty where NotesPath is).
  const XAString<char>& NotesPath() const { return m_work->NotesPath(); }
  const XAString<char>& TwinNotesPath() const { return m_work->TwinNotesPath(); }
  // Whether a start would find the work file should the run be killed now, and complete it from
  // the notes: false where its entry could be made nowhere, or only beside the work file in a
  // folder the start cannot be told of (LTmpFile::Journaled). A run that is not journaled is not
  // protected, whatever NotesPath says.
  bool Journaled() const { return m_work->Journaled(); }

  // After a pass of the run's own rewrote the work file under its name (the show's compress
  // pass): the lock goes over to the file put there, the pass's own (held) where it gives it
  // (LTmpFile::FollowRewritten).
  bool FollowRewritten(LWorkFileLock* held = nullptr) { return m_work->FollowRewritten(held); }
  // For a recording, where the work file's name no longer names the file the run made: what the
  // run wrote is copied from its own open file (the file it made, wherever its name went) into a
  // new work file beside the destination, synced, which the run goes on with; the file under the
  // old name is left as it is, and that name is ReplacedWork. True also where there was nothing
  // to save (the name names the run's file, or the run is no recording). False with Reason set
  // where the copy cannot be made.
  bool SaveFromOwnFile();
  // The name of the work file under which another file was found (SaveFromOwnFile); empty
  // otherwise.
  const XAString<char>& ReplacedWork() const { return m_replacedWork; }

  // True when the result replaced the destination. False with Reason set when it could not; the
  // result is then kept (KeptPath).
  bool Place();
  // Keeps the result beside the destination; KeptPath names where. False (with Reason) when it
  // stays under the work file's own name.
  bool Keep();
  void Discard() { m_work->Remove(); }

  // Where Keep (or a failed Place) left the result; empty when nothing was kept.
  const XAString<char>& KeptPath() const { return m_keptPath; }
  const CError& Reason() const { return m_reason; }
  XAString<char> ReasonText() const { return m_reason.GetErrorText(); }

private:
  // Records the thread's last error as the reason, unless one is held.
  void TakeReason();

  XAString<char> m_path;
  // Never null; replaced by the saved copy of SaveFromOwnFile.
  std::unique_ptr<LTmpFile> m_work { std::make_unique<LTmpFile>() };
  // What Begin took, for the work file SaveFromOwnFile makes.
  XAString<char> m_extension;
  bool m_keepIfKilled { false };
  XAString<char> m_replacedWork;
  XAString<char> m_keptPath;
  CError m_reason;
};
