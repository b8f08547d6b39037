#pragma once
// LTmpFile: a path that owns what it names. When the object dies, the file, or the folder with
// everything below it, is deleted unless the owner detached it first. Intermediate files of the
// rewrite passes and the conversion flow are made with it, and code that creates a file wraps it
// so that a failure leaves nothing behind, detaching it on success.
//
// Paths are in the Windows character set. An object belongs to one thread at a time.
//
// Work files: a file that is written beside its destination and renamed into place when done
// (CreateWork) is also entered in the process's journal of work files (LWorkFileJournal), whose
// clean-up removes it, or completes and keeps it, should its run be killed. The object holds
// the lock on the work file itself (LWorkFileLock) from its creation until it is removed or the
// object goes, also once detached: nothing else completes, moves or removes it meanwhile. A work
// file to be kept (a recording's) is written through its own handle: Remove never deletes
// another file that has been put under its name.

#include <initializer_list>

#include "system/defines/XAFsName.h"
#include "system/defines/XAString.h"
#include "system/fs/LWorkFileEntry.h"
#include "system/fs/LWorkFileLock.h"

class LTmpFile : public XAFsName<char> {
public:
  // Prefix of every name Create picks, before eight upper-case hexadecimal digits.
  static constexpr const char* kNamePrefix = "xy";
  // Create gives up after this many names that all exist already.
  static constexpr int kMaxNameTries = 0x10000;
  // The extensions work files are made with (CreateWork refuses others, which the clean-up would
  // never remove).
  static constexpr const char* kWorkExtensions[] = { "nzq", "tmp", "ogg" };
  // MoveBeside tries this many numbered names after the plain one.
  static constexpr int kMaxKeptNames = 99;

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
  // named as by Create with one of kWorkExtensions, owned, and entered in the journal. Before it,
  // leftovers of killed runs in that folder are removed (LWorkFileJournal::CleanJournal). With
  // keepFor, a run that is killed leaves the file to be kept beside that destination rather than
  // removed; where the journal cannot take its entry, the entry lies beside the file and its
  // folder is remembered (LBesideFolders). False with the reason as the thread's last error (the
  // folder missing, not writable, ...), owning nothing and with an empty path.
  bool CreateWork(const char* folder, const char* extension, const char* keepFor = nullptr);
  // Where the run may keep notes for completing its work file should it be killed: a file beside
  // the journal entry (or beside the work file, where the entry is), and their second copy beside
  // the work file (LWorkFileEntry::TwinNotesOf), removed with it. Empty for an unjournaled file or
  // one not to be kept.
  const XAString<char>& NotesPath() const { return m_entry.NotesPath(); }
  const XAString<char>& TwinNotesPath() const { return m_entry.TwinNotesPath(); }
  // Whether a start would find the file should its run be killed now: its entry is in the journal,
  // or beside it in a folder the start is told of. False for a file not journaled, and for one
  // whose entry lies beside it in a folder that could not be remembered (its notes may be kept
  // all the same, but only a start told of the folder finds them).
  bool Journaled() const { return m_journaled; }
  // Forgets what is to be deleted; the path stays readable. A work file leaves the journal; its
  // lock is held until Remove or the object goes.
  void Detach();
  // Whether the name still names the work file the object made and locks (true for any other
  // path): false once another file has been put under it, or it is gone.
  bool NamesItsFile() const;
  // After a pass of the run's own has rewritten the work file under its name (by a rename of
  // its result over it): the lock and identity go over to the file the name names now. held: the
  // lock the pass took on its result before the rename, taken over (where the name names that
  // file) instead of taken anew. False, holding what it held, where that cannot be locked (gone,
  // or locked by another run).
  bool FollowRewritten(LWorkFileLock* held = nullptr);
  // The lock on the work file: its handle reads the file the object made, whatever the name
  // names now.
  const LWorkFileLock& Lock() const { return m_lock; }
  // Deletes what is owned (a folder with everything below it; a work file to be kept only while
  // its name names the file the object made), forgets it, lets go of a work file's lock and
  // empties the path. Failures of the deletion are not reported. A path with wildcard characters is never deleted:
  // it would delete whatever the pattern matches rather than the one entry owned.
  void Remove();

  bool Owns() const { return !m_pathToDelete.IsEmpty(); }
  const XAString<char>& PathToDelete() const { return m_pathToDelete; }

  // Moves file to "<name> (<mark>).<ext>" in the folder of destination, <name> and <ext> being
  // the destination's name and extension (the file's own extension where the destination has
  // none), or to "<name> (<mark> 2).<ext>" and so on: never over an existing entry, nor to a name
  // whose companion "<name> (<mark>).<ext><extension>" exists for an extension of alsoFree. The
  // new path into moved. False with the reason as the thread's last error when no name could be
  // taken.
  static bool MoveBeside(const XAString<char>& file, const XAString<char>& destination, const char* mark,
                         XAString<char>& moved, std::initializer_list<const char*> alsoFree = {});

private:
  void DropJournalEntry();

  XAString<char> m_pathToDelete;
  // The journal entry of a work file, which holds the entry's lock.
  LWorkFileEntry m_entry;
  bool m_journaled { false };
  // Held on the work file from its creation.
  LWorkFileLock m_lock;
  // A work file to be kept should its run be killed.
  bool m_keeps { false };
};
