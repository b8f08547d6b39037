/*
 * Keeps a list of folders, each with the serial number of its disk where known, in one binary
 * registry value. A change reads the whole list, alters it in memory and writes it back, under
 * listMutex for the threads of this process. The key name has to be set first; while it is empty,
 * nothing is stored and the list reads as empty. Remember also reads the list again after writing,
 * to confirm that its entry survived.
 */
#include "system/fs/LBesideFolders.h"

#include <cstring>
#include <mutex>

#include "system/fs/FsServices.h"
#include "system/fs/JournalFiles.h"
#include "system/modules/LRegistryKey.h"

namespace {

constexpr char kFoldersValue[] = "Folders";
constexpr char kVolumeEnd = '|';
// A change that another copy of the program overwrote at the same moment is made again, this
// many times at most.
constexpr int kMaxListWrites = 3;

struct ListState {
  // Key() releases this mutex before listMutex is taken, so the two are never held together.
  std::mutex mutex; // guards key
  XAString<char> key;
  // Held while the list is read, changed and written, so that two threads of the process never
  // write one over the other.
  std::mutex listMutex;
};

ListState& State()
{
  static ListState state;
  return state;
}

// Splits "1234|C:\x" into volume 1234 and path C:\x. The bar counts only when nothing but digits,
// at least one, stands before it; otherwise the whole item is the path and the volume stays empty.
LBesideFolders::Folder ParseItem(const std::string& item)
{
  LBesideFolders::Folder folder;
  const std::size_t end = item.find(kVolumeEnd);
  std::size_t digits = 0;
  while (digits < item.size() && item[digits] >= '0' && item[digits] <= '9')
    ++digits;
  if (end != std::string::npos && digits > 0 && digits == end) {
    folder.volume = item.substr(0, end);
    folder.path = item.substr(end + 1).c_str();
  } else {
    folder.path = item.c_str();
  }
  return folder;
}

std::vector<LBesideFolders::Folder> ReadList(LRegistryKey& key)
{
  std::vector<LBesideFolders::Folder> folders;
  XAString<char> bytes;
  if (!key.ReadBinary(kFoldersValue, bytes))
    return folders;
  const char* data = bytes.CStr();
  const int length = bytes.Length();
  for (int at = 0; at < length && int(folders.size()) < LBesideFolders::kMaxFolders;) {
    const void* end = std::memchr(data + at, '\0', std::size_t(length - at));
    if (!end)
      break; // a folder cut short is none
    const int size = int(static_cast<const char*>(end) - (data + at));
    if (size > 0) {
      LBesideFolders::Folder folder = ParseItem(std::string(data + at, std::size_t(size)));
      if (!folder.path.IsEmpty())
        folders.push_back(folder);
    }
    // Steps over the item and its terminator: for the bytes 12|A, zero, B, zero, at goes from 0 to
    // 5 to 7, which is the length.
    at += size + 1;
  }
  return folders;
}

bool WriteList(LRegistryKey& key, const std::vector<LBesideFolders::Folder>& folders)
{
  std::string bytes;
  for (const LBesideFolders::Folder& folder : folders) {
    if (!folder.volume.empty())
      bytes += folder.volume + kVolumeEnd;
    // The extra byte is the string's terminating zero, by which ReadList separates the items.
    bytes.append(folder.path.CStr(), std::size_t(folder.path.Length()) + 1);
  }
  return key.WriteBinary(kFoldersValue, bytes.data(), int(bytes.size())) == LRegistryKey::kWriteOk;
}

} // namespace

void LBesideFolders::SetKey(const char* key)
{
  ListState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.key = key ? key : "";
}

XAString<char> LBesideFolders::Key()
{
  ListState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.key;
}

bool LBesideFolders::Remember(const XAString<char>& folder)
{
  const XAString<char> name = Key();
  if (name.IsEmpty() || folder.IsEmpty())
    return false;
  const std::string volume = journal_volume_of(folder);
  std::lock_guard<std::mutex> lock(State().listMutex);
  LRegistryKey key(name.CStr(), true);
  for (int write = 0; write <= kMaxListWrites; ++write) {
    std::vector<Folder> folders = ReadList(key);
    std::vector<Folder> others;
    bool known = false;
    for (const Folder& remembered : folders) {
      if (!(remembered.path == folder))
        others.push_back(remembered);
      else if (remembered.volume == volume)
        known = true;
    }
    // Holds only if the folder is listed exactly once and with its present volume; a duplicate or
    // an outdated volume leads to a rewrite with one new entry at the end.
    if (known && others.size() + 1 == folders.size())
      return true;
    // The last pass only checks the third write.
    if (write == kMaxListWrites || int(others.size()) >= kMaxFolders)
      return false;
    others.push_back({ folder, volume });
    if (!WriteList(key, others))
      return false;
  }
  return false;
}

void LBesideFolders::Forget(const XAString<char>& folder)
{
  const XAString<char> name = Key();
  if (name.IsEmpty())
    return;
  std::lock_guard<std::mutex> lock(State().listMutex);
  LRegistryKey key(name.CStr(), true);
  const std::vector<Folder> folders = ReadList(key);
  std::vector<Folder> rest;
  for (const Folder& remembered : folders)
    if (!(remembered.path == folder))
      rest.push_back(remembered);
  if (rest.size() != folders.size())
    WriteList(key, rest);
}

std::vector<LBesideFolders::Folder> LBesideFolders::List()
{
  const XAString<char> name = Key();
  if (name.IsEmpty())
    return {};
  std::lock_guard<std::mutex> lock(State().listMutex);
  LRegistryKey key(name.CStr(), false);
  return ReadList(key);
}

bool LBesideFolders::OnItsDisk(const Folder& folder)
{
  // A folder remembered without a volume passes on existence alone; otherwise another disk mounted
  // at the same path is told apart by its serial number.
  return fs_check_dir(folder.path.CStr()) == 0 &&
         (folder.volume.empty() || journal_volume_of(folder.path) == folder.volume);
}
