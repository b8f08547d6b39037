#pragma once
// Threads and thread-local storage.
//
// CreateThread starts a POSIX thread, which has the complete C and C++ runtime of the process
// (errno, locale, thread_local objects) from its first instruction; the system's tasks need
// nothing more. Its handle (Handles.h) is signalled when the thread has ended, and
// GetExitCodeThread reports STILL_ACTIVE until then. Mutexes the thread still owns when its
// function returns are abandoned before the handle is signalled.
//
// Thread ids are numbers of this process, given out from 1 upward the first time a thread asks
// (or when CreateThread starts it); they are never 0 and never reused.

#include <cstddef>

#include "platform/base/Win32Types.h"

struct SECURITY_ATTRIBUTES;

constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

// Starts function(parameter) on a new thread. stackSize 0 takes the default stack; a size
// smaller than the system's minimum is raised to it. flags must be 0 (no suspended start).
// Returns the thread's handle, or null when the thread could not be started.
HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, std::size_t stackSize, LPTHREAD_START_ROUTINE function,
                    LPVOID parameter, DWORD flags, DWORD* threadId);
// The thread's exit code (the function's result) or STILL_ACTIVE; FALSE for a handle that is
// not an open thread handle.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD GetCurrentThreadId();

// Thread-local slots: each holds one pointer per thread, null until set.
DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);
