#pragma once
// A small disk over one folder, as far as the writes of this process go: while a SmallDisk is
// alive, the files below the folder together hold at most bytes (their sizes counted), a write
// or growth past that writes what fits and then fails with ENOSPC, as a full disk does, and a
// rename between the folder and anywhere else fails with EXDEV, as between two disks. Space a
// file gives back (truncated, deleted) is free again. The test program that uses it includes
// SmallDiskHooks.h in one source: its write, posix_fallocate, rename and renameat2 ask Current()
// first and else call the system's own.

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

class SmallDisk {
public:
  SmallDisk(const std::string& folder, off_t bytes) : m_bytes(bytes)
  {
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved))
      m_folder = resolved;
    std::lock_guard<std::mutex> lock(Mutex());
    Current() = m_folder.empty() ? nullptr : this;
  }
  ~SmallDisk()
  {
    std::lock_guard<std::mutex> lock(Mutex());
    Current() = nullptr;
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Ok() const { return !m_folder.empty(); }

  // The disk while one is alive, else null; and the lock its users hold while they ask and write,
  // so that two writers never both take the last free bytes.
  static SmallDisk*& Current()
  {
    static SmallDisk* current = nullptr;
    return current;
  }
  static std::mutex& Mutex()
  {
    static std::mutex mutex;
    return mutex;
  }

  // Whether the open file lies on the disk.
  bool OnDisk(int fd) const
  {
    char link[64];
    char target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
      return false;
    target[n] = '\0';
    return Inside(target);
  }
  // How many of count bytes written into a file on the disk, at its position (or at offset, when
  // not negative), fit; with errno ENOSPC when none fit.
  std::size_t Fitting(int fd, std::size_t count, off_t offset = -1) const
  {
    struct stat st {};
    const off_t at = offset >= 0 ? offset : lseek(fd, 0, SEEK_CUR);
    if (fstat(fd, &st) != 0 || at < 0)
      return count;
    const off_t growth = at + off_t(count) - st.st_size;
    if (growth <= 0)
      return count;
    const off_t free = m_bytes - Used();
    if (growth <= free)
      return count;
    // What overwrites the file's own bytes, and the growth the free space takes.
    const off_t fits = std::max<off_t>(0, st.st_size - at) + std::max<off_t>(0, free);
    if (fits <= 0)
      errno = ENOSPC;
    return std::size_t(std::clamp<off_t>(fits, 0, off_t(count)));
  }
  // Whether a rename between the two paths crosses the disk's edge.
  bool Crosses(const char* from, const char* to) const { return Inside(Parent(from)) != Inside(Parent(to)); }

private:
  bool Inside(const std::string& path) const
  {
    return path.compare(0, m_folder.size(), m_folder) == 0 &&
           (path.size() == m_folder.size() || path[m_folder.size()] == '/');
  }
  // The resolved folder that holds path (which need not exist yet).
  static std::string Parent(const char* path)
  {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    char resolved[PATH_MAX];
    return realpath(folder.empty() ? "." : folder.c_str(), resolved) ? std::string(resolved) + "/" : std::string();
  }
  off_t Used() const
  {
    off_t used = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder, error)) {
      struct stat st {};
      if (lstat(entry.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
        used += st.st_size;
    }
    return used;
  }

  std::string m_folder;
  off_t m_bytes;
};
