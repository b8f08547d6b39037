/*
 * Holds one open handle with an exclusive lock on the file behind it, and reads the file's
 * identity through that same handle. The owner hands its own handle to Hold; a cleaner calls Take,
 * which opens the path and goes on to Hold. Both let go of the earlier handle first, so an object
 * whose attempt fails ends up empty. Identities travel as text through Text and FromText.
 */
#include "system/fs/LWorkFileLock.h"

#include <cstdio>
#include <utility>

#include "platform/fs/FileApi.h"
#include "system/fs/JournalFiles.h"

namespace {

// Hexadecimal digits of a 64-bit number at the most.
constexpr std::size_t kMaxDigits = 16;

// Takes only the lower-case digits that %llx writes: "1f" gives 1 * 16 + 15 = 31, "1F" is refused.
// After a failure value may hold a part of the number.
bool ParseHex(const std::string& text, std::uint64_t& value)
{
  if (text.empty() || text.size() > kMaxDigits)
    return false;
  value = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      return false;
    value = value << 4 | std::uint64_t(digit);
  }
  return true;
}

} // namespace

std::string LWorkFileLock::Identity::Text() const
{
  if (!Known())
    return {};
  // Two numbers of 16 digits, the colon and the terminator: 34 characters.
  char text[2 * kMaxDigits + 2];
  std::snprintf(text, sizeof text, "%llx:%llx", static_cast<unsigned long long>(volume),
                static_cast<unsigned long long>(file));
  return text;
}

LWorkFileLock::Identity LWorkFileLock::Identity::FromText(const std::string& text)
{
  const std::size_t colon = text.find(':');
  Identity id;
  // A fresh Identity is returned on failure, since id may already hold the volume.
  if (colon == std::string::npos || !ParseHex(text.substr(0, colon), id.volume) ||
      !ParseHex(text.substr(colon + 1), id.file))
    return {};
  return id;
}

LWorkFileLock::Identity LWorkFileLock::IdentityOf(HANDLE file)
{
  FILE_ID_INFO info;
  if (!GetFileInformationByHandleEx(file, FileIdInfo, &info, sizeof info))
    return {};
  Identity id;
  id.volume = info.VolumeSerialNumber;
  // Identifier[0] is the lowest byte: 0x34, 0x12 and six zeros give 0x1234.
  for (int i = 7; i >= 0; --i)
    id.file = id.file << 8 | info.FileId.Identifier[i];
  return id;
}

LWorkFileLock::Identity LWorkFileLock::IdentityAt(const XAString<char>& path)
{
  const HANDLE file = journal_open_plain(path, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE)
    return {};
  const Identity id = IdentityOf(file);
  CloseHandle(file);
  return id;
}

bool LWorkFileLock::Hold(HANDLE file)
{
  Release();
  if (file == nullptr || file == INVALID_HANDLE_VALUE)
    return false;
  // A file system that carries no locks refuses every lock alike: the file is held all the same,
  // as far as it can be there (its identity), and its entry's lock alone says whether its run lives.
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr) &&
      GetLastError() == ERROR_LOCK_VIOLATION) {
    CloseHandle(file);
    return false;
  }
  m_handle = file;
  m_id = IdentityOf(file);
  return true;
}

LWorkFileLock::Taken LWorkFileLock::Take(const XAString<char>& path)
{
  Release();
  const HANDLE file = journal_open_to_lock(path);
  if (file == INVALID_HANDLE_VALUE)
    return Taken::Missing;
  return Hold(file) ? Taken::Yes : Taken::Held;
}

void LWorkFileLock::Release()
{
  if (m_handle)
    CloseHandle(m_handle);
  m_handle = nullptr;
  m_id = Identity();
}

void LWorkFileLock::Swap(LWorkFileLock& other)
{
  std::swap(m_handle, other.m_handle);
  // The locks move with their handles and are not let go in between.
  std::swap(m_id, other.m_id);
}
