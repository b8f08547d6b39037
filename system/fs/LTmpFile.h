#pragma once
// LTmpFile: a path that owns what it names. When the object dies, the file, or the folder with
// everything below it, is deleted unless the owner detached it first. Intermediate files of the
// rewrite passes and the conversion flow are made with it, and code that creates a file wraps it
// so that a failure leaves nothing behind, detaching it on success.
//
// Paths are in the Windows character set. An object belongs to one thread at a time.

#include <cstdint>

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
  // Forgets what is to be deleted; the path stays readable.
  void Detach() { m_pathToDelete.Clear(); }
  // Deletes what is owned (a folder with everything below it), forgets it and empties the path.
  // Failures of the deletion are not reported. A path with wildcard characters is never deleted:
  // it would delete whatever the pattern matches rather than the one entry owned.
  void Remove();

  bool Owns() const { return !m_pathToDelete.IsEmpty(); }
  const XAString<char>& PathToDelete() const { return m_pathToDelete; }

private:
  XAString<char> m_pathToDelete;
};
