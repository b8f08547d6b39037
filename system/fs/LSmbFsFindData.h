#pragma once
// LSmbFsFindData: the record of one entry looked up by the file-system services.

#include <cstdint>

#include "platform/fs/FileApi.h"
#include "system/defines/XAString.h"

// Attribute bits of the record.
constexpr std::int32_t kFsAttrReadOnly = 0x01;
constexpr std::int32_t kFsAttrHidden = 0x02;
constexpr std::int32_t kFsAttrSystem = 0x04;
constexpr std::int32_t kFsAttrArchive = 0x08;
constexpr std::int32_t kFsAttrDirectory = 0x10;

class LSmbFsFindData {
public:
  // At most 19 characters and the terminator.
  static constexpr int kShortNameSize = 20;

  // Fills the record from the operating system's entry.
  void Take(const WIN32_FIND_DATAA& data);
  // Packed last write date and time (seconds / 2) in local standard time, as CDirSearch has them.
  std::uint16_t PackedDate() const;
  std::uint16_t PackedTime() const;
  bool IsDirectory() const { return (m_attributes & kFsAttrDirectory) != 0; }

  // The long name, in the Windows character set.
  XAString<char> m_name;
  // In the DSP character set: the long name when the entry has no 8.3 name or the long name
  // passes the naming rules, else the 8.3 name. A text for showing: it loses the letters the
  // DSPs lack, so it never names the entry; m_name does.
  char m_shortName[kShortNameSize] {};
  // Low 32 bits of the file size.
  std::uint32_t m_size { 0 };
  std::int32_t m_attributes { 0 };
  DWORD m_lastWriteHigh { 0 };
  DWORD m_lastWriteLow { 0 };
  // The local time-zone offset in seconds when the record was filled.
  double m_tzOffset { 0.0 };
};

// A file time (100 ns units since 1 January 1601, UTC) as packed date ((year - 1990) << 9 |
// month << 5 | day) and time (seconds of the day / 2) in local standard time, tzOffset seconds
// west of Greenwich.
void filetime_to_packed(DWORD high, DWORD low, double tzOffset, std::uint16_t* date, std::uint16_t* time);

// The record's attribute bits of Win32 attributes.
std::int32_t fs_attr_from_win32(DWORD attributes);
