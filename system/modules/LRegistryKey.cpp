/*
 * Wraps a single registry handle that Open acquires and Close releases, with typed reads and
 * writes that work on that handle in between. The integer and boolean reads go through ReadDword,
 * while the text and binary reads first ask for the value's size and then fetch exactly that many
 * bytes. Each read fills a local first, so a failed call leaves the caller's output as it was.
 */
#include "system/modules/LRegistryKey.h"

#include <cstring>

#include "system/defines/XAFsName.h"

void LRegistryKey::Close()
{
  if (m_key)
    RegCloseKey(m_key);
  m_key = nullptr;
  m_writable = false;
}

bool LRegistryKey::Open(HKEY root, const char* name, bool writable)
{
  // Closing first releases the previous handle and means that a failed open leaves the object
  // closed, not on the old key.
  Close();
  if (!name)
    name = "";
  XAString<char> path;
  // Only one leading separator is dropped: "\Foo\Bar" opens "Foo\Bar" directly below the root.
  if (name[0] == '/' || name[0] == '\\')
    path = name + 1;
  else if (root == HKEY_CLASSES_ROOT)
    path = name;
  else
    path = XAFsName<char>(kBaseKey).Combine(name);
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyExA(root, path.CStr(), 0, nullptr, REG_OPTION_NON_VOLATILE, writable ? KEY_ALL_ACCESS : KEY_READ,
        nullptr, &key, &disposition) != ERROR_SUCCESS)
    return false;
  m_key = key;
  m_writable = writable;
  return true;
}

int LRegistryKey::WriteDword(const char* name, std::uint32_t value)
{
  if (!m_key)
    return 0;
  DWORD v = value;
  return RegSetValueExA(m_key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v) == ERROR_SUCCESS
           ? kWriteOk
           : 0;
}

int LRegistryKey::WriteString(const char* name, const char* text)
{
  if (!m_key)
    return 0;
  if (!text)
    text = "";
  // The stored size counts the terminator, so "abc" is written as 4 bytes.
  DWORD size = DWORD(std::strlen(text) + 1);
  return RegSetValueExA(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), size) == ERROR_SUCCESS ? kWriteOk
                                                                                                           : 0;
}

int LRegistryKey::WriteBinary(const char* name, const void* bytes, int length)
{
  // The length matters only when there are bytes; null bytes with length -5 still write an empty
  // value.
  if (!m_key || (bytes && length < 0))
    return 0;
  DWORD size = bytes ? DWORD(length) : 0;
  return RegSetValueExA(m_key, name, 0, REG_BINARY, static_cast<const BYTE*>(bytes), size) == ERROR_SUCCESS ? kWriteOk
                                                                                                          : 0;
}

int LRegistryKey::ReadDword(const char* name, std::uint32_t& out)
{
  if (!m_key)
    return 0;
  DWORD size = 0;
  if (RegQueryValueExA(m_key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size != sizeof(DWORD))
    return 0;
  DWORD value = 0;
  // The size is checked again because another process may change the value between the two
  // queries.
  if (RegQueryValueExA(m_key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      size != sizeof(DWORD))
    return 0;
  out = value;
  return kReadOk;
}

int LRegistryKey::ReadInt(const char* name, std::int32_t& out)
{
  std::uint32_t value = 0;
  // Success is -1, so results must be tested for non-zero, not for being positive.
  if (!ReadDword(name, value))
    return 0;
  out = std::int32_t(value);
  return kReadOk;
}

int LRegistryKey::ReadBool(const char* name, bool& out)
{
  std::uint32_t value = 0;
  if (!ReadDword(name, value))
    return 0;
  out = value != 0;
  return kReadOk;
}

int LRegistryKey::ReadString(const char* name, XAString<char>& out)
{
  if (!m_key)
    return 0;
  DWORD size = 0;
  if (RegQueryValueExA(m_key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return 0;
  if (size <= 1) {
    out.Clear();
    return kReadOk;
  }
  XAString<char> text;
  // A stored "abc" has size 4: 3 characters are requested, yet 4 bytes are read, so the buffer
  // must have room for the terminator too.
  char* buffer = text.AllocBuffer(int(size - 1));
  if (!buffer)
    return 0;
  DWORD got = size;
  if (RegQueryValueExA(m_key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &got) != ERROR_SUCCESS ||
      got != size)
    return 0;
  buffer[size - 1] = '\0';
  out = text;
  return kReadOk;
}

int LRegistryKey::ReadBinary(const char* name, XAString<char>& out)
{
  if (!m_key)
    return 0;
  DWORD size = 0;
  if (RegQueryValueExA(m_key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
    return 0;
  if (size == 0) {
    out.Clear();
    return kReadOk;
  }
  XAString<char> bytes;
  char* buffer = bytes.AllocBuffer(int(size));
  if (!buffer)
    return 0;
  // A value that grew since the size query fails with ERROR_MORE_DATA; one that shrank is caught
  // by comparing got with size.
  DWORD got = size;
  if (RegQueryValueExA(m_key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &got) != ERROR_SUCCESS ||
      got != size)
    return 0;
  out = bytes;
  return kReadOk;
}
