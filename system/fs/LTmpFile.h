#pragma once
// LTmpFile: a path that owns what it names. When the object dies, the file, or the folder with
// everything below it, is deleted unless the owner detached it first. Intermediate files of the
// rewrite passes and the conversion flow are made with it, and code that creates a file wraps it
// so that a failure leaves nothing behind, detaching it on success.
//
// Paths are in the Windows character set. An object belongs to one thread at a time.
//
// Work files: a file that is written beside its destination and renamed into place when done
// (CreateWork) is also entered in the process's journal of work files, a folder in the
// program's state folder (SetJournalFolder). The entry names the file and the process, and
// stays locked while its owner runs; it is dropped when the file is removed or detached. A run
// that was killed leaves its entry unlocked, and CleanJournal removes the file it names: at the
// next start, and before the next work file in that folder. Only files the journal says were
// created by a run that is gone are ever removed; a user's file of the same name pattern is not
// in the journal and is never touched. Without a journal folder work files are made all the
// same, unjournaled.

#include <cstdint>

#include "platform/base/Handles.h"

#include "system/defines/XAFsName.h"
#include "system/defines/XAString.h"

class LTmpFile : public XAFsName<char> {
public:
  // Prefix of every name Create picks, before eight upper-case hexadecimal digits.
  static constexpr const char* kNamePrefix = "xy";
  // Create gives up after this many names that all exist already.
  static constexpr int kMaxNameTries = 0x10000;

  LTmpFile() = default;
  explicit LTmpFile(const char* path) { Set(path); }
  LTmpFile(const LTmpFile&) = delete;
  LTmpFile& operator=(const LTmpFile&) = delete;
  virtual ~LTmpFile() { Remove(); }

  // Remove, then the full form of path becomes the path and is owned. An empty path (or one
  // whose full form cannot be had) leaves the object empty and owning nothing.
  void Set(const char* path);
  // Picks a name in folder (empty or null: the current folder) that no file or folder has yet:
  // "xy", eight hexadecimal digits and, when given, "." and the extension. Missing folders are
  // created; the named file is not. With own the new path is also the one to delete. False,
  // owning nothing and with an empty path, when the folder cannot be resolved or created or a
  // lookup fails other than by finding nothing.
  bool Create(bool own, const char* folder, const char* extension);
  // A work file in folder (empty or null: the current folder), which must exist: a new empty file
  // named as by Create, owned, and entered in the journal. Before it, leftovers of killed runs
  // in that folder are removed (CleanJournal). False with the reason as the thread's last error
  // (the folder missing, not writable, ...), owning nothing and with an empty path.
  bool CreateWork(const char* folder, const char* extension);
  // Forgets what is to be deleted; the path stays readable. A work file leaves the journal.
  void Detach();
  // Deletes what is owned (a folder with everything below it), forgets it and empties the path.
  // Failures of the deletion are not reported. A path with wildcard characters is never deleted:
  // it would delete whatever the pattern matches rather than the one entry owned.
  void Remove();

  bool Owns() const { return !m_pathToDelete.IsEmpty(); }
  const XAString<char>& PathToDelete() const { return m_pathToDelete; }

  // The folder of the journal of work files for this process (created when missing); empty or
  // null ends journaling. False when the folder cannot be made (journaling is then off). Any
  // thread; work files made before keep their entries where they were made.
  static bool SetJournalFolder(const char* folder);
  static XAString<char> JournalFolder();
  // Removes the work files of journal entries whose runs are gone (their entries are no longer
  // locked), and those entries; with folder, only the work files in that folder. Entries of
  // running copies, this one included, are kept. Returns the number of files removed.
  static int CleanJournal(const char* folder = nullptr);

private:
  void DropJournalEntry();

  XAString<char> m_pathToDelete;
  // The journal entry of a work file: its path, and its handle, which holds the entry's lock.
  XAString<char> m_entryPath;
  HANDLE m_entry { nullptr };
};
