#pragma once
// LWorkFileLock: the lock on a work file itself, which says that the file belongs to a run
// that is writing it. The run that makes a work file (LTmpFile::CreateWork) holds an exclusive
// advisory lock on it through a handle of its own for as long as it owns the file; the system
// lets go of it when the process ends, however it ends, and every process that asks for it (here
// and on other machines, where the file system carries locks) is kept out meanwhile. Whatever
// completes, cuts, moves or removes a work file or a recording kept of one takes the lock first,
// without waiting, and holds it while it works; where a run holds it, the file is left as it is.
//
// The lock also tells which file it is: a file's identity (the file system holding it and the
// file within it) is the same whichever path reaches it (a link to its folder, say), and another
// file put under its name has another. Entries of the journal name their work file by it.
//
// An object belongs to one thread at a time; it lets go of the lock (and closes its handle) when
// it goes.

#include <cstdint>
#include <string>

#include "platform/base/Handles.h"

#include "system/defines/XAString.h"

class LWorkFileLock {
public:
  // A file's identity; unknown (all zero) where the system did not give it.
  struct Identity {
    std::uint64_t volume { 0 };
    std::uint64_t file { 0 };
    bool Known() const { return volume != 0 || file != 0; }
    bool operator==(const Identity& other) const { return volume == other.volume && file == other.file; }
    // "<volume>:<file>" in hexadecimal digits; empty for an unknown one.
    std::string Text() const;
    // The identity a text of Text names; unknown for any other text.
    static Identity FromText(const std::string& text);
  };
  enum class Taken { Yes, Held, Missing };

  LWorkFileLock() = default;
  LWorkFileLock(const LWorkFileLock&) = delete;
  LWorkFileLock& operator=(const LWorkFileLock&) = delete;
  ~LWorkFileLock() { Release(); }

  // The owner's side: takes the lock through file, a handle of a file it has just created, which
  // the object owns from then on (also when the lock cannot be had: it is closed then). False
  // when another handle holds the lock already; true also where the file system carries no locks
  // at all (the handle is then held without one).
  bool Hold(HANDLE file);
  // A cleaner's side: opens the regular file at path (for reading and writing where it can, else
  // for reading) and takes the lock without waiting. Held: another handle holds it (a run still
  // writing it); Missing: it cannot be opened (gone, a link, not a regular file).
  Taken Take(const XAString<char>& path);
  // Lets go of the lock and closes the handle.
  void Release();
  // Exchanges what the two objects hold.
  void Swap(LWorkFileLock& other);

  bool IsHeld() const { return m_handle != nullptr; }
  // The handle the lock is held through (null when none is): the file as the owner made it,
  // whatever its name names now.
  HANDLE Handle() const { return m_handle; }
  const Identity& Id() const { return m_id; }

  static Identity IdentityOf(HANDLE file);
  // The identity of the regular file at path (opened for reading, never through a link at its
  // end); unknown where it cannot be had.
  static Identity IdentityAt(const XAString<char>& path);

private:
  HANDLE m_handle { nullptr };
  Identity m_id;
};
