#include "platform/fs/FileApi.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Clock.h"
#include "platform/base/KernelObject.h"
#include "platform/fs/NativeNames.h"

namespace {

// File handles live in the kernel handle table of platform/base, so that CloseHandle closes
// them; this type value is outside the ones the waits know, so a wait on a file never ends.
constexpr KObjectType kFileObjectType = static_cast<KObjectType>(0x46);

struct KFile : KObject {
  KFile() : KObject(kFileObjectType) {}
  ~KFile() override
  {
    if (fd >= 0)
      ::close(fd);
  }
  int fd { -1 };
};

// A reference to an open file, held across one call so that a CloseHandle on another thread
// cannot free the file under it.
class FileRef {
public:
  explicit FileRef(HANDLE handle)
  {
    std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
    KObject* object = kobject_lookup_locked(handle);
    if (object && object->type == kFileObjectType) {
      ++object->references;
      m_file = static_cast<KFile*>(object);
    }
  }
  ~FileRef()
  {
    if (m_file) {
      std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
      kobject_release_locked(m_file);
    }
  }
  FileRef(const FileRef&) = delete;
  FileRef& operator=(const FileRef&) = delete;

  KFile* get() const { return m_file; }
  explicit operator bool() const { return m_file != nullptr; }

private:
  KFile* m_file { nullptr };
};

std::atomic<UINT> g_errorMode { 0 };

bool SetError(DWORD error)
{
  SetLastError(error);
  return false;
}

// Sets the last error from errno and fails.
BOOL FailErrno(int error)
{
  set_last_error_from_errno(error);
  return FALSE;
}

bool IsReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

// The folder a native path lies in ("." for a bare name).
std::string FolderOf(const std::string& native)
{
  const std::size_t slash = native.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? std::string("/") : native.substr(0, slash);
}

// Brings what the system holds of a file or folder to the disk; false with the last error set.
bool SyncPath(const std::string& native, int flags)
{
  const int fd = ::open(native.c_str(), flags | O_CLOEXEC);
  if (fd < 0)
    return FailErrno(errno);
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  return synced || FailErrno(error);
}

// ftruncate: 0, or the errno of its failure.
int Resize(int fd, off_t size) { return ::ftruncate(fd, size) == 0 ? 0 : errno; }

// A file that would grow past the process's file size limit ends the process (SIGXFSZ) unless
// the signal is ignored; ignored, the call fails with EFBIG, which is reported as
// ERROR_FILE_TOO_LARGE. Done once, before the first handle that may write; a handler the
// process installed itself stays.
void IgnoreFileSizeSignal()
{
  static const bool done = [] {
    struct sigaction current {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGXFSZ, &ignore, nullptr);
    }
    return true;
  }();
  (void)done;
}

// ENOENT for a name whose folder is missing is ERROR_PATH_NOT_FOUND, as on Windows.
DWORD MissingError(const std::string& native)
{
  struct stat st;
  if (stat(FolderOf(native).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return ERROR_FILE_NOT_FOUND;
  return ERROR_PATH_NOT_FOUND;
}

void SetPathError(int error, const std::string& native)
{
  if (error == ENOENT)
    SetLastError(MissingError(native));
  else if (error == ENOTDIR)
    SetLastError(ERROR_PATH_NOT_FOUND);
  else
    set_last_error_from_errno(error);
}

bool ValidName(LPCSTR name)
{
  if (!name)
    return SetError(ERROR_INVALID_PARAMETER);
  if (!*name)
    return SetError(ERROR_PATH_NOT_FOUND);
  return true;
}

// Copies every byte of fd `from` to fd `to`; false with errno set on a failure.
bool CopyContents(int from, int to)
{
  std::vector<char> buffer(1 << 16);
  while (true) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0)
      return true;
    ssize_t done = 0;
    while (done < n) {
      ssize_t w = ::write(to, buffer.data() + done, std::size_t(n - done));
      if (w < 0) {
        if (errno == EINTR)
          continue;
        return false;
      }
      done += w;
    }
  }
}

// rename without replacing an existing target; errno EEXIST when there is one.
int RenameNoReplace(const char* from, const char* to)
{
  int r = renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
  if (r == 0 || (errno != EINVAL && errno != ENOSYS))
    return r;
  // The file system cannot rename without replacing: a hard link fails on an existing target.
  struct stat st;
  if (lstat(from, &st) == 0 && !S_ISDIR(st.st_mode)) {
    if (link(from, to) != 0)
      return -1;
    return unlink(from);
  }
  if (lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return rename(from, to);
}

// Copies the file fromNative to toNative through a temporary file beside the target. With sync
// the copy's bytes reach the disk before it takes the target's name, so that a power cut never
// leaves the target replaced by a partial copy; a failed sync leaves the target as it was.
bool CopyFileNative(const std::string& fromNative, const std::string& toNative, bool failIfExists, bool sync = false)
{
  int in = open(fromNative.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    SetPathError(errno, fromNative);
    return false;
  }
  struct stat st;
  if (fstat(in, &st) != 0) {
    int e = errno;
    ::close(in);
    return FailErrno(e);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(in);
    return SetError(ERROR_ACCESS_DENIED);
  }
  struct stat target;
  if (lstat(toNative.c_str(), &target) == 0) {
    if (failIfExists) {
      ::close(in);
      return SetError(ERROR_FILE_EXISTS);
    }
    if (S_ISDIR(target.st_mode) || IsReadOnlyMode(target.st_mode)) {
      ::close(in);
      return SetError(ERROR_ACCESS_DENIED);
    }
  }

  std::size_t slash = toNative.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string() : toNative.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? toNative : toNative.substr(slash + 1);
  std::string tmp = folder + "." + base + ".XXXXXX";
  std::vector<char> tmpName(tmp.begin(), tmp.end());
  tmpName.push_back('\0');
  int out = mkostemp(tmpName.data(), O_CLOEXEC);
  if (out < 0) {
    int e = errno;
    ::close(in);
    SetPathError(e, toNative);
    return false;
  }
  bool ok = CopyContents(in, out);
  int e = ok ? 0 : errno;
  ::close(in);
  if (ok) {
    fchmod(out, st.st_mode & 07777);
    struct timespec times[2] = { st.st_atim, st.st_mtim };
    futimens(out, times);
    if (sync && ::fsync(out) != 0) {
      ok = false;
      e = errno;
    }
  }
  if (::close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok) {
    int r = failIfExists ? RenameNoReplace(tmpName.data(), toNative.c_str()) : rename(tmpName.data(), toNative.c_str());
    if (r != 0) {
      ok = false;
      e = errno;
    }
  }
  if (!ok) {
    unlink(tmpName.data());
    if (e == EEXIST)
      return SetError(ERROR_FILE_EXISTS);
    return FailErrno(e);
  }
  return true;
}

// The loop ReadFile and WriteFile share. io(fd, done, chunk) reads or writes chunk bytes at
// offset done of the caller's buffer; it is called in chunks of at most 1 GiB until count bytes
// are moved, again after an interrupted call. *moved (when given) has the bytes moved, also on
// failure. A call that moves nothing ends the loop: the end of the file when endError is
// ERROR_SUCCESS, else that error (a full disk).
template <typename Io> BOOL TransferFile(HANDLE handle, const void* buffer, DWORD count, LPDWORD moved, DWORD endError, Io io)
{
  if (moved)
    *moved = 0;
  FileRef file(handle);
  if (!file)
    return SetError(ERROR_INVALID_HANDLE);
  if (!buffer && count > 0)
    return SetError(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  while (done < count) {
    std::size_t chunk = std::min<std::size_t>(count - done, std::size_t(1) << 30);
    ssize_t n = io(file.get()->fd, done, chunk);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (moved)
        *moved = done;
      // A handle open for the other direction only: ERROR_ACCESS_DENIED, as on Windows.
      return FailErrno(errno == EBADF ? EACCES : errno);
    }
    if (n == 0) {
      if (endError == ERROR_SUCCESS)
        break;
      if (moved)
        *moved = done;
      return SetError(endError);
    }
    done += DWORD(n);
  }
  if (moved)
    *moved = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

} // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, SECURITY_ATTRIBUTES*, DWORD creation, DWORD attributes, HANDLE)
{
  if (!ValidName(name))
    return INVALID_HANDLE_VALUE;
  bool read = (access & GENERIC_READ) != 0;
  bool write = (access & GENERIC_WRITE) != 0;
  int flags = O_CLOEXEC | (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY);
  bool mayCreate = false;
  bool truncate = false;
  switch (creation) {
  case CREATE_NEW:
  case CREATE_ALWAYS:
  case OPEN_ALWAYS:
    mayCreate = true;
    truncate = creation == CREATE_ALWAYS;
    break;
  case OPEN_EXISTING:
    break;
  case TRUNCATE_EXISTING:
    if (!write) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    truncate = true;
    break;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (truncate && !write) {
    // CREATE_ALWAYS for reading only: the file is still emptied, as on Windows.
    flags = (flags & ~O_ACCMODE) | O_RDWR;
  }
  if (write)
    IgnoreFileSizeSignal();

  // A plain file only: no link followed, and no wait on a FIFO (the flag is taken off again once
  // the file shows to be regular, where it changes nothing anyway).
  const bool plainOnly = (attributes & FILE_FLAG_PLAIN_FILE_ONLY) != 0;
  if (plainOnly)
    flags |= O_NOFOLLOW | O_NONBLOCK;

  std::string native;
  if (!fs_resolve_name(name, mayCreate ? FsNameUse::New : FsNameUse::Existing, native))
    return INVALID_HANDLE_VALUE;
  mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  bool existed = false;
  int fd = -1;
  if (mayCreate) {
    fd = open(native.c_str(), flags | O_CREAT | O_EXCL, mode);
    if (fd < 0 && errno == EEXIST && creation != CREATE_NEW) {
      existed = true;
      fd = open(native.c_str(), flags | (truncate ? O_TRUNC : 0));
    }
  } else {
    fd = open(native.c_str(), flags | (truncate ? O_TRUNC : 0));
  }
  if (fd < 0) {
    int e = errno;
    if (e == EEXIST)
      SetLastError(ERROR_FILE_EXISTS);
    else if (plainOnly && e == ENXIO) // a FIFO without a reader, a device without its driver
      SetLastError(ERROR_ACCESS_DENIED);
    else
      SetPathError(e, native);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  const bool folderAllowed = (attributes & FILE_FLAG_BACKUP_SEMANTICS) && creation == OPEN_EXISTING && !write;
  if (fstat(fd, &st) != 0 || (S_ISDIR(st.st_mode) && !folderAllowed) ||
      (plainOnly && (!S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0))) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }

  auto* file = new (std::nothrow) KFile;
  if (!file) {
    ::close(fd);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  file->fd = fd;
  HANDLE handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
    handle = kobject_open_locked(file);
  }
  SetLastError(existed && creation != OPEN_EXISTING && creation != TRUNCATE_EXISTING ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, OVERLAPPED*)
{
  return TransferFile(handle, buffer, toRead, read, ERROR_SUCCESS, [buffer](int fd, DWORD done, std::size_t chunk) {
    return ::read(fd, static_cast<char*>(buffer) + done, chunk);
  });
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, OVERLAPPED*)
{
  return TransferFile(handle, buffer, toWrite, written, ERROR_DISK_FULL, [buffer](int fd, DWORD done, std::size_t chunk) {
    return ::write(fd, static_cast<const char*>(buffer) + done, chunk);
  });
}

BOOL SetEndOfFile(HANDLE handle)
{
  FileRef file(handle);
  if (!file)
    return SetError(ERROR_INVALID_HANDLE);
  const int fd = file.get()->fd;
  const off_t end = ::lseek(fd, 0, SEEK_CUR);
  struct stat st;
  if (end < 0 || fstat(fd, &st) != 0)
    return FailErrno(errno);
  int error = 0;
  if (end > st.st_size) {
    IgnoreFileSizeSignal();
    error = posix_fallocate(fd, st.st_size, end - st.st_size);
    if (error == EOPNOTSUPP || error == EINVAL)
      error = Resize(fd, end);
    // Room taken before the failure is given back; the file keeps its size.
    if (error != 0)
      Resize(fd, st.st_size);
  } else if (end < st.st_size) {
    error = Resize(fd, end);
  }
  // A handle open for reading only: ERROR_ACCESS_DENIED, as on Windows.
  if (error != 0)
    return FailErrno(error == EBADF ? EACCES : error);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle)
{
  FileRef file(handle);
  if (!file)
    return SetError(ERROR_INVALID_HANDLE);
  // The data and what reading it back needs (the size), not the times.
  if (::fdatasync(file.get()->fd) != 0 && errno != EINVAL)
    return FailErrno(errno);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL LockFileEx(HANDLE handle, DWORD flags, DWORD, DWORD, DWORD, OVERLAPPED*)
{
  FileRef file(handle);
  if (!file)
    return SetError(ERROR_INVALID_HANDLE);
  int operation = (flags & LOCKFILE_EXCLUSIVE_LOCK) ? LOCK_EX : LOCK_SH;
  if (flags & LOCKFILE_FAIL_IMMEDIATELY)
    operation |= LOCK_NB;
  int r = 0;
  do
    r = ::flock(file.get()->fd, operation);
  while (r != 0 && errno == EINTR);
  if (r != 0)
    return errno == EWOULDBLOCK ? SetError(ERROR_LOCK_VIOLATION) : FailErrno(errno);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL UnlockFileEx(HANDLE handle, DWORD, DWORD, DWORD, OVERLAPPED*)
{
  FileRef file(handle);
  if (!file)
    return SetError(ERROR_INVALID_HANDLE);
  if (::flock(file.get()->fd, LOCK_UN) != 0)
    return FailErrno(errno);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetFileInformationByHandleEx(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD size)
{
  if (infoClass != FileIdInfo || !info || size < sizeof(FILE_ID_INFO))
    return SetError(ERROR_INVALID_PARAMETER);
  FileRef file(handle);
  if (!file)
    return SetError(ERROR_INVALID_HANDLE);
  struct stat st;
  if (fstat(file.get()->fd, &st) != 0)
    return FailErrno(errno);
  FILE_ID_INFO id;
  id.VolumeSerialNumber = ULONGLONG(st.st_dev);
  const std::uint64_t inode = std::uint64_t(st.st_ino);
  for (int i = 0; i < 8; ++i)
    id.FileId.Identifier[i] = BYTE(inode >> (8 * i));
  *static_cast<FILE_ID_INFO*>(info) = id;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method)
{
  FileRef file(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  std::int64_t delta = distanceHigh ? std::int64_t((std::uint64_t(std::uint32_t(*distanceHigh)) << 32) | std::uint32_t(distance))
                                    : std::int64_t(distance);
  int fd = file.get()->fd;
  std::int64_t origin = 0;
  if (method == FILE_CURRENT) {
    off_t cur = lseek(fd, 0, SEEK_CUR);
    if (cur < 0) {
      FailErrno(errno);
      return INVALID_SET_FILE_POINTER;
    }
    origin = cur;
  } else if (method == FILE_END) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
      FailErrno(errno);
      return INVALID_SET_FILE_POINTER;
    }
    origin = st.st_size;
  } else if (method != FILE_BEGIN) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if ((delta > 0 && origin > INT64_MAX - delta) || origin + delta < 0) {
    SetLastError(delta > 0 ? ERROR_INVALID_PARAMETER : ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  std::int64_t target = origin + delta;
  if (!distanceHigh && target > std::int64_t(0xFFFFFFFF)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (lseek(fd, off_t(target), SEEK_SET) < 0) {
    FailErrno(errno);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh)
    *distanceHigh = LONG(std::uint64_t(target) >> 32);
  SetLastError(ERROR_SUCCESS);
  return DWORD(std::uint64_t(target) & 0xFFFFFFFF);
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh)
{
  FileRef file(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  struct stat st;
  if (fstat(file.get()->fd, &st) != 0) {
    FailErrno(errno);
    return INVALID_FILE_SIZE;
  }
  std::uint64_t size = std::uint64_t(st.st_size);
  if (sizeHigh)
    *sizeHigh = DWORD(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return DWORD(size & 0xFFFFFFFF);
}

BOOL CreateDirectoryA(LPCSTR name, SECURITY_ATTRIBUTES*)
{
  if (!ValidName(name))
    return FALSE;
  std::string native;
  if (!fs_resolve_name(name, FsNameUse::New, native))
    return FALSE;
  if (mkdir(native.c_str(), 0777) != 0) {
    if (errno == EEXIST)
      return SetError(ERROR_ALREADY_EXISTS);
    SetPathError(errno, native);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR name)
{
  if (!ValidName(name))
    return FALSE;
  std::string native;
  if (!fs_resolve_name(name, FsNameUse::Existing, native))
    return FALSE;
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) {
    SetPathError(errno, native);
    return FALSE;
  }
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    if (stat(native.c_str(), &target) != 0 || !S_ISDIR(target.st_mode))
      return SetError(ERROR_DIRECTORY);
    if (unlink(native.c_str()) != 0)
      return FailErrno(errno);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (!S_ISDIR(st.st_mode))
    return SetError(ERROR_DIRECTORY);
  if (IsReadOnlyMode(st.st_mode))
    return SetError(ERROR_ACCESS_DENIED);
  if (rmdir(native.c_str()) != 0) {
    if (errno == ENOTEMPTY || errno == EEXIST)
      return SetError(ERROR_DIR_NOT_EMPTY);
    return FailErrno(errno);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name)
{
  if (!ValidName(name))
    return FALSE;
  std::string native;
  if (!fs_resolve_name(name, FsNameUse::Existing, native))
    return FALSE;
  struct stat st;
  if (lstat(native.c_str(), &st) != 0) {
    SetPathError(errno, native);
    return FALSE;
  }
  if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && IsReadOnlyMode(st.st_mode)))
    return SetError(ERROR_ACCESS_DENIED);
  if (unlink(native.c_str()) != 0)
    return FailErrno(errno);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags)
{
  if (!ValidName(from) || !ValidName(to))
    return FALSE;
  // Both names are resolved before anything moves: a target that fits several files, or a new
  // one with letters that are not known, leaves every file as it was.
  std::string fromNative;
  std::string toNative;
  if (!fs_resolve_name(from, FsNameUse::Existing, fromNative) || !fs_resolve_name(to, FsNameUse::New, toNative))
    return FALSE;
  struct stat st;
  if (lstat(fromNative.c_str(), &st) != 0) {
    SetPathError(errno, fromNative);
    return FALSE;
  }
  bool replace = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
  // As on Windows, a read-only file is not replaced (a link is: the link itself goes).
  struct stat target;
  if (replace && lstat(toNative.c_str(), &target) == 0 && !S_ISLNK(target.st_mode) && !S_ISDIR(target.st_mode) &&
      IsReadOnlyMode(target.st_mode))
    return SetError(ERROR_ACCESS_DENIED);
  // Write-through: the file's bytes reach the disk before its new name does, so that a power cut
  // never leaves the name on an empty or partial file.
  if ((flags & MOVEFILE_WRITE_THROUGH) && S_ISREG(st.st_mode) && !SyncPath(fromNative, O_RDONLY))
    return FALSE;
  int r = replace ? rename(fromNative.c_str(), toNative.c_str()) : RenameNoReplace(fromNative.c_str(), toNative.c_str());
  if (r != 0) {
    int e = errno;
    if (e == EEXIST && !replace)
      return SetError(ERROR_ALREADY_EXISTS);
    if (e == EXDEV) {
      if (!(flags & MOVEFILE_COPY_ALLOWED) || S_ISDIR(st.st_mode))
        return SetError(ERROR_NOT_SAME_DEVICE);
      // Write-through: the copy is on the disk before it replaces the target, and so before the
      // original goes.
      if (!CopyFileNative(fromNative, toNative, !replace, (flags & MOVEFILE_WRITE_THROUGH) != 0)) {
        if (GetLastError() == ERROR_FILE_EXISTS)
          SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      if (unlink(fromNative.c_str()) != 0)
        return FailErrno(errno);
    } else {
      SetPathError(e, toNative);
      return FALSE;
    }
  }
  // ... and the folder's entry after it. The file has moved by now, so a folder that cannot be
  // synced (some file systems refuse it) does not make the move a failure.
  if (flags & MOVEFILE_WRITE_THROUGH)
    SyncPath(FolderOf(toNative), O_RDONLY | O_DIRECTORY);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) { return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED); }

BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists)
{
  if (!ValidName(from) || !ValidName(to))
    return FALSE;
  // As on Windows, a target that is a symbolic link gets the linked file replaced; the link stays.
  std::string fromNative;
  std::string toNative;
  if (!fs_resolve_name(from, FsNameUse::Existing, fromNative) || !fs_resolve_name(to, FsNameUse::New, toNative))
    return FALSE;
  if (!CopyFileNative(fromNative, fs_follow_links(toNative), failIfExists != FALSE))
    return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

DWORD GetFullPathNameA(LPCSTR name, DWORD bufferSize, LPSTR buffer, LPSTR* filePart)
{
  if (filePart)
    *filePart = nullptr;
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string text(name);
  for (char& c : text)
    if (c == '\\')
      c = '/';
  if (text[0] != '/') {
    std::vector<char> cwd(PATH_MAX + 1);
    if (!getcwd(cwd.data(), cwd.size())) {
      FailErrno(errno);
      return 0;
    }
    text = fs_ansi_from_utf8(cwd.data()) + "/" + text;
  }
  bool trailing = text.back() == '/';

  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('/', pos);
    if (end == std::string::npos)
      end = text.size();
    std::string part = text.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    pos = end + 1;
  }
  std::string result = "/";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    result += parts[i];
    if (i + 1 < parts.size() || trailing)
      result += '/';
  }

  DWORD length = DWORD(result.size());
  if (!buffer || length + 1 > bufferSize)
    return length + 1;
  std::memcpy(buffer, result.c_str(), result.size() + 1);
  if (filePart && result.back() != '/')
    *filePart = buffer + result.find_last_of('/') + 1;
  SetLastError(ERROR_SUCCESS);
  return length;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
  if (module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::vector<char> link(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", link.data(), link.size() - 1);
  if (n < 0) {
    FailErrno(errno);
    return 0;
  }
  link[std::size_t(n)] = '\0';
  std::string ansi = fs_ansi_from_utf8(link.data());
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (ansi.size() >= size) {
    std::memcpy(buffer, ansi.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return DWORD(ansi.size());
}

BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
  LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName, DWORD fileSystemNameSize)
{
  std::string native = ".";
  if (root && *root && !fs_resolve_name(root, FsNameUse::Existing, native))
    return FALSE;
  struct statvfs vfs;
  if (statvfs(native.c_str(), &vfs) != 0) {
    SetPathError(errno, native);
    return FALSE;
  }
  struct statfs fsInfo;
  const char* type = "unknown";
  if (statfs(native.c_str(), &fsInfo) == 0) {
    struct Known {
      unsigned long magic;
      const char* name;
    };
    static const Known kKnown[] = {
      { 0xEF53, "ext4" },
      { 0x01021994, "tmpfs" },
      { 0x9123683E, "btrfs" },
      { 0x58465342, "xfs" },
      { 0x794C7630, "overlay" },
      { 0x6969, "nfs" },
      { 0x4D44, "vfat" },
      { 0x5346544E, "ntfs" },
    };
    for (const Known& k : kKnown)
      if ((unsigned long)fsInfo.f_type == k.magic)
        type = k.name;
  }
  if (volumeName) {
    if (volumeNameSize < 1)
      return SetError(ERROR_INSUFFICIENT_BUFFER);
    volumeName[0] = '\0';
  }
  if (serialNumber)
    *serialNumber = DWORD(vfs.f_fsid & 0xFFFFFFFF);
  if (maxComponentLength)
    *maxComponentLength = DWORD(vfs.f_namemax);
  if (fileSystemFlags)
    *fileSystemFlags = 0x1 | 0x2 | 0x4; // case-sensitive search, case-preserved names, Unicode on disk
  if (fileSystemName) {
    std::size_t len = std::strlen(type);
    if (fileSystemNameSize < len + 1)
      return SetError(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(fileSystemName, type, len + 1);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

UINT SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }
