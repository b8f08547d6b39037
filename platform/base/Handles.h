#pragma once
// Kernel handles and waits: mutexes, auto- and manual-reset events, thread handles (Threads.h),
// WaitForSingleObject, WaitForMultipleObjects and CloseHandle.
//
// Every handle is a reference to a kernel object of this process. The objects' states are kept
// under the dispatcher lock of Clock.h, and every wait sleeps on the dispatcher, so a timed wait
// follows the process clock: with the virtual clock it ends when a test steps the clock past its
// deadline, never by itself. A wait holds a reference to each object it waits for, so closing a
// handle while another thread waits on it is harmless.
//
// Semantics:
// - A mutex is owned by one thread and counts its acquisitions; its owner may take it again
//   without waiting. When the owner thread ends while holding it, the mutex is abandoned: the
//   next wait that acquires it returns WAIT_ABANDONED_0 + index and owns it (abandoned counts as
//   acquired).
// - An auto-reset event lets exactly one wait through and resets itself; a manual-reset event
//   stays signalled until ResetEvent.
// - A thread handle is signalled once the thread has ended.
// - Waiting for all acquires all objects at once, only when every one of them can be acquired.
//
// Waiting for handles plus a condition of one's own (message queues): use
// WaitForMultipleObjectsOrCondition with a WaitCondition whose test reads the caller's state.
// The test runs with the dispatcher locked, so it must be quick, must not block and must not
// call any function of this header. Whoever changes that state afterwards calls
// handles_wake_waiters(), which makes every waiter test again; since the waiter tests with the
// dispatcher locked and the waker takes the same lock, no wake-up is lost between the test and
// the sleep.

#include "platform/base/Win32Types.h"

struct SECURITY_ATTRIBUTES;

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// The handle value that names no object (also the current-process pseudo handle).
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// A new mutex, owned by the calling thread once when initialOwner is set. The name is not
// shared between calls: every call makes a new mutex. Null when out of memory.
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCSTR name);
// Gives up one acquisition; FALSE when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

// A new event, manual-reset or auto-reset, signalled or not. The name is not shared.
HANDLE CreateEventA(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits for one object; WAIT_OBJECT_0, WAIT_ABANDONED_0, WAIT_TIMEOUT or WAIT_FAILED (not a
// handle of this layer). milliseconds INFINITE waits without limit; 0 only polls.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Waits for any (the lowest index that is signalled wins) or all of count objects, 1 to
// MAXIMUM_WAIT_OBJECTS. Returns WAIT_OBJECT_0 + index (any) or WAIT_OBJECT_0 (all), the
// WAIT_ABANDONED_0 forms when an abandoned mutex was acquired, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// An extra wake-up condition of a wait (see the top of this header).
struct WaitCondition {
  bool (*test)(void* context) { nullptr };
  void* context { nullptr };
};
// WaitForMultipleObjects that also ends when the condition holds. count may be 0 here. Waiting
// for any: the handles are tested first, then the condition, which gives WAIT_OBJECT_0 + count.
// Waiting for all: it ends when every handle can be acquired and the condition holds at once,
// and returns WAIT_OBJECT_0 (or the abandoned form). A null condition is never met.
DWORD WaitForMultipleObjectsOrCondition(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                        const WaitCondition* condition);
// Makes every waiter test its state again; call after changing what a WaitCondition reads.
void handles_wake_waiters();

// Closes a handle of this layer; the object lives on while a wait or a running thread holds it.
// FALSE for a handle that is not open.
BOOL CloseHandle(HANDLE handle);

// Objects of other areas (files, ...) behind handles that CloseHandle closes. Each area has one
// static HandleKind; its close function frees the object when the handle is closed (called with
// no lock of this layer held). Such handles are not waitable: a wait for one fails.
struct HandleKind {
  const char* name { nullptr };
  void (*close)(void* object) { nullptr };
};
// A new handle for the object; null when out of memory (the object is then not closed).
HANDLE handles_open_object(void* object, const HandleKind* kind);
// The object behind an open handle of that kind; null for any other handle. The caller uses it
// only while the handle stays open (one thread uses one handle at a time, as on Windows).
void* handles_object(HANDLE handle, const HandleKind* kind);
