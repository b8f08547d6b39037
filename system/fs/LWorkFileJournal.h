#pragma once
// LWorkFileJournal: the journal of work files. A work file that is written beside its destination
// and renamed into place when done (LTmpFile::CreateWork) is entered in the process's journal, a
// folder in the program's state folder (SetJournalFolder), by an entry (LWorkFileEntry) that
// names the file, the process and the machine, and stays locked while its owner runs; it is
// dropped when the file is removed or detached. A run that was killed leaves its entry unlocked,
// and CleanJournal removes the file it names: at the next start, and before the next work file in
// that folder. Only what the journal says was created by a run that is gone, on this machine, is
// ever removed, and only a plain file whose name has the form of a work file: a user's file of
// the same name pattern is not in the journal, and a link or another file an entry was edited to
// name is never touched. A work file that is to be kept when its run is killed (a recording,
// maybe the only copy of a live show) names its destination in the entry; the start-up clean-up
// hands it to a completer and keeps it beside that destination instead of removing it
// (LKilledRecording).
//
// A work file to be kept whose entry the journal cannot take (no journal folder, a journal folder
// that is read-only or full) has its entry beside it instead, with its notes, and its folder is
// remembered in the program's settings (LBesideFolders), so that the start cleans and completes
// such entries as the journal's own; the start forgets a folder once it finds it on its own disk
// with no entry in it. A work file whose entry can be made nowhere is made all the same,
// unjournaled.
//
// Paths are in the Windows character set. Any thread.

#include "system/defines/HArray.h"
#include "system/defines/XAString.h"
#include "system/fs/LKilledRecording.h"

class LWorkFileJournal {
public:
  // The folder of the journal for this process (created when missing); empty or null ends
  // journaling. False when the folder cannot be made (journaling is then off). Work files made
  // before keep their entries where they were made.
  static bool SetJournalFolder(const char* folder);
  static XAString<char> JournalFolder();

  // Removes the work files of journal entries of this machine whose runs are gone (their entries
  // are no longer locked), and those entries; with folder, only the work files in that folder.
  // Entries of running copies, this one included, and of other machines are kept, and so are
  // those whose work file's folder cannot be reached now (a disk not mounted). Work files to be
  // kept are left for a clean-up with kept (the start), which also looks at the remembered
  // folders: each is completed with complete (when given) and kept beside its destination
  // (LKilledRecording::Settle); a file at the entry's path that is not the very file its run
  // created (the same file on its disk numbered anew, a copy or a restore, any other file) only
  // where its records agree with its notes. One that cannot be completed now (Later, or its
  // folder out of reach) stays as it is, with its notes and entry, as does one whose notes cannot
  // be put beside it. An entry goes once nothing that may complete its file is left in the
  // journal. Each is
  // added to kept (one put off, only at its first kMaxCompletionTries starts). Counts of an older
  // form of the journal ("<entry>.tries", regular files only) go once their entry has gone.
  // Returns the number of files removed.
  static int CleanJournal(const char* folder = nullptr, LKilledRecording::Completer complete = nullptr,
                          HArray<LKilledRecording::KeptFile>* kept = nullptr);

  // What became of a file the user opened that did not open as a show.
  enum class Opened {
    NotARecording, // nothing the program knows of: it stays as it is
    Recording,     // a run still holds its entry (a running copy, or another machine's): untouched
    Settled,       // a recording the program left unfinished: kept tells what became of it
  };
  // A file the user opened that did not open as a show: a work file whose entry (beside it, or
  // in the journal) names a recording of a run that is gone is settled as the start settles it
  // (completed with complete and kept beside its destination, its entry gone; one that cannot be
  // completed now stays, its folder remembered for the next start where its entry lies beside
  // it); a file the program kept uncompleted is completed where it is
  // (LKilledRecording::CompleteKept). A beside entry still held also has its folder remembered,
  // so that a start finds it once its run is gone.
  static Opened CompleteOpened(const char* path, LKilledRecording::Completer complete,
                               LKilledRecording::KeptFile& kept);
};
