#pragma once
// The hooks through which a SmallDisk takes the writes, growths and renames of a test program:
// included by exactly one source of each program that uses a SmallDisk. Each asks the disk alive
// first and else calls the system's own (dlsym with RTLD_NEXT).

#include <dlfcn.h>
#include <errno.h>

#include <mutex>

#include "tests/platform/fs/SmallDisk.h"

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
  static const auto next = reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(dlsym(RTLD_NEXT, "write"));
  std::unique_lock<std::mutex> lock(SmallDisk::Mutex());
  const SmallDisk* disk = SmallDisk::Current();
  if (!disk || !disk->OnDisk(fd)) {
    lock.unlock();
    return next(fd, buffer, count);
  }
  const std::size_t fits = disk->Fitting(fd, count);
  return fits == 0 && count > 0 ? -1 : next(fd, buffer, fits);
}

extern "C" int posix_fallocate(int fd, off_t offset, off_t length)
{
  static const auto next = reinterpret_cast<int (*)(int, off_t, off_t)>(dlsym(RTLD_NEXT, "posix_fallocate"));
  std::unique_lock<std::mutex> lock(SmallDisk::Mutex());
  const SmallDisk* disk = SmallDisk::Current();
  if (!disk || !disk->OnDisk(fd)) {
    lock.unlock();
    return next(fd, offset, length);
  }
  return disk->Fitting(fd, std::size_t(length), offset) < std::size_t(length) ? ENOSPC : next(fd, offset, length);
}

namespace smalldisk {
// A rename between the disk and anywhere else fails as between two disks (the file layer names
// both paths in full).
inline bool Crosses(const char* from, const char* to)
{
  std::lock_guard<std::mutex> lock(SmallDisk::Mutex());
  return SmallDisk::Current() && SmallDisk::Current()->Crosses(from, to);
}
} // namespace smalldisk

extern "C" int rename(const char* from, const char* to) noexcept
{
  static const auto next = reinterpret_cast<int (*)(const char*, const char*)>(dlsym(RTLD_NEXT, "rename"));
  if (smalldisk::Crosses(from, to)) {
    errno = EXDEV;
    return -1;
  }
  return next(from, to);
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept
{
  static const auto next =
    reinterpret_cast<int (*)(int, const char*, int, const char*, unsigned)>(dlsym(RTLD_NEXT, "renameat2"));
  if (smalldisk::Crosses(from, to)) {
    errno = EXDEV;
    return -1;
  }
  return next(fromFolder, from, toFolder, to, flags);
}
