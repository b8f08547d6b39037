#include "system/fs/CDirItor.h"

#include "system/defines/StrFunctions.h"
#include "system/fs/FsErrors.h"

namespace {

// The folder of a full path: the text up to and including its last '\' or '/'. A full path
// starts with its drive or share, so a ':' further on belongs to a name ("12:30.txt" is a name
// here) and must not end the folder as it would for DirPart.
XAFsName<char> FolderOfFullPath(const XAFsName<char>& full)
{
  const char* s = full.CStr();
  for (int i = full.Length() - 1; i >= 0; --i)
    if (XAFsName<char>::IsSeparator(s[i]))
      return full.Sub(0, i + 1);
  return full.DirPart();
}

} // namespace

CDirItor::~CDirItor() { Close(); }

void CDirItor::Close()
{
  CDirSearch::Close();
  m_dirPath.Clear();
  m_namePattern.Clear();
  m_stack.RemoveAll();
}

void CDirItor::Reset()
{
  m_state = 0;
  Close();
}

void CDirItor::Start(const char* pattern, std::int32_t kinds)
{
  Reset();
  m_iteratorKinds = kinds;
  XAFsName<char> path(pattern);
  if (path.NamePart().IsEmpty())
    path = path.Combine("*.*");
  XAFsName<char> name = path.NamePart();

  if (str_equal(name.CStr(), ".") || str_equal(name.CStr(), "..")) {
    m_dirPath = path.DirPart().Combine(".").FullPath();
    if (str_equal(m_dirPath.NamePart().CStr(), "."))
      m_dirPath = m_dirPath.DirPart();
  } else {
    // The folder is listed by its full path too: its ".." are resolved as text, as they are in
    // the entries' paths, also where a symbolic link stands before them.
    path = path.FullPath();
    m_dirPath = FolderOfFullPath(path);
  }
  if (m_dirPath.IsEmpty()) {
    // The full path does not fit: without it every entry's path would be taken relative to the
    // current folder and name another entry there.
    m_state = kSysErrInvalidName;
    Close();
    return;
  }

  if ((kinds & kDirItorDescend) && (kinds & kDirItorMatchEverywhere)) {
    m_namePattern = name;
    CDirSearch::StartInDir(m_dirPath.CStr(), kinds | kDirKindDirectory);
  } else {
    CDirSearch::Start(path.CStr(), kinds | kDirKindDirectory);
  }
  AdvanceTree(false);
}

void CDirItor::StartInDir(const char* folder, std::int32_t kinds)
{
  Start(XAFsName<char>(folder).Combine("*.*").CStr(), kinds);
}

void CDirItor::Next()
{
  if (HasEntry())
    AdvanceTree(true);
}

bool CDirItor::IsDescendable() const
{
  return m_currentKind == kDirKindDirectory && !(m_findData.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool CDirItor::Descend()
{
  AMem<CDirItorSubdirEntry> entry;
  CDirItorSubdirEntry* saved = entry.New<CDirItorSubdirEntry>();
  if (!saved) {
    m_state = kSysErrNoMemory;
    Close();
    return false;
  }
  saved->m_search = *this;
  saved->m_dirPath = m_dirPath;
  m_findHandle = INVALID_HANDLE_VALUE; // the saved level owns it now
  if (!m_stack.PushBack(entry)) {
    m_findHandle = saved->m_search.m_findHandle;
    saved->m_search.m_findHandle = INVALID_HANDLE_VALUE;
    m_state = kSysErrNoMemory;
    Close();
    return false;
  }
  char separator = m_dirPath.PreferredSeparator();
  m_dirPath = m_dirPath.Combine(m_name) + (separator == '/' ? "/" : "\\");
  CDirSearch::StartInDir(m_dirPath.CStr(), m_iteratorKinds | kDirKindDirectory);
  return true;
}

void CDirItor::AdvanceTree(bool skip)
{
  while (true) {
    bool popped = false;
    if (!HasEntry()) {
      if (m_state != kSysErrNotFound) {
        Close();
        return;
      }
      AMem<CDirItorSubdirEntry> level = m_stack.PopBack();
      if (!level) {
        Close();
        return;
      }
      CDirSearch::operator=(level->m_search);
      m_dirPath = level->m_dirPath;
      level->m_search.m_findHandle = INVALID_HANDLE_VALUE;
      popped = true;
    }

    if (IsDescendable() && (m_iteratorKinds & kDirItorDescend)) {
      if (m_iteratorKinds & kDirItorContentsFirst) {
        if (!popped && !skip) {
          do {
            if (!Descend())
              return;
          } while (HasEntry() && IsDescendable());
        }
      } else if (popped) {
        skip = true; // reported before its contents
      }
    }
    if (!HasEntry())
      continue;

    if (!skip && (m_currentKind & m_iteratorKinds)) {
      if (m_namePattern.IsEmpty()) {
        m_state = 0;
        return;
      }
      int r = Match(m_name.CStr(), m_namePattern.CStr());
      if (r != kMatch && !m_shortName.IsEmpty())
        r = Match(m_shortName.CStr(), m_namePattern.CStr());
      if (r == kMatch) {
        m_state = 0;
        return;
      }
      if (r == kSysErrBadPattern) {
        m_state = kSysErrBadPattern;
        Close();
        return;
      }
    }

    if (IsDescendable() && (m_iteratorKinds & kDirItorDescend) && !(m_iteratorKinds & kDirItorContentsFirst) &&
        !popped) {
      if (!Descend())
        return;
    } else {
      CDirSearch::Next();
    }
    skip = false;
  }
}
