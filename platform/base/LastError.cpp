#include "platform/base/LastError.h"

#include <cerrno>
#include <cstring>

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

struct ErrnoMapping {
  int errnoValue;
  DWORD win32Error;
};

// errno values to Win32 errors. The first entry of a Win32 error also gives its text (unless
// kTextMap names another), so the errno whose text reads best comes first.
constexpr ErrnoMapping kErrnoMap[] = {
  { ENOENT, ERROR_FILE_NOT_FOUND },
  { ENOTDIR, ERROR_PATH_NOT_FOUND },
  { EMFILE, ERROR_TOO_MANY_OPEN_FILES },
  { ENFILE, ERROR_TOO_MANY_OPEN_FILES },
  { EACCES, ERROR_ACCESS_DENIED },
  { EPERM, ERROR_ACCESS_DENIED },
  { EISDIR, ERROR_ACCESS_DENIED },
  { EBADF, ERROR_INVALID_HANDLE },
  { ENOMEM, ERROR_NOT_ENOUGH_MEMORY },
  { ENOBUFS, ERROR_NOT_ENOUGH_MEMORY },
  { ENOEXEC, ERROR_BAD_FORMAT },
  { EXDEV, ERROR_NOT_SAME_DEVICE },
  { EROFS, ERROR_WRITE_PROTECT },
  { ENODEV, ERROR_NOT_READY },
  { ENXIO, ERROR_NOT_READY },
  { ETXTBSY, ERROR_SHARING_VIOLATION },
  { ENOLCK, ERROR_LOCK_VIOLATION },
  { EOPNOTSUPP, ERROR_NOT_SUPPORTED },
  { EEXIST, ERROR_FILE_EXISTS },
  { EINVAL, ERROR_INVALID_PARAMETER },
  { EPIPE, ERROR_BROKEN_PIPE },
  { ENOSPC, ERROR_DISK_FULL },
  { EDQUOT, ERROR_DISK_FULL },
  { ENOSYS, ERROR_CALL_NOT_IMPLEMENTED },
  { ECHILD, ERROR_WAIT_NO_CHILDREN },
  { ESPIPE, ERROR_SEEK_ON_DEVICE },
  { ENOTEMPTY, ERROR_DIR_NOT_EMPTY },
  { EBUSY, ERROR_BUSY },
  { ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE },
  { EFBIG, ERROR_FILE_TOO_LARGE },
  { EFAULT, ERROR_INVALID_ADDRESS },
  { EOVERFLOW, ERROR_ARITHMETIC_OVERFLOW },
  { ECANCELED, ERROR_OPERATION_ABORTED },
  { EINTR, ERROR_OPERATION_ABORTED },
  { EILSEQ, ERROR_NO_UNICODE_TRANSLATION },
  { EIO, ERROR_IO_DEVICE },
  { EDEADLK, ERROR_POSSIBLE_DEADLOCK },
  { EMLINK, ERROR_TOO_MANY_LINKS },
  { ETIMEDOUT, ERROR_TIMEOUT },
  { ELOOP, ERROR_CANT_RESOLVE_FILENAME },
  { ENOTTY, ERROR_INVALID_FUNCTION },
};

// Win32 errors whose text is another errno's than the first that gives them, and those that no
// errno produces. ERROR_PATH_NOT_FOUND comes from ENOTDIR only where a file stands in a folder's
// place; the file layer gives it mostly for an ENOENT whose folder is missing, and either way
// the path names something that is not there.
constexpr ErrnoMapping kTextMap[] = {
  { ENOENT, ERROR_PATH_NOT_FOUND },
  { EEXIST, ERROR_ALREADY_EXISTS },
  { ENOMEM, ERROR_OUTOFMEMORY },
};

struct OwnText {
  DWORD win32Error;
  const char* text;
};

// Texts for the Win32 errors that our layer reports without an errno behind them.
constexpr OwnText kOwnTexts[] = {
  { ERROR_SUCCESS, "Success" },
  { ERROR_NO_MORE_FILES, "No more files" },
  { ERROR_HANDLE_EOF, "End of file reached" },
  { ERROR_WRITE_FAULT, "Write fault" },
  { ERROR_INSUFFICIENT_BUFFER, "Buffer too small" },
  { ERROR_MR_MID_NOT_FOUND, "No message text for this error number" },
  { ERROR_NAME_MATCHES_SEVERAL, "The name matches more than one file: its letters shown as '?' are not known, so "
                                "nothing was opened, replaced or deleted" },
  { ERROR_NAME_LETTERS_UNKNOWN, "The name has letters shown as '?' that are not known, so no file is made under it" },
};

const char* TextOf(DWORD error, char* scratch, std::size_t scratchSize)
{
  for (const OwnText& own : kOwnTexts)
    if (own.win32Error == error)
      return own.text;
  int errnoValue = 0;
  for (const ErrnoMapping& m : kTextMap)
    if (m.win32Error == error) {
      errnoValue = m.errnoValue;
      break;
    }
  if (errnoValue == 0)
    for (const ErrnoMapping& m : kErrnoMap)
      if (m.win32Error == error) {
        errnoValue = m.errnoValue;
        break;
      }
  if (errnoValue == 0 && (error & kErrnoErrorBit) != 0 && (error & ~kErrnoErrorBit) < 0x10000)
    errnoValue = int(error & ~kErrnoErrorBit);
  if (errnoValue == 0)
    return nullptr;
  // The GNU strerror_r returns its text, which need not be in the scratch buffer.
  return strerror_r(errnoValue, scratch, scratchSize);
}

} // namespace

DWORD GetLastError() { return t_lastError; }

void SetLastError(DWORD error) { t_lastError = error; }

DWORD win32_error_from_errno(int error)
{
  if (error == 0)
    return ERROR_SUCCESS;
  for (const ErrnoMapping& m : kErrnoMap)
    if (m.errnoValue == error)
      return m.win32Error;
  return kErrnoErrorBit | DWORD(error & 0xFFFF);
}

void set_last_error_from_errno(int error) { SetLastError(win32_error_from_errno(error)); }

DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
  va_list* arguments)
{
  (void)source;
  (void)languageId;
  (void)arguments;
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (flags & (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) != 0 || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char scratch[256];
  const char* text = TextOf(messageId, scratch, sizeof scratch);
  if (!text || !*text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  std::size_t length = std::strlen(text);
  if (length + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text, length + 1);
  return DWORD(length);
}
