#pragma once
// The Win32 file calls the system uses, over POSIX.
//
// Names: the system passes names in the Windows character set (code page 1252); on disk they are
// UTF-8. Every name is converted at this boundary (NativeNames.h). '\' and '/' both separate
// folders; a name is otherwise taken as POSIX takes it (absolute from '/', else relative to the
// current folder). There are no drives: "C:" is an ordinary name here.
//
// Errors: a failing call returns its failure value and sets the calling thread's last error
// (GetLastError) to the Win32 number of the errno that caused it (LastError.h).
// A write past the process's file size limit fails with ERROR_FILE_TOO_LARGE, as any other
// write the file cannot take; it does not end the process.
//
// Attributes: read-only when the owner may not write the entry (no S_IWUSR), hidden for a name
// that starts with '.' (other than "." and ".."), directory, and archive for every other
// entry. A symbolic link reports its target's attributes plus FILE_ATTRIBUTE_REPARSE_POINT, as
// a Windows link does; RemoveDirectoryA removes a link to a folder, not the folder. As on
// Windows, DeleteFileA and RemoveDirectoryA refuse read-only entries.
//
// Not carried over: short 8.3 names (cAlternateFileName stays empty), share modes (files are
// opened without locks, so a second open of a file never fails with a sharing violation),
// volume labels (empty), security attributes and overlapped I/O (both ignored).
//
// Handles: file handles are kernel handles and are closed with CloseHandle (Handles.h); a find
// handle is closed with FindClose. Both may be used from any thread; one handle is used by one
// thread at a time, as on Windows.

#include <climits>
#include <cstdint>

#include "platform/base/Handles.h"
#include "platform/base/LastError.h"
#include "platform/base/Win32Types.h"

// The same declarations as the window layer's, so that both headers can meet in one source.
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using LPDWORD = DWORD*;
using PLONG = LONG*;

constexpr DWORD MAX_PATH = 260;

// The longest path the file layer takes, in letters: the system refuses a path of PATH_MAX bytes
// of UTF-8 (its terminator included) or more, and a letter takes at least one byte there. A field
// that holds a path takes this many, so that any path that works fits in it.
constexpr int kMaxPathLetters = PATH_MAX - 1;

// The longest name of a folder entry as the program holds it, its terminator included: a name on
// disk has at most NAME_MAX (255) bytes, and one byte takes at most 10 in the carried form (a byte
// that is not UTF-8; a letter of 2 to 4 bytes takes 7 to 13). So every entry is listed whole.
constexpr DWORD kMaxEntryNameBytes = NAME_MAX * 10 + 1;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400;
// With OPEN_EXISTING and GENERIC_READ alone, CreateFileA opens a folder (for FlushFileBuffers).
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
// Ours, not Win32's (the value is one Win32 leaves free): CreateFileA opens only a regular file
// under the name given. A symbolic link there is not followed (ERROR_CANT_RESOLVE_FILENAME), and
// a FIFO, device or socket is not opened (ERROR_ACCESS_DENIED); the call never waits for a FIFO's
// other end. For files a program keeps by name in a folder where someone else may have put
// another entry under that name: nothing is then read or written through it. Links in the
// folders above the name are followed as always.
constexpr DWORD FILE_FLAG_PLAIN_FILE_ONLY = 0x00400000;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

constexpr DWORD LOCKFILE_FAIL_IMMEDIATELY = 0x00000001;
constexpr DWORD LOCKFILE_EXCLUSIVE_LOCK = 0x00000002;

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
constexpr UINT SEM_NOOPENFILEERRORBOX = 0x8000;

// Win32 errors these calls report beyond LastError.h.
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_BAD_PATHNAME = 161;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_DIRECTORY = 267;

struct SECURITY_ATTRIBUTES;
struct OVERLAPPED;

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes { 0 };
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh { 0 };
  DWORD nFileSizeLow { 0 };
  DWORD dwReserved0 { 0 };
  DWORD dwReserved1 { 0 };
  char cFileName[kMaxEntryNameBytes] {}; // more than MAX_PATH: see kMaxEntryNameBytes
  char cAlternateFileName[14] {};
};

// Opens or creates a file. access: GENERIC_READ and/or GENERIC_WRITE; creation: CREATE_NEW,
// CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS or TRUNCATE_EXISTING. CREATE_ALWAYS and OPEN_ALWAYS
// on an existing file succeed with the last error ERROR_ALREADY_EXISTS, otherwise 0. A folder
// cannot be opened (ERROR_ACCESS_DENIED), except for reading with FILE_FLAG_BACKUP_SEMANTICS
// and OPEN_EXISTING: such a handle serves FlushFileBuffers, which brings the folder's entries to
// the disk. FILE_ATTRIBUTE_READONLY in attributes creates the file without write permission;
// FILE_FLAG_PLAIN_FILE_ONLY opens nothing but a regular file (above). INVALID_HANDLE_VALUE on
// failure.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security, DWORD creation,
  DWORD attributes, HANDLE templateFile);
// Reads up to toRead bytes; TRUE with fewer (0 at the end) when the file ends first.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, OVERLAPPED* overlapped);
// Writes all bytes; FALSE with ERROR_DISK_FULL and the count written when the disk fills.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, OVERLAPPED* overlapped);
// Moves the file pointer; with distanceHigh null the distance is a signed 32-bit value and the
// new position must fit 32 bits. Returns the low word of the new position (the high word into
// distanceHigh); INVALID_SET_FILE_POINTER with the last error set on failure (the last error is
// 0 on success, as that value is also a valid low word).
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method);
// The size's low word (the high word into sizeHigh); INVALID_FILE_SIZE and the last error on
// failure (the last error is 0 on success).
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
// Makes the file end at its file pointer. A file that grows gets the room for its new bytes
// (which read as zeros) at once, as on Windows, so that later writes into it cannot find the disk
// full: FALSE with ERROR_DISK_FULL when the disk has no room, ERROR_FILE_TOO_LARGE past the
// process's file size limit, and the file as it was. Where the file system cannot set room aside,
// the file only grows.
BOOL SetEndOfFile(HANDLE file);

// Brings what was written through any handle of the file to the disk (its data and size, as
// fdatasync; for a folder its entries). A file that cannot be synced (not a disk file) counts as
// synced.
BOOL FlushFileBuffers(HANDLE file);

// Locks the file for this handle against every other handle of it, in this process or another
// (an advisory lock of the whole file, flock: any byte range locks the whole file, and only
// other lockers are kept out, not readers or writers). LOCKFILE_EXCLUSIVE_LOCK takes it alone,
// else it is shared; LOCKFILE_FAIL_IMMEDIATELY fails with ERROR_LOCK_VIOLATION when another
// handle holds it, else the call waits. The lock ends with UnlockFileEx, with the handle, or with
// the process, however it ends.
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, OVERLAPPED* overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, OVERLAPPED* overlapped);

// What GetFileInformationByHandleEx tells; only the file's identity (FileIdInfo) is given here.
enum FILE_INFO_BY_HANDLE_CLASS { FileIdInfo = 18 };
struct FILE_ID_128 {
  BYTE Identifier[16] {};
};
// VolumeSerialNumber: the file system holding the file, as the system numbers it while it is
// mounted (st_dev); FileId: the file within it (its inode number in the first eight bytes, least
// significant first, the rest zero). Two handles name one file exactly when both are equal, also
// where the file was reached through links or renamed meanwhile.
struct FILE_ID_INFO {
  ULONGLONG VolumeSerialNumber { 0 };
  FILE_ID_128 FileId;
};
// Fills info (of size bytes) for the file of the handle; FileIdInfo only (ERROR_INVALID_PARAMETER
// for any other class or a size that does not fit).
BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info, DWORD size);

// Lists the entries of a folder that match the name part of pattern ("*" and "?", compared
// without regard to ASCII case; "*.*" matches every name). A name part without wildcards looks
// that one entry up. Wildcard listings report "." and ".." first, then the names in a fixed
// order (case-insensitive, then by byte). ERROR_FILE_NOT_FOUND when nothing matches,
// ERROR_PATH_NOT_FOUND when the folder is missing.
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
// The next entry; FALSE with ERROR_NO_MORE_FILES at the end.
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// ERROR_ALREADY_EXISTS when the name exists.
BOOL CreateDirectoryA(LPCSTR name, SECURITY_ATTRIBUTES* security);
// ERROR_DIR_NOT_EMPTY for a folder with entries.
BOOL RemoveDirectoryA(LPCSTR name);
BOOL DeleteFileA(LPCSTR name);
// Renames a file or folder. Without MOVEFILE_REPLACE_EXISTING an existing target gives
// ERROR_ALREADY_EXISTS; with it a read-only target file gives ERROR_ACCESS_DENIED, as on Windows.
// Across file systems a file is copied and the original deleted only with MOVEFILE_COPY_ALLOWED
// (else ERROR_NOT_SAME_DEVICE). MOVEFILE_WRITE_THROUGH returns only once the move is on the disk:
// the file's bytes (across file systems: the copy's) are synced before it gets the new name and
// the target's folder after it; a failed sync fails the call with the target as it was.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
// MoveFileExA with MOVEFILE_COPY_ALLOWED: never replaces an existing target.
BOOL MoveFileA(LPCSTR from, LPCSTR to);
// Copies a file with its permissions and last write time. The copy is written beside the target
// under a temporary name and renamed into place, so a failure leaves no partial target. A target
// that is a symbolic link gets the linked file replaced; the link stays.
// failIfExists: ERROR_FILE_EXISTS when the target exists.
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists);

// The absolute form of a name: a relative name joined to the current folder, "." and ".."
// components resolved as text, separators written as '/' and runs of them joined. Returns the
// length written without the terminator, or, when the buffer is too small, the size needed
// including the terminator (the buffer is then left alone); 0 with the last error on failure.
// filePart (optional) receives the start of the last component, or null when the result ends
// with a separator.
DWORD GetFullPathNameA(LPCSTR name, DWORD bufferSize, LPSTR buffer, LPSTR* filePart);
// The program's own file (module null) in the Windows character set. A buffer too small gets
// the name cut to size - 1 characters, the result is size and the last error
// ERROR_INSUFFICIENT_BUFFER. Other modules: 0 with ERROR_INVALID_HANDLE.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// Facts of the file system holding root (a folder; null means the current one): serial number
// and name length limit from statvfs; the volume label is empty; the file-system name is the
// kernel's type for the common ones ("ext4", "tmpfs", ...), else "unknown".
BOOL GetVolumeInformationA(LPCSTR root, LPSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
  LPDWORD maxComponentLength, LPDWORD fileSystemFlags, LPSTR fileSystemName, DWORD fileSystemNameSize);
// Records the error mode and returns the previous one. There are no critical-error dialogs here,
// so the mode changes nothing else.
UINT SetErrorMode(UINT mode);
