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
// program's state folder (SetJournalFolder). The entry names the file, the process and the
// machine, and stays locked while its owner runs; it is dropped when the file is removed or
// detached. A run that was killed leaves its entry unlocked, and CleanJournal removes the file it
// names: at the next start, and before the next work file in that folder. Only what the journal
// says was created by a run that is gone, on this machine, is ever removed, and only a plain file
// whose name has the form of a work file with one of kWorkExtensions: a user's file of the same
// name pattern is not in the journal, and a link or another file an entry was edited to name is
// never touched. A work file that is to be kept when its run is killed (a recording, maybe the
// only copy of a live show) names its destination in the entry; the start-up clean-up hands it
// to a completer and moves it beside that destination instead of removing it. Without a journal
// folder work files are made all the same, unjournaled.

#include <cstdint>

#include "platform/base/Handles.h"

#include "system/defines/HArray.h"
#include "system/defines/XAFsName.h"
#include "system/defines/XAString.h"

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

  // The starts that try to complete a file whose completion fails in a way that may pass: the
  // last of them keeps it as it is, beside its destination.
  static constexpr int kMaxCompletionTries = 3;

  // What the start-up clean-up did with the work file of a killed run that was to be kept: its
  // path now (beside the destination when it could be moved there), the destination the run had,
  // and whether the completer completed it (or kept it as it is), with the completer's reason.
  // removed: it held nothing of value and is gone (the path is then empty); the user is told so
  // all the same, once. later: it could not be completed now, for the reason given, and stays
  // where it is, journaled, for the next start (at most kMaxCompletionTries starts in all).
  struct KeptFile {
    XAString<char> path;
    XAString<char> destination;
    bool completed { false };
    bool removed { false };
    bool later { false };
    XAString<char> reason;
    // Completed in part: path is the show of what could be placed, whole the recording as it was
    // left.
    bool partly { false };
    XAString<char> whole;
  };
  // What a completer made of the work file of a killed run: complete now, kept as it was left,
  // not completed for now (a failure that may pass, such as a full disk: the file, its notes and
  // its entry stay for the next start, a few times), or holding nothing of value (it is then
  // removed).
  enum class Completion { Completed, Partly, AsItIs, Later, Nothing };
  // What the user is to know of a completion, or why there was none; for Partly, the show of
  // what could be placed: a new file in the work file's folder that the caller now owns (the
  // work file itself stays whole, as the run left it).
  struct CompletionResult {
    XAString<char> reason;
    XAString<char> show;
  };
  // Completes the work file of a killed run with the notes the run left (an empty path when
  // none). Called by the start-up clean-up, before the file is moved; reason: why not, for Later
  // and AsItIs, and what the user should know of a file completed.
  using Completer = Completion (*)(const char* workFile, const char* notes, CompletionResult& result);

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
  // leftovers of killed runs in that folder are removed (CleanJournal). With keepFor, a run that is
  // killed leaves the file to be kept beside that destination rather than removed. False with the
  // reason as the thread's last error (the folder missing, not writable, ...), owning nothing and
  // with an empty path.
  bool CreateWork(const char* folder, const char* extension, const char* keepFor = nullptr);
  // Where the run may keep notes for completing its work file should it be killed: a file beside
  // the journal entry, removed with it. Empty for an unjournaled file or one not to be kept.
  const XAString<char>& NotesPath() const { return m_notesPath; }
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
  // Removes the work files of journal entries of this machine whose runs are gone (their entries
  // are no longer locked), and those entries; with folder, only the work files in that folder.
  // Entries of running copies, this one included, and of other machines are kept. Work files to
  // be kept are left for a clean-up with kept (the start): it completes each with complete (when
  // given) and moves it beside its destination as "<name> (interrupted).<ext>" (MoveBeside), or
  // leaves it where it is when it cannot be moved, and adds it to kept; one that holds nothing of
  // value is removed, and added to kept as removed; one that cannot be completed now stays as it
  // is, with its entry, and is added to kept as later, until the kMaxCompletionTries-th start,
  // which moves it beside its destination as it is. Returns the number of files removed.
  static int CleanJournal(const char* folder = nullptr, Completer complete = nullptr, HArray<KeptFile>* kept = nullptr);
  // Moves file to "<name> (<mark>).<ext>" in the folder of destination, <name> and <ext> being
  // the destination's name and extension (the file's own extension where the destination has
  // none), or to "<name> (<mark> 2).<ext>" and so on: never over an existing entry. The new path
  // into moved. False with the reason as the thread's last error when no name could be taken.
  static bool MoveBeside(const XAString<char>& file, const XAString<char>& destination, const char* mark,
                         XAString<char>& moved);

private:
  void DropJournalEntry();

  XAString<char> m_pathToDelete;
  // Makes, locks and puts in place the journal entry of a work file to be made at path.
  void MakeJournalEntry(const XAFsName<char>& journal, const XAString<char>& path, std::uint32_t seed,
                        const char* keepFor);

  // The journal entry of a work file: its path, and its handle, which holds the entry's lock.
  XAString<char> m_entryPath;
  HANDLE m_entry { nullptr };
  XAString<char> m_notesPath;
};
