#pragma once
// CDirSearch: the entries of one folder that match a name pattern and a set of entry kinds.
//
// The folder is listed through FindFirstFileA/FindNextFileA; the system's own DOS-style matcher
// decides which names match ("*" and "?" in a name part and an extension part, compared by their
// Windows-1252 characters through the system's upper-case table). Names are in the Windows character
// set; a carried character (a letter the code page lacks, platform/base/CodePage1252.h) is one
// character, equal only to itself, and a letter that is not known in a pattern matches one
// character as "?" does. A search belongs to one thread at a time.

#include <cstdint>

#include "platform/fs/FileApi.h"
#include "system/defines/XAString.h"

class CDirItor;

// Entry kinds, bits of a kind mask.
constexpr std::int32_t kDirKindFile = 0x1;
constexpr std::int32_t kDirKindDirectory = 0x2; // other than "." and ".."
constexpr std::int32_t kDirKindParent = 0x4;    // the ".." entry
constexpr std::int32_t kDirKindSelf = 0x8;      // the "." entry

// Entry flags.
constexpr std::uint16_t kDirEntryDirectory = 0x10;
constexpr std::uint16_t kDirEntrySelf = 0x11;
constexpr std::uint16_t kDirEntryParent = 0x12;

// Attribute bits of the current entry: 0x0B to start with, 0x20 for an archive entry, 0x10 for a
// hidden or system entry; a read-only entry loses 0x0A. The tree deletion reads 0x08 as the
// permission to delete and 0x10 as the mark of a hidden or system entry.
constexpr std::int16_t kDirAttrStart = 0x0B;
constexpr std::int16_t kDirAttrDeletable = 0x08;
constexpr std::int16_t kDirAttrReadOnlyLoses = 0x0A;
constexpr std::int16_t kDirAttrHidden = 0x10;
constexpr std::int16_t kDirAttrArchive = 0x20;

class CDirSearch {
public:
  // Results of Match.
  static constexpr int kMatch = 1;
  static constexpr int kNoMatch = 0;
  // Longest pattern part the matcher reads.
  static constexpr int kMaxPatternPart = 256;

  CDirSearch() = default;
  explicit CDirSearch(const char* pattern) { StartFiles(pattern); }
  CDirSearch(const char* pattern, std::int32_t kinds) { Start(pattern, kinds); }
  virtual ~CDirSearch();

  // Copies every field, the find handle included: the two records then share one handle, and
  // the owner must make sure only one of them closes it (the iterator marks the copy it gives
  // up as having none).
  CDirSearch& operator=(const CDirSearch& other);
  CDirSearch(const CDirSearch&) = delete;

  // Starts a search and moves to the first reported entry; afterwards the name is non-empty
  // exactly when an entry is current, and the state says why not.
  void Start(const char* pattern, std::int32_t kinds);
  void StartFiles(const char* pattern) { Start(pattern, kDirKindFile); }
  // Start of the folder combined with "*.*".
  void StartInDir(const char* folder, std::int32_t kinds);
  // When an entry is current, moves to the next reported one.
  void Next();
  // Ends the search: handle closed, no current entry, kind mask and current kind 0.
  void Close();
  // State 0, then Close.
  void Reset();

  bool HasEntry() const { return !m_name.IsEmpty(); }
  const XAString<char>& Name() const { return m_name; }
  const XAString<char>& ShortName() const { return m_shortName; }
  const XAString<char>& Pattern() const { return m_pattern; }
  std::int32_t KindMask() const { return m_kindMask; }
  std::int32_t CurrentKind() const { return m_currentKind; }
  // 0 ok; -142 no (more) entries; -140 bad pattern; else a system error code.
  std::int32_t State() const { return m_state; }
  const WIN32_FIND_DATAA& FindData() const { return m_findData; }
  std::uint16_t EntryFlags() const { return m_entryFlags; }
  std::int16_t AttributeBits() const { return m_attributeBits; }
  // Packed last write date ((year - 1990) << 9 | month << 5 | day) and time (seconds / 2), local
  // standard time.
  std::uint16_t Date() const { return m_date; }
  std::uint16_t Time() const { return m_time; }
  std::uint32_t Size() const { return m_size; }

  // Matches a name against a DOS pattern: kMatch, kNoMatch or -140 for a bad pattern (a "*"
  // that is not last in its part). "*" alone matches names without extension, "*.*" every
  // name, "?" any one character or the end of the part.
  static int Match(const char* name, const char* pattern);

protected:
  // Takes the operating system's entry into the entry flags, attributes, date, time and size.
  void TakeFindData();
  // Moves to the next entry that is in the kind mask and matches; skip passes over the current
  // one first. Closes the search when it ends.
  void Advance(bool skip);

  XAString<char> m_name;
  std::int32_t m_kindMask { 0 };
  std::int32_t m_currentKind { 0 };
  std::int32_t m_state { 0 };
  HANDLE m_findHandle { INVALID_HANDLE_VALUE };
  WIN32_FIND_DATAA m_findData;
  XAString<char> m_shortName;
  XAString<char> m_pattern;
  std::uint16_t m_entryFlags { 0 };
  std::int16_t m_attributeBits { 0 };
  std::uint16_t m_date { 0 };
  std::uint16_t m_time { 0 };
  std::uint32_t m_size { 0 };

private:
  friend class CDirItor;
};
