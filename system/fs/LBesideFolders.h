#pragma once
// LBesideFolders: the folders that hold entries of the journal of work files beside their work
// files (where the journal folder could not take them), remembered in the program's settings so
// that the start cleans and completes such entries as the journal's own (LWorkFileJournal).
// Settings, not the journal folder: they are kept apart from it (a local data folder that is full
// or read-only need not keep them from being written), and every change of them reaches the disk
// whole (written aside, synced, renamed), so that a power cut leaves the list as it was or as it
// became.
//
// Each folder is remembered with the disk it is on, as a journal entry names the disk of its
// work file: a folder that a start finds on another disk is the empty mount point of its disk not
// mounted, and stays remembered for a start that finds the disk.
//
// The list is one settings value, "Folders": per folder the serial number of its disk and '|'
// (where the system gives one; a full path never begins with a digit), then its full path, ended
// by a zero byte. Any thread.

#include <string>
#include <vector>

#include "system/defines/XAString.h"

class LBesideFolders {
public:
  // At most this many folders are remembered (a longer list read is cut there).
  static constexpr int kMaxFolders = 256;

  struct Folder {
    XAString<char> path;
    // The serial number of its disk as text; empty where it was not known.
    std::string volume;
  };

  // The settings key (LRegistryKey, relative to its base) under which the folders are
  // remembered; empty or null: none are (entries beside their files are still made, but
  // LTmpFile::Journaled says false).
  static void SetKey(const char* key);
  static XAString<char> Key();

  // Adds folder with the disk it is on now; one remembered with another disk, or none, is
  // remembered with this one instead. Read back after the write: another copy of the program
  // that wrote the list at the same moment may have written over it, and the change is made
  // again. False when it cannot be remembered.
  static bool Remember(const XAString<char>& folder);
  // Takes folder out of the list.
  static void Forget(const XAString<char>& folder);
  static std::vector<Folder> List();
  // Whether folder is on the disk it was remembered with (where that was not known: whether
  // it is there at all).
  static bool OnItsDisk(const Folder& folder);
};
