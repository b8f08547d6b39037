#pragma once
// LWorkFileEntry: one entry of the journal of work files (LWorkFileJournal), the small file that
// says a run of the program made a work file and what is to become of it should the run be
// killed. The run that owns the work file (LTmpFile::CreateWork) makes the entry in the journal
// folder, or beside the work file where the journal cannot take it, and holds an exclusive lock
// on it for as long as it runs. A cleaner (the start, or the player opening the work file) takes
// an entry only where it wins that lock: the run is gone.
//
// An entry in the journal is "<pid>-<8 hex digits>.entry", one beside its work file
// "<work file name>.entry", and it must name the file it lies beside. It holds tagged lines:
// "work " and the work file's full path, "pid " and the owner's process id, "host " and the
// owner's machine, "volume " and the serial number of the disk the work file's folder was on
// (where the system gives one), for a file to be kept "keep " and its destination, and "created"
// once the owner has created the file itself (CREATE_NEW), after "id " and the identity of the
// file it created (LWorkFileLock::Identity::Text; entries of older runs have none), which tells
// whether the file its path reaches, by whatever path, is that very file (LKilledRecording::Found:
// its disk may have been numbered anew since, with the serial telling it is the same). An entry
// without "created" (a run killed before or while it created its file) names a file that may not
// be ours: its file is never removed. Behind "created" the start that could not complete a file
// to be kept writes "tries " and the number of starts that have tried (rewritten in place through
// the entry's locked handle; one cut short by a crash reads as none).
//
// An entry is written and locked under its name with ".new" for ".entry" and only then renamed
// into place, so that no cleaner can take an entry between its creation and its lock. A ".new"
// entry left without its lines (its run killed meanwhile) is removed by the next start's
// clean-up. The notes of an entry's file are kept twice: beside the entry, "<entry's name less
// .entry>.notes", and beside the work file, "<work file>.notes2".
// An object belongs to one thread at a time; it lets go of its lock when it goes.

#include <cstdint>
#include <string>

#include "platform/base/Handles.h"

#include "system/defines/XAFsName.h"
#include "system/defines/XAString.h"

class LWorkFileEntry {
public:
  static constexpr const char* kEntryExtension = ".entry";
  static constexpr const char* kNewEntryExtension = ".new";
  static constexpr const char* kNotesExtension = ".notes";
  // The second copy of the notes, beside the work file (or beside a kept file).
  static constexpr const char* kTwinNotesExtension = ".notes2";
  // The count of tries as older runs kept it, a file of its own beside the entry.
  static constexpr const char* kTriesExtension = ".tries";

  // What an entry says. complete: it has the lines of a well-formed entry of some machine.
  // mayBeOurs: empty, or beginning as an entry does (a ".new" entry cut short). tries: the starts
  // that have tried to complete its file; countAt: where that count is (to be) written.
  struct Text {
    bool complete { false };
    bool created { false };
    bool mayBeOurs { false };
    std::string work;
    std::string host;
    std::string keepFor;
    std::string volume;
    // The identity of the file its run created (LWorkFileLock::Identity::Text); empty in
    // entries of older runs.
    std::string id;
    int tries { 0 };
    DWORD countAt { 0 };
  };

  enum class Placed { Done, NameTaken, Failed };
  enum class Taken { Yes, Held, Missing };

  LWorkFileEntry() = default;
  LWorkFileEntry(const LWorkFileEntry&) = delete;
  LWorkFileEntry& operator=(const LWorkFileEntry&) = delete;
  ~LWorkFileEntry() { Close(); }

  // The owner's side. The entry of a work file to be made at work, in the journal folder: made,
  // locked and put in place; false when the journal cannot take it (the file is made all the
  // same, or its entry goes beside it). keepFor: the destination of a file to be kept.
  bool MakeInJournal(const XAFsName<char>& journal, const XAString<char>& work, std::uint32_t seed,
                     const char* keepFor);
  // The same beside the work file (always one to be kept). NameTaken where that name, or a name
  // of its notes, is taken by a leftover of another run: work is then not to be used.
  Placed MakeBeside(const XAString<char>& work, const char* keepFor);
  // Once the owner has created its file: its identity id (where known) and "created" are
  // written, and for a file to be kept the whole entry, then the file's name in folder, reach the
  // disk before the run writes anything, so that a power cut early in the run still finds both.
  // False when it cannot be written.
  bool MarkCreated(const XAString<char>& folder, const std::string& id);
  // Deletes the notes (both copies, where they are plain files) and the entry, then lets go of
  // the lock: a cleaner that wins the lock then finds the entry gone.
  void Drop();

  // A cleaner's side: opens and locks the entry at path. Held: a run still holds it; Missing: it
  // cannot be opened, or was gone by the time the lock was won (its owner dropped it).
  Taken Take(const XAString<char>& path);
  // What the entry taken says, read from its start.
  Text Read();
  // What the entry at path says, read without taking it (its run may still hold it); an empty
  // Text where it cannot be read.
  static Text Peek(const XAString<char>& path);
  // Writes the count of tries behind "created" (countAt of Read) through the entry's own handle,
  // and brings it to the disk. False when it cannot be written (a full disk, an entry that opened
  // read-only).
  bool WriteCount(DWORD countAt, int tries);
  // Deletes the entry taken and, where notesToo, its notes (both copies, where they are regular
  // files: the second beside the work file the entry names, where that has a work file's name).
  void RemoveTaken(bool notesToo = true);

  // Lets go of the entry (and its lock) without removing it.
  void Close();
  bool IsOpen() const { return m_handle != nullptr; }
  const XAString<char>& Path() const { return m_path; }
  // The owner's notes for a file to be kept, and their second copy; empty otherwise.
  const XAString<char>& NotesPath() const { return m_notesPath; }
  const XAString<char>& TwinNotesPath() const { return m_twinNotesPath; }

  // The notes beside an entry: its path with the notes extension for its own.
  static XAString<char> NotesOf(const XAString<char>& entryPath);
  // The second copy of the notes of a work file (or of a kept file): beside it.
  static XAString<char> TwinNotesOf(const XAString<char>& file) { return file + kTwinNotesExtension; }
  // The entry beside a work file (with kEntryExtension, or kNewEntryExtension while it is placed).
  static XAString<char> BesideOf(const XAString<char>& work, const char* extension) { return work + extension; }
  // The machine the entries of this process name; empty when the system does not say.
  static const std::string& ThisMachine();

private:
  // Reads an entry from where entry's handle stands.
  static Text ReadText(HANDLE entry);
  // Makes an entry for work under placingPath, locks it, writes text into it and renames it to
  // entryPath; on Done the object holds it. keeps: the entry of a file to be kept, which reaches
  // the disk, name included, before the run writes anything of value.
  Placed Place(const XAString<char>& placingPath, const XAString<char>& entryPath, const XAString<char>& work,
               const std::string& text, bool keeps);

  XAString<char> m_path;
  // The handle holds the entry's lock.
  HANDLE m_handle { nullptr };
  XAString<char> m_notesPath;
  XAString<char> m_twinNotesPath;
};
