#pragma once
// The error numbers of the file-system layer and their conversions.
//
// Two code spaces: the file-system codes (fs codes) that the file-system services return, and the
// program-wide system error codes in which the directory search reports its state and the path
// check its result. Win32 errors map to fs codes by table, fs codes to system codes one to one,
// and system codes back to fs codes by a second table.

#include "platform/base/Win32Types.h"

// fs codes.
constexpr int kFsOk = 0;
constexpr int kFsUnknown = -1;
constexpr int kFsInvalidArgument = -10;
constexpr int kFsNotSupported = -11;
constexpr int kFsInvalidName = -12;
constexpr int kFsInvalidHandle = -13;
constexpr int kFsOutOfResources = -20;
constexpr int kFsAccessDenied = -21;
constexpr int kFsWriteProtected = -22;
constexpr int kFsIoFailure = -30;
constexpr int kFsNotReady = -31;
constexpr int kFsMediumError = -32;
constexpr int kFsUnrecognisedVolume = -33;
constexpr int kFsNotFound = -40;
constexpr int kFsAlreadyExists = -41;
constexpr int kFsEndOfData = -42;
constexpr int kFsDiskFull = -43;
constexpr int kFsSystemOnly = -80; // reached only from system codes
constexpr int kFsCancelled = -90;

// System error codes that the file-system layer itself produces or tests for.
constexpr int kSysErrUnknown = -11000;
constexpr int kSysErrBadShare = -102;
constexpr int kSysErrInvalidName = -135;
constexpr int kSysErrBadPattern = -140;
constexpr int kSysErrNotFound = -142;
constexpr int kSysErrNoMemory = -233;

int win32_error_to_fs_error(DWORD win32Error);
int fs_error_to_sys_error(int fsCode);
int sys_error_to_fs_error(int sysCode);
int win32_error_to_sys_error(DWORD win32Error);
// win32_error_to_fs_error of the calling thread's last Win32 error.
int fs_last_error();
