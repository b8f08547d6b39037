#pragma once
// The current process: its id, its priority class and the operating system's version word.

#include "platform/base/Win32Types.h"

constexpr DWORD IDLE_PRIORITY_CLASS = 0x00000040;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x00004000;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x00000080;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x00000100;

DWORD GetCurrentProcessId();
// The machine's network name (its host name, bytes as the system gives them). size: in, the
// buffer's size; out, the name's length without the terminator, or, when the buffer is too small
// (FALSE, ERROR_BUFFER_OVERFLOW), the size needed with it.
BOOL GetComputerNameA(LPSTR buffer, DWORD* size);
// The pseudo handle that names the calling process (it needs no closing).
HANDLE GetCurrentProcess();

// The class is recorded and applied as a nice value of every thread of the process, relative to
// the nice value the process had when the class was first asked for or set (normal = that
// value, high = 10 below it, ...). Where the system does not permit the change (raising needs a
// privilege), the class is only recorded, as the system would quietly grant less. FALSE for
// another process or an unknown class.
BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
// The recorded class; NORMAL_PRIORITY_CLASS until one is set. 0 for another process.
DWORD GetPriorityClass(HANDLE process);
// How many times SetPriorityClass has changed the process's class (a diagnostic).
DWORD process_priority_class_changes();

// The version word: the major version in the low byte, the minor in the next, the build in the
// high word; the top bit is clear for the NT family, which this layer presents as 6.1.
DWORD GetVersion();
