#pragma once
// CDirItor: a walk over a folder tree built on CDirSearch.
//
// The iterator kinds are a kind mask (which entries are reported) plus flags: descend into
// subfolders, report a folder after its contents instead of before, match the name pattern in
// every folder instead of only at the top. "." and ".." are never descended into, and neither
// are links to folders (reported as entries of their own): a walk stays inside its tree, so a
// recursive deletion never reaches what a link points to. One find
// handle is open per folder level: the current one and one per saved level on the stack.
// An iterator belongs to one thread at a time.

#include <cstdint>

#include "system/defines/GNodeList.h"
#include "system/defines/XAFsName.h"
#include "system/fs/CDirItorSubdirEntry.h"
#include "system/fs/CDirSearch.h"

// Iterator flags, added to the kind mask.
constexpr std::int32_t kDirItorDescend = 0x100;
constexpr std::int32_t kDirItorContentsFirst = 0x200; // with kDirItorDescend
constexpr std::int32_t kDirItorMatchEverywhere = 0x400; // with kDirItorDescend

class CDirItor : public CDirSearch {
public:
  CDirItor() = default;
  CDirItor(const char* pattern, std::int32_t kinds) { Start(pattern, kinds); }
  ~CDirItor() override;

  void Start(const char* pattern, std::int32_t kinds);
  void StartFiles(const char* pattern) { Start(pattern, kDirKindFile); }
  // Start of the folder combined with "*.*".
  void StartInDir(const char* folder, std::int32_t kinds);
  void Next();
  // Closes the search and every saved level, clears the paths.
  void Close();
  // State 0, then Close.
  void Reset();

  // The folder being listed joined with the current entry's name.
  XAFsName<char> CurrentPath() const { return m_dirPath.Combine(m_name); }
  const XAFsName<char>& DirPath() const { return m_dirPath; }
  std::int32_t IteratorKinds() const { return m_iteratorKinds; }
  // Saved folder levels (the depth below the start folder).
  int Depth() const { return m_stack.Count(); }

private:
  void AdvanceTree(bool skip);
  // The current entry is a folder of this tree (not ".", "..", or a link to a folder).
  bool IsDescendable() const;
  // Saves the current level and starts listing the current directory entry; false (state -233,
  // iteration closed) when the level cannot be saved.
  bool Descend();

  std::int32_t m_iteratorKinds { 0 };
  XAString<char> m_namePattern;
  XAFsName<char> m_dirPath;
  GNodeList<CDirItorSubdirEntry> m_stack;
};
