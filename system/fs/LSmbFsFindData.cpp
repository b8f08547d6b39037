/*
 * Copies one entry of the operating system's directory search into a record that no longer depends
 * on the search data. Take stores the raw write time with the time-zone offset of that moment;
 * PackedDate and PackedTime convert from these at each call, so both rest on the same offset even
 * when the zone changes in between.
 */
#include "system/fs/LSmbFsFindData.h"

#include <cstring>

#include "system/defines/XAFsName.h"
#include "system/modules/DspCharset.h"
#include "system/modules/NumberText.h"

namespace {
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::uint64_t kFileTimeTicksPerSecond = 10000000;
} // namespace

void filetime_to_packed(DWORD high, DWORD low, double tzOffset, std::uint16_t* date, std::uint16_t* time)
{
  std::uint64_t ticks = (std::uint64_t(high) << 32) | low;
  // The fraction of a second is dropped before the offset is taken off: 864000000000 ticks with an
  // offset of 3600 give 86400 - 3600 = 82800 seconds, so day 0 and packed time 41400.
  std::int64_t seconds = std::int64_t(ticks / kFileTimeTicksPerSecond) - std::int64_t(tzOffset);
  // Near the start of 1601 a positive offset leads below zero; the remainder would then be
  // negative and wrap in the 16-bit time.
  if (seconds < 0)
    seconds = 0;
  if (date)
    *date = std::uint16_t(julian_to_packed_date(julian_day_1601() + std::int32_t(seconds / kSecondsPerDay)));
  if (time)
    *time = std::uint16_t((seconds % kSecondsPerDay) / 2);
}

std::int32_t fs_attr_from_win32(DWORD attributes)
{
  std::int32_t bits = 0;
  if (attributes & FILE_ATTRIBUTE_READONLY)
    bits |= kFsAttrReadOnly;
  if (attributes & FILE_ATTRIBUTE_HIDDEN)
    bits |= kFsAttrHidden;
  if (attributes & FILE_ATTRIBUTE_SYSTEM)
    bits |= kFsAttrSystem;
  if (attributes & FILE_ATTRIBUTE_ARCHIVE)
    bits |= kFsAttrArchive;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    bits |= kFsAttrDirectory;
  return bits;
}

void LSmbFsFindData::Take(const WIN32_FIND_DATAA& data)
{
  m_name = data.cFileName;
  const char* shortSource = data.cFileName;
  if (data.cAlternateFileName[0] && XAFsName<char>(data.cFileName).Validate() != 0)
    shortSource = data.cAlternateFileName;
  // Converted before it is cut, so that the limit of 19 counts characters of the converted text.
  const XAString<char> dsp = dsp_text_losing_letters(XAString<char>(shortSource));
  int n = dsp.Length() < kShortNameSize - 1 ? dsp.Length() : kShortNameSize - 1;
  std::memcpy(m_shortName, dsp.CStr(), std::size_t(n));
  m_shortName[n] = '\0';
  m_size = data.nFileSizeLow;
  m_attributes = fs_attr_from_win32(data.dwFileAttributes);
  m_lastWriteHigh = data.ftLastWriteTime.dwHighDateTime;
  m_lastWriteLow = data.ftLastWriteTime.dwLowDateTime;
  m_tzOffset = tz_offset_seconds();
}

std::uint16_t LSmbFsFindData::PackedDate() const
{
  std::uint16_t date = 0;
  filetime_to_packed(m_lastWriteHigh, m_lastWriteLow, m_tzOffset, &date, nullptr);
  return date;
}

std::uint16_t LSmbFsFindData::PackedTime() const
{
  std::uint16_t time = 0;
  filetime_to_packed(m_lastWriteHigh, m_lastWriteLow, m_tzOffset, nullptr, &time);
  return time;
}
