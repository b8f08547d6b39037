#include "system/fs/CDirSearch.h"

#include "system/defines/StrFunctions.h"
#include "system/defines/XAFsName.h"
#include "system/fs/FsErrors.h"
#include "system/fs/LSmbFsFindData.h"
#include "system/modules/NumberText.h"

namespace {

bool Same(unsigned char a, unsigned char b) { return str_upper(a) == str_upper(b); }

// Compares pattern characters with the name part until a "*", the end of the name part or
// kMaxPatternPart characters; kNoMatch on a difference that is not a "?", else -1 (go on).
int ComparePart(const unsigned char*& p, const unsigned char* part)
{
  const unsigned char* n = part;
  for (int i = 0; i < CDirSearch::kMaxPatternPart; ++i) {
    if (*p == '*' || *n == 0)
      break;
    if (!Same(*p, *n) && *p != '?')
      return CDirSearch::kNoMatch;
    ++p;
    ++n;
  }
  while (*p == '?')
    ++p;
  return -1;
}

} // namespace

CDirSearch::~CDirSearch()
{
  if (m_findHandle != INVALID_HANDLE_VALUE)
    FindClose(m_findHandle);
}

CDirSearch& CDirSearch::operator=(const CDirSearch& other)
{
  if (this == &other)
    return *this;
  m_name = other.m_name;
  m_kindMask = other.m_kindMask;
  m_currentKind = other.m_currentKind;
  m_state = other.m_state;
  m_findHandle = other.m_findHandle;
  m_findData = other.m_findData;
  m_shortName = other.m_shortName;
  m_pattern = other.m_pattern;
  m_entryFlags = other.m_entryFlags;
  m_attributeBits = other.m_attributeBits;
  m_date = other.m_date;
  m_time = other.m_time;
  m_size = other.m_size;
  return *this;
}

int CDirSearch::Match(const char* name, const char* pattern)
{
  if (!name)
    name = "";
  if (!pattern)
    pattern = "";
  if (str_equal(pattern, ".."))
    return str_equal(name, "..") ? kMatch : kNoMatch;

  XAFsName<char> path(name);
  XAString<char> base = XAString<char>(path.BaseName()).ToDspCharset();
  XAString<char> extension = XAString<char>(path.Extension()).ToDspCharset();
  XAString<char> dspPattern = XAString<char>(pattern).ToDspCharset();
  const auto* p = reinterpret_cast<const unsigned char*>(dspPattern.CStr());

  if (ComparePart(p, reinterpret_cast<const unsigned char*>(base.CStr())) == kNoMatch)
    return kNoMatch;
  if (*p == '*') {
    ++p;
    if (*p != 0 && *p != '.')
      return kSysErrBadPattern;
  }
  if (*p == '.')
    ++p;
  else if (*p != 0)
    return kNoMatch; // the base name was shorter than the pattern's name part

  if (ComparePart(p, reinterpret_cast<const unsigned char*>(extension.CStr())) == kNoMatch)
    return kNoMatch;
  if (*p == '*')
    return p[1] == 0 ? kMatch : kSysErrBadPattern;
  return *p == 0 ? kMatch : kNoMatch;
}

void CDirSearch::Close()
{
  if (m_findHandle != INVALID_HANDLE_VALUE)
    FindClose(m_findHandle);
  m_findHandle = INVALID_HANDLE_VALUE;
  m_name.Clear();
  m_kindMask = 0;
  m_currentKind = 0;
}

void CDirSearch::Reset()
{
  m_state = 0;
  Close();
}

void CDirSearch::Start(const char* pattern, std::int32_t kinds)
{
  Reset();
  XAFsName<char> path(pattern);
  m_pattern = path.NamePart();
  XAFsName<char> listing;
  if (m_pattern.IsEmpty()) {
    m_pattern = "*.*";
    listing = path.DirPart().Combine("*");
  } else if (!XAFsName<char>(m_pattern).HasWildcard() && !str_equal(m_pattern.CStr(), ".") &&
             !str_equal(m_pattern.CStr(), "..")) {
    // A plain name: the operating system looks it up directly.
    listing = path;
  } else {
    listing = path.DirPart().Combine("*");
  }

  HANDLE handle = FindFirstFileA(listing.CStr(), &m_findData);
  if (handle == INVALID_HANDLE_VALUE) {
    m_pattern.Clear();
    m_state = win32_error_to_sys_error(GetLastError());
    return;
  }
  m_kindMask = kinds;
  m_findHandle = handle;
  TakeFindData();
  Advance(false);
}

void CDirSearch::StartInDir(const char* folder, std::int32_t kinds)
{
  Start(XAFsName<char>(folder).Combine("*.*").CStr(), kinds);
}

void CDirSearch::Next()
{
  if (HasEntry())
    Advance(true);
}

void CDirSearch::TakeFindData()
{
  const char* name = m_findData.cFileName;
  DWORD attributes = m_findData.dwFileAttributes;
  if (str_equal(name, "."))
    m_entryFlags = kDirEntrySelf;
  else if (str_equal(name, ".."))
    m_entryFlags = kDirEntryParent;
  else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    m_entryFlags = kDirEntryDirectory;
  else
    m_entryFlags = 0;

  std::int16_t bits = kDirAttrStart;
  if (attributes & FILE_ATTRIBUTE_ARCHIVE)
    bits |= kDirAttrArchive;
  if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
    bits |= kDirAttrHidden;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    bits &= ~kDirAttrReadOnlyLoses;
  m_attributeBits = bits;

  filetime_to_packed(m_findData.ftLastWriteTime.dwHighDateTime, m_findData.ftLastWriteTime.dwLowDateTime,
    tz_offset_seconds(), &m_date, &m_time);
  m_size = m_findData.nFileSizeLow;
}

void CDirSearch::Advance(bool skip)
{
  while (m_state >= 0) {
    if (!skip) {
      const char* longName = m_findData.cFileName;
      const char* shortName = m_findData.cAlternateFileName;
      if (!(m_findData.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        m_currentKind = kDirKindFile;
      else if (str_equal(longName, ".."))
        m_currentKind = kDirKindParent;
      else if (str_equal(longName, "."))
        m_currentKind = kDirKindSelf;
      else
        m_currentKind = kDirKindDirectory;
      if (m_currentKind & m_kindMask) {
        int r = Match(longName, m_pattern.CStr());
        if (r != kMatch && shortName[0])
          r = Match(shortName, m_pattern.CStr());
        if (r == kMatch) {
          m_name = longName;
          m_shortName = shortName;
          m_state = 0;
          return;
        }
        if (r == kSysErrBadPattern) {
          m_state = kSysErrBadPattern;
          Close();
          return;
        }
      }
    }
    skip = false;
    if (m_findHandle == INVALID_HANDLE_VALUE) {
      m_state = kSysErrNotFound;
    } else if (FindNextFileA(m_findHandle, &m_findData)) {
      m_state = 0;
      TakeFindData();
    } else {
      m_state = win32_error_to_sys_error(GetLastError());
    }
  }
  Close();
}
