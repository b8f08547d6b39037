#pragma once
// The calling thread's last Win32 error, the Win32 error numbers our platform layer reports,
// the mapping from POSIX errno values to them, and the system's message texts for them.

#include <cstdarg>

#include "platform/base/Win32Types.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NOT_SAME_DEVICE = 17;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_NOT_READY = 21;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_LOCK_VIOLATION = 33;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_CALL_NOT_IMPLEMENTED = 120;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_WAIT_NO_CHILDREN = 128;
constexpr DWORD ERROR_SEEK_ON_DEVICE = 132;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD ERROR_INVALID_ADDRESS = 487;
constexpr DWORD ERROR_ARITHMETIC_OVERFLOW = 534;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_IO_DEVICE = 1117;
constexpr DWORD ERROR_POSSIBLE_DEADLOCK = 1131;
constexpr DWORD ERROR_TOO_MANY_LINKS = 1142;
constexpr DWORD ERROR_TIMEOUT = 1460;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// An errno value without a Win32 counterpart travels as this bit (the range Win32 leaves to
// applications) plus the errno value, so that its text can still be found.
constexpr DWORD kErrnoErrorBit = 0x20000000;

// Errors of names with letters that are not known (CodePage1252.h), in the same range above the
// errno values. A name of the system whose letters shown as '?' fit more than one entry of its
// folder; a new file that would get a '?' in place of a letter that is not known.
constexpr DWORD ERROR_NAME_MATCHES_SEVERAL = kErrnoErrorBit | 0x10001;
constexpr DWORD ERROR_NAME_LETTERS_UNKNOWN = kErrnoErrorBit | 0x10002;

// The calling thread's last error; each thread has its own, 0 when a thread starts.
DWORD GetLastError();
void SetLastError(DWORD error);

// The Win32 error number for a POSIX errno value: ENOENT gives ERROR_FILE_NOT_FOUND, EACCES
// ERROR_ACCESS_DENIED, EEXIST ERROR_FILE_EXISTS (CreateDirectoryA reports
// ERROR_ALREADY_EXISTS itself), ENOSPC ERROR_DISK_FULL and so on; 0 gives 0.
DWORD win32_error_from_errno(int error);
// SetLastError(win32_error_from_errno(error)).
void set_last_error_from_errno(int error);

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

// The system's message text for a Win32 error number (FORMAT_MESSAGE_FROM_SYSTEM; inserts are
// never expanded, the language is the system's): the C runtime's text of the matching errno
// value, or a text of our own for the numbers that have none. Writes at most size - 1
// characters and a terminator and returns the characters written. 0 with the last error set
// when the number has no text (ERROR_MR_MID_NOT_FOUND), the buffer is too small
// (ERROR_INSUFFICIENT_BUFFER) or the flags ask for anything else (ERROR_INVALID_PARAMETER).
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
  va_list* arguments);
