/*
 * Reads a shortcut held in memory, front to back, and keeps only the texts that help to find its
 * target. Parse checks the fixed header, then passes one position through ReadIdList, ReadLinkInfo
 * and ReadStrings, each of which moves it past its own section. That order is fixed, since a
 * section starts where the one before it ended. The first rule broken stops the work through Fail,
 * which leaves the reason in m_error. Fields filled before a failure keep their values, so they
 * count only after Parse has returned true.
 */
#include "platform/shell/ShellLink.h"

#include <cstring>

#include "platform/base/CodePage1252.h"

namespace {

// The shortcut class id 00021401-0000-0000-C000-000000000046 as stored.
constexpr std::uint8_t kLinkClsid[16] = { 0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00,
  0x00, 0x00, 0x46 };
constexpr std::size_t kClsidOffset = 4;
// The flags come right after the class id: 4 + 16 = 20.
constexpr std::size_t kLinkFlagsOffset = 20;

DWORD Read16(const std::uint8_t* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8); }
DWORD Read32(const std::uint8_t* p) { return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24); }

// Converts one UTF-16 unit on its own, so each unit adds exactly one byte to the text.
void AppendWide(std::string& out, DWORD unit)
{
  const int byte = unicode_to_cp1252(char16_t(unit));
  out += byte < 0 ? '?' : char(byte);
}

// A narrow string starting at start and ending with a zero before end; false when no zero.
bool NarrowString(const std::uint8_t* bytes, std::size_t start, std::size_t end, std::string& out)
{
  // Both are unsigned, so without this test end - start could wrap to a huge length for memchr.
  if (start >= end)
    return false;
  const void* zero = std::memchr(bytes + start, 0, end - start);
  if (!zero)
    return false;
  out.assign(reinterpret_cast<const char*>(bytes + start), static_cast<const std::uint8_t*>(zero) - (bytes + start));
  return true;
}

// A wide (UTF-16LE) string starting at start and ending with a zero unit before end.
bool WideString(const std::uint8_t* bytes, std::size_t start, std::size_t end, std::string& out)
{
  out.clear();
  // A single byte left over before end is never read as half a unit. On failure out holds the text
  // so far, which is why the callers read into a temporary.
  for (std::size_t at = start; at + 2 <= end; at += 2) {
    const DWORD unit = Read16(bytes + at);
    if (unit == 0)
      return true;
    AppendWide(out, unit);
  }
  return false;
}

} // namespace

bool ShellLink::Fail(const char* reason)
{
  m_error = reason;
  return false;
}

bool ShellLink::Parse(const std::uint8_t* bytes, std::size_t size)
{
  *this = ShellLink();
  // From here on the reads at fixed header offsets stay inside the bytes.
  if (!bytes || size < kHeaderSize)
    return Fail("the file is shorter than a shortcut header");
  if (Read32(bytes) != kHeaderSize)
    return Fail("the header size is not 76");
  if (std::memcmp(bytes + kClsidOffset, kLinkClsid, sizeof(kLinkClsid)) != 0)
    return Fail("the class id is not that of a shortcut");
  m_linkFlags = Read32(bytes + kLinkFlagsOffset);
  // No reader moves this past size, which keeps the size - at in their checks from wrapping.
  std::size_t at = kHeaderSize;
  if ((m_linkFlags & kHasLinkTargetIdList) && !ReadIdList(bytes, size, at))
    return false;
  if ((m_linkFlags & kHasLinkInfo) && !(m_linkFlags & kForceNoLinkInfo) && !ReadLinkInfo(bytes, size, at))
    return false;
  return ReadStrings(bytes, size, at);
}

bool ShellLink::ReadIdList(const std::uint8_t* bytes, std::size_t size, std::size_t& at)
{
  if (size - at < 2)
    return Fail("the item id list is cut off");
  const std::size_t listSize = Read16(bytes + at);
  at += 2;
  if (listSize < 2)
    return Fail("the item id list has no room for its terminator");
  if (listSize > size - at)
    return Fail("the item id list is larger than the file");
  // Items, each led by its size (which counts the size field), up to the zero terminator,
  // which must be the list's last two bytes.
  const std::size_t end = at + listSize;
  std::size_t item = at;
  // With a list of 7 bytes holding one item of 5, the walk goes from at to at + 5, finds the zero
  // in the last two bytes and stops with item + 2 == end.
  for (;;) {
    if (end - item < 2)
      return Fail("the item id list has no terminator");
    const std::size_t itemSize = Read16(bytes + item);
    if (itemSize == 0)
      break;
    // A size of 1 could not even cover its own size field. The lower limit also makes every round
    // move forward, so the loop ends.
    if (itemSize < 2 || itemSize > end - item)
      return Fail("an item of the item id list does not fit the list");
    item += itemSize;
  }
  // A zero size met earlier would leave unexplained bytes behind it, so the list is refused.
  if (item + 2 != end)
    return Fail("the item id list does not end at its terminator");
  at = end;
  return true;
}

bool ShellLink::ReadLinkInfo(const std::uint8_t* bytes, std::size_t size, std::size_t& at)
{
  if (size - at < 4)
    return Fail("the link-info block is cut off");
  const std::size_t infoSize = Read32(bytes + at);
  // The lower limit of 0x1C bytes covers the seven 32-bit fields read below, the last of them at
  // offset 24.
  if (infoSize < kLinkInfoHeaderSize || infoSize > size - at)
    return Fail("the link-info block does not fit the file");
  const std::uint8_t* info = bytes + at;
  const std::size_t headerSize = Read32(info + 4);
  // The header is either exactly 0x1C bytes or at least 0x24; 0x20, for example, is refused. Only
  // the larger form has room for the two wide offsets at 28 and 32, which otherwise count as 0,
  // meaning none.
  if (headerSize != kLinkInfoHeaderSize && (headerSize < kLinkInfoHeaderSizeWide || headerSize > infoSize))
    return Fail("the link-info header size is wrong");
  const DWORD flags = Read32(info + 8);
  const std::size_t volumeIdOffset = Read32(info + 12);
  const std::size_t localBasePathOffset = Read32(info + 16);
  const std::size_t networkLinkOffset = Read32(info + 20);
  const std::size_t suffixOffset = Read32(info + 24);
  const bool wide = headerSize >= kLinkInfoHeaderSizeWide;
  const std::size_t localBasePathWideOffset = wide ? Read32(info + 28) : 0;
  const std::size_t suffixWideOffset = wide ? Read32(info + 32) : 0;

  if (flags & kVolumeIdAndLocalBasePath) {
    // infoSize is at least 0x1C, so the subtraction cannot wrap. It leaves room for the 4-byte
    // size read next: in a block of 100 bytes, 96 is the last offset to pass. The volume id is
    // only checked for its bounds; nothing in it is kept.
    if (volumeIdOffset < headerSize || volumeIdOffset > infoSize - 4)
      return Fail("the volume id lies outside the link-info block");
    const std::size_t volumeIdSize = Read32(info + volumeIdOffset);
    if (volumeIdSize <= kVolumeIdMinSize || volumeIdSize > infoSize - volumeIdOffset)
      return Fail("the volume id does not fit the link-info block");
    if (localBasePathOffset < headerSize || !NarrowString(info, localBasePathOffset, infoSize, m_localBasePath))
      return Fail("the local base path is not a string inside the link-info block");
    // The narrow path must be valid even when a wide one follows and replaces it.
    if (localBasePathWideOffset != 0) {
      std::string fromWide;
      if (localBasePathWideOffset < headerSize || !WideString(info, localBasePathWideOffset, infoSize, fromWide))
        return Fail("the wide local base path is not a string inside the link-info block");
      m_localBasePath = fromWide;
    }
  }
  if (flags & kCommonNetworkRelativeLinkAndPathSuffix) {
    // Only the bounds are checked here and no share name is stored, so a target known just by its
    // network link leaves the local base path empty.
    if (networkLinkOffset < headerSize || networkLinkOffset > infoSize - 4)
      return Fail("the network link lies outside the link-info block");
    const std::size_t networkLinkSize = Read32(info + networkLinkOffset);
    if (networkLinkSize < 0x14 || networkLinkSize > infoSize - networkLinkOffset)
      return Fail("the network link does not fit the link-info block");
  }
  // The suffix is optional in practice: an offset of 0 stands for none.
  if (suffixOffset != 0) {
    if (suffixOffset < headerSize || !NarrowString(info, suffixOffset, infoSize, m_commonPathSuffix))
      return Fail("the common path suffix is not a string inside the link-info block");
  }
  if (suffixWideOffset != 0) {
    std::string fromWide;
    if (suffixWideOffset < headerSize || !WideString(info, suffixWideOffset, infoSize, fromWide))
      return Fail("the wide common path suffix is not a string inside the link-info block");
    m_commonPathSuffix = fromWide;
  }
  // The next section is found from the declared block size, not from where the last string ended.
  at += infoSize;
  return true;
}

bool ShellLink::ReadStrings(const std::uint8_t* bytes, std::size_t size, std::size_t& at)
{
  // The strings carry no tag of their own, so this array must stay in file order. Those that are
  // not kept still have to be stepped over to reach the later ones.
  const DWORD kinds[] = { kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation };
  const bool unicode = (m_linkFlags & kIsUnicode) != 0;
  for (DWORD kind : kinds) {
    if (!(m_linkFlags & kind))
      continue;
    if (size - at < 2)
      return Fail("a string of the shortcut is cut off");
    const std::size_t count = Read16(bytes + at);
    at += 2;
    // The count is in characters and includes no terminator: 5 takes 10 bytes when the unicode
    // flag is set and 5 otherwise. At most 65535 characters fit the 16-bit count, so doubling
    // cannot overflow.
    const std::size_t bytesNeeded = unicode ? count * 2 : count;
    if (bytesNeeded > size - at)
      return Fail("a string of the shortcut runs past the end of the file");
    std::string text;
    if (unicode) {
      for (std::size_t i = 0; i < count; ++i)
        AppendWide(text, Read16(bytes + at + 2 * i));
    } else {
      text.assign(reinterpret_cast<const char*>(bytes + at), count);
    }
    at += bytesNeeded;
    if (kind == kHasRelativePath)
      m_relativePath = text;
    else if (kind == kHasWorkingDir)
      m_workingDir = text;
  }
  return true;
}
