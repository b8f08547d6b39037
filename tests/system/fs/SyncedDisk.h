#pragma once
// What a power cut would leave on the disk of what this process wrote: only what was synced.
// While a SyncedDisk is alive, every fsync and fdatasync of the process (the file layer's syncs,
// FlushFileBuffers and the write-through moves, come through them) notes the synced file's bytes
// (by the file itself, whatever it is called later) or the synced folder's names. The test
// program that uses it defines the two functions for the whole program (in one source), calling
// Note, then the system's own (dlsym with RTLD_NEXT).

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

class SyncedDisk {
public:
  SyncedDisk()
  {
    std::lock_guard<std::mutex> lock(Mutex());
    Current() = this;
  }
  ~SyncedDisk()
  {
    std::lock_guard<std::mutex> lock(Mutex());
    Current() = nullptr;
  }
  SyncedDisk(const SyncedDisk&) = delete;
  SyncedDisk& operator=(const SyncedDisk&) = delete;

  // The file's bytes at its last sync; false when it was not synced.
  bool FileSynced(const std::string& path, std::string& bytes)
  {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
      return false;
    std::lock_guard<std::mutex> lock(Mutex());
    const auto found = m_files.find({ st.st_dev, st.st_ino });
    if (found == m_files.end())
      return false;
    bytes = found->second;
    return true;
  }
  // Whether the folder held the name at its last sync.
  bool NameSynced(const std::string& folder, const std::string& name)
  {
    std::lock_guard<std::mutex> lock(Mutex());
    const auto found = m_folders.find(Canonical(folder));
    return found != m_folders.end() && found->second.count(name) > 0;
  }

  // Called by the syncs, before the system's.
  static void Note(int fd)
  {
    std::lock_guard<std::mutex> lock(Mutex());
    if (SyncedDisk* disk = Current())
      disk->Take(fd);
  }

private:
  static std::mutex& Mutex()
  {
    static std::mutex mutex;
    return mutex;
  }
  static SyncedDisk*& Current()
  {
    static SyncedDisk* current = nullptr;
    return current;
  }
  static std::string Canonical(const std::string& path)
  {
    char resolved[PATH_MAX] = {};
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
  }

  void Take(int fd)
  {
    struct stat st {};
    if (fstat(fd, &st) != 0)
      return;
    if (S_ISDIR(st.st_mode)) {
      char link[64];
      std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
      char target[PATH_MAX] = {};
      const ssize_t n = readlink(link, target, sizeof target - 1);
      if (n <= 0)
        return;
      std::set<std::string>& names = m_folders[Canonical(std::string(target, std::size_t(n)))];
      names.clear();
      if (DIR* dir = opendir(target)) {
        while (const dirent* entry = readdir(dir))
          names.insert(entry->d_name);
        closedir(dir);
      }
      return;
    }
    std::string bytes;
    char buffer[4096];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd, buffer, sizeof buffer, at);
      if (n <= 0)
        break;
      bytes.append(buffer, std::size_t(n));
      at += n;
    }
    m_files[{ st.st_dev, st.st_ino }] = bytes;
  }

  std::map<std::pair<dev_t, ino_t>, std::string> m_files;
  std::map<std::string, std::set<std::string>> m_folders;
};
