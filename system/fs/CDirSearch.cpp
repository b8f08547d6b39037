#include "system/fs/CDirSearch.h"

#include <vector>

#include "platform/base/CodePage1252.h"
#include "system/defines/StrFunctions.h"
#include "system/defines/XAFsName.h"
#include "system/fs/FsErrors.h"
#include "system/fs/LSmbFsFindData.h"
#include "system/modules/NumberText.h"

namespace {

// Keys of the characters Match compares: a plain character is its Windows-1252 byte in
// capitals (below 0x100), a carried one its number past that, a letter that is not known
// kUnknownLetter.
constexpr char32_t kCarriedKey = 0x100;
constexpr char32_t kUnknownLetter = kCarriedKey + 0x110000;

// The characters of a name part or pattern, ending in 0. A carried character (a name's letter
// the code page lacks, CodePage1252.h) is one character; its digits stand for nothing.
std::vector<char32_t> Keys(const XAString<char>& text)
{
  std::vector<char32_t> keys;
  cp1252_for_each_char(text.CStr(), [&](const Cp1252Char& ch) {
    if (ch.kind == Cp1252Char::Kind::Plain)
      keys.push_back(str_upper(static_cast<unsigned char>(ch.code)));
    else if (ch.kind == Cp1252Char::Kind::Carried)
      keys.push_back(kCarriedKey + ch.code);
    else if (ch.kind == Cp1252Char::Kind::Unknown)
      keys.push_back(kUnknownLetter);
  });
  keys.push_back(0);
  return keys;
}

// A letter that is not known stands for one character, as a '?' does.
bool AnyOne(char32_t key) { return key == '?' || key == kUnknownLetter; }

// Compares pattern characters with the name part until a "*", the end of the name part or
// kMaxPatternPart characters; kNoMatch on a difference that is not a "?", else -1 (go on).
int ComparePart(const char32_t*& p, const char32_t* part)
{
  const char32_t* n = part;
  for (int i = 0; i < CDirSearch::kMaxPatternPart; ++i) {
    if (*p == '*' || *n == 0)
      break;
    if (*p != *n && !AnyOne(*p))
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
  const std::vector<char32_t> base = Keys(XAString<char>(path.BaseName()));
  const std::vector<char32_t> extension = Keys(XAString<char>(path.Extension()));
  const std::vector<char32_t> keys = Keys(XAString<char>(pattern));
  const char32_t* p = keys.data();

  if (ComparePart(p, base.data()) == kNoMatch)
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

  if (ComparePart(p, extension.data()) == kNoMatch)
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
