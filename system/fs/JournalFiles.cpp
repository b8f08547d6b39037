/*
 * Opens, tests and deletes files by path under one rule: a file counts only if the platform opens
 * it as a plain file. The other functions derive what paths and names are compared by: a path's
 * folder, the serial number of a disk and whether a name has the form of a work file.
 */
#include "system/fs/JournalFiles.h"

#include <cstring>

#include "platform/fs/FileApi.h"
#include "system/defines/XAFsName.h"
#include "system/fs/LTmpFile.h"

namespace {

// Eight hexadecimal digits after the prefix.
constexpr std::size_t kNameDigits = 8;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

} // namespace

HANDLE journal_open_plain(const XAString<char>& path, DWORD access)
{
  // Readers share the file with other readers; any other access asks for exclusive use.
  return CreateFileA(path.CStr(), access, access == GENERIC_READ ? FILE_SHARE_READ : 0, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_PLAIN_FILE_ONLY, nullptr);
}

HANDLE journal_open_to_lock(const XAString<char>& path)
{
  const HANDLE file = journal_open_plain(path, GENERIC_READ | GENERIC_WRITE);
  return file != INVALID_HANDLE_VALUE ? file : journal_open_plain(path, GENERIC_READ);
}

bool journal_is_plain_file(const XAString<char>& path)
{
  const HANDLE file = journal_open_plain(path, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(file);
  return true;
}

void journal_delete_plain(const XAString<char>& path)
{
  if (!path.IsEmpty() && journal_is_plain_file(path))
    DeleteFileA(path.CStr());
}

bool journal_name_taken(const XAString<char>& path)
{
  // The path goes in as a search pattern, so it must hold no "*" or "?", or another name could
  // match.
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA(path.CStr(), &found);
  if (find == INVALID_HANDLE_VALUE)
    return false;
  FindClose(find);
  return true;
}

XAString<char> journal_folder_of(const XAString<char>& path)
{
  return XAFsName<char>(path).DirPart().FullPath().StripTrailingSeparators();
}

std::string journal_volume_of(const XAString<char>& folder)
{
  DWORD serial = 0;
  if (!GetVolumeInformationA(folder.CStr(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
    return {};
  // The text is decimal digits only, which ParseItem in LBesideFolders.cpp counts on to recognise
  // a volume.
  return std::to_string(serial);
}

bool journal_is_work_extension(const char* extension)
{
  for (const char* known : LTmpFile::kWorkExtensions)
    if (extension && std::strcmp(extension, known) == 0)
      return true;
  return false;
}

bool journal_is_work_file_name(const XAString<char>& name)
{
  const std::string text(name.CStr());
  const std::size_t prefix = std::strlen(LTmpFile::kNamePrefix);
  // The length is checked first so that the digit loop and text[rest] stay inside the string: with
  // the prefix "xy", at least 2 + 8 + 1 = 11 characters.
  if (text.size() < prefix + kNameDigits + 1 || text.compare(0, prefix, LTmpFile::kNamePrefix) != 0)
    return false;
  for (std::size_t i = prefix; i < prefix + kNameDigits; ++i)
    if (!IsHexDigit(text[i]))
      return false;
  const std::size_t rest = prefix + kNameDigits;
  return text[rest] == '.' && journal_is_work_extension(text.c_str() + rest + 1);
}
