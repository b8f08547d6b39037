#pragma once
// LKilledRecording: what becomes of the work file of a recording whose run was killed. The
// journal's clean-up at the start (LWorkFileJournal::CleanJournal) hands it the file of each
// entry of a run that is gone, to be completed by a completer (the show-file library's) and kept
// beside its destination as "<name> (interrupted).<ext>" (LTmpFile::MoveBeside). Partly
// completed, the show made of what could be placed is kept so, and the work file whole beside
// it as "<name> (interrupted, whole).<ext>"; kept as it is (the completer could not complete it),
// the work file is kept so; either way with its notes as "<that file>.notes" and their second
// copy as "<that file>.notes2", so that it can still be completed later. A file that holds
// nothing of value is removed. One that cannot be completed now (a full disk, a disk not
// mounted) stays as it is, with its notes and its entry, and is tried again at every start.
//
// The file at the entry's path is the recording's by what it holds, not by the number the system
// gives its disk (which a USB disk, a network share or a volume may get anew at every mount):
// where it is not the very file the run created, it is taken for the recording only where its
// records agree with the recording's notes. The same file on its disk numbered anew is then
// completed as any other; a copy or a restore of it (another file) is completed into a new show
// beside it, itself kept as it is; a file whose records do not agree is never touched. A work
// file kept under its own name has the destination beside it, "<file>.destination", so that
// what is made of it later is named after that destination.
//
// A file the program kept uncompleted that the user opens (in the player), or any file named as
// a work file that no entry names, is never changed: the show made of it (completed, or of what
// can be placed) is a new file beside it (CompleteKept), and it stays whole; neither is ever
// removed. Once is enough: the show made of a file kept whole is remembered beside that file,
// "<file>.made", and opening the file again opens that show, as long as it is there; where that
// show holds only part of the recording, opening it tells so again.
//
// Text gives the words of the box that tells the user, the start's and the player's alike.

#include "system/defines/HArray.h"
#include "system/defines/XAString.h"
#include "system/fs/LWorkFileEntry.h"

class LKilledRecording {
public:
  // A file that cannot be completed at a start (a failure that may pass: a full disk, a disk
  // not mounted) stays as it is, with its notes and its entry, and is tried again at every start;
  // the first this many starts say so, later ones try silently (one that then completes it
  // says so).
  static constexpr int kMaxCompletionTries = 3;
  // The caption of the box that tells what became of killed recordings: the Record flow's.
  static constexpr const char* kCaption = "Record Nzq";
  // Beside a file kept whole: the show made of it, "show " and its full path, "id " and what
  // tells the show from any other file (its identity as LWorkFileLock::Identity::Text, its size
  // and the time it was last written, apart by blanks), then "of " and the same of the file kept
  // whole itself, each line ended by a line end. A record whose file, or whose show, is another
  // by now names nothing. A show made of part of the file then has a line "lacks " and the
  // reason per line of the reason (at least one).
  static constexpr const char* kMadeExtension = ".made";
  // Beside a work file kept under its own name: "keep " and the destination its run had, and a
  // line end.
  static constexpr const char* kDestinationExtension = ".destination";

  // How the file at a killed run's entry's path stands to the file the run created: that very
  // file; the same file of its disk (its number within the disk), the disk numbered anew by the
  // system since; or another file (a copy or a restore of it, or any file at all).
  enum class Found { Created, Renumbered, Another };

  // What became of the work file of a killed run that was to be kept: its path now (beside the
  // destination when it could be moved there), the destination the run had, and whether the
  // completer completed it (or kept it as it is), with the completer's reason.
  // partly: path is the show made of what could be placed, whole the work file as the run left
  // it, beside it. notes: where the run's notes are kept beside the file left uncompleted (whole,
  // or path when kept as it is), "<that file>.notes" (or, where only their second copy was left,
  // "<that file>.notes2"); empty when there were none.
  // removed: it held nothing of value and is gone (the path is then empty); the user is told so
  // all the same, once. later: it could not be completed now, for the reason given, and stays
  // where it is, with its notes and entry, for the next start (said at the first
  // kMaxCompletionTries starts only).
  struct KeptFile {
    XAString<char> path;
    XAString<char> destination;
    bool completed { false };
    bool partly { false };
    bool removed { false };
    bool later { false };
    XAString<char> whole;
    XAString<char> notes;
    XAString<char> reason;
    // path is the show made of whole when it was opened before (CompleteKept): nothing was done
    // now, nothing is to be told.
    bool made { false };
  };
  // What a completer made of the work file of a killed run: complete now; partly (a show of what
  // could be placed, made beside it, while the work file stays whole); kept as it was left; not
  // completed for now (a failure that may pass, such as a full disk: the file, its notes and its
  // entry stay for the next start); or holding nothing of value (it is then removed). Disagrees,
  // only where onlyIfAgrees was asked: nothing was done, the file's records do not agree with the
  // notes (or no notes tell), the reason says so.
  enum class Completion { Completed, Partly, AsItIs, Later, Nothing, Disagrees };
  struct CompletionResult {
    // What the user is to know: of a file completed (from its images alone, say), for Partly how
    // long the show is against what was recorded; for AsItIs and Later, why not.
    XAString<char> reason;
    // Partly (or Completed where showBeside was asked): the show made of what could be placed,
    // a new file in the work file's folder that the caller owns from then on. The work file itself
    // is left whole, exactly as the run left it.
    XAString<char> show;
    // Asked by the caller, before the call: the work file is not to be changed at all; what it
    // completes to is made in a new file beside it (show), also where everything can be placed. A
    // file no entry names (CompleteKept) is one its caller cannot be sure is a killed recording.
    bool showBeside { false };
    // Asked by the caller, before the call: the file is not known to be the one the run created;
    // it is completed only where its records agree with the notes (the records they name are where
    // they name them), else Disagrees.
    bool onlyIfAgrees { false };
  };
  // Completes the work file of a killed run with the two copies of the notes the run left (an
  // empty path for a copy that is not there). Called before the file is moved.
  using Completer = Completion (*)(const char* workFile, const char* notes, const char* twinNotes,
                                   CompletionResult& result);

  // Completes the work file the taken entry names (text: what it says; notes and twinNotes: the
  // copies of its notes when they are regular files, else empty) with complete (none: kept as it
  // is) and keeps it beside its destination, adding what became of it to kept. removed: the file
  // was removed. False when the entry is to stay: the file could not be completed, or removed,
  // now (PutOff, with always). found: how the file at the entry's path stands to the one its run
  // created; other than Created, it is completed only where its records agree with its notes, and
  // another file is completed into a new show beside the destination, itself staying where it
  // is, with its notes and destination beside it (so too a file left as it is: it does not agree,
  // or cannot be completed); the entry then goes without them.
  static bool Settle(LWorkFileEntry& entry, const LWorkFileEntry::Text& text, const XAString<char>& notes,
                     const XAString<char>& twinNotes, Completer complete, HArray<KeptFile>& kept, bool& removed,
                     bool always = false, Found found = Found::Created);
  // A file to be kept that is not completed now: it stays, with its notes and entry, and the
  // count of starts that tried goes up. The first kMaxCompletionTries starts say so (added to
  // kept), or every one with always; where the count cannot be written, this start is counted
  // again by the next.
  static void PutOff(LWorkFileEntry& entry, const LWorkFileEntry::Text& text, const XAString<char>& destination,
                     const XAString<char>& reason, HArray<KeptFile>& kept, bool always = false);
  // A file that the user opened and that did not open as a show, when no entry names it (the
  // caller holds its lock): where it is one the program kept of a killed recording (its name one
  // the program gives such a file, "<name> (interrupted…).<ext>" or a work file's, or either copy
  // of its notes beside it), the show made of it before is taken where it is still there
  // (kept.made; partly with its reason where it holds part of the recording); otherwise it is
  // completed with complete and its notes into a new file (showBeside; from its images alone
  // where its records do not agree with the notes), and kept tells what became of it: completed
  // or partly (the show made beside it as "<name> (interrupted).<ext>", <name> that of the
  // destination its name or the record beside it tells, remembered beside the file; the file and
  // its notes untouched), or kept as it is with the reason (also where nothing in it can be
  // placed, or completing failed in a way that may pass). False, with nothing done, for any other
  // file.
  static bool CompleteKept(const XAString<char>& path, Completer complete, KeptFile& kept);

  // The text of the box that tells what became of killed recordings (caption kCaption): per
  // recording its destination and what became of it, the recordings apart by an empty line.
  static XAString<char> Text(const HArray<KeptFile>& kept);
};
