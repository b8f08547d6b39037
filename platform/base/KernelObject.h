#pragma once
// The kernel objects behind handles; private to the platform layer (Handles.cpp, Threads.cpp,
// and areas that keep their own kernel objects, such as files, with a type value of their own).
// Only mutexes, events and threads can be waited for; a wait that names any other object fails.
//
// Every field is guarded by the dispatcher lock (clock_dispatch_mutex). A handle value is the
// object's address; the handle table says which values are open. An object is freed when its
// last reference goes: the open handle, a wait that is in progress, a running thread.

#include <cstdint>

#include "platform/base/Win32Types.h"

enum class KObjectType { Mutex = 1, Event = 2, Thread = 3, Foreign = 4 };

struct KObject {
  KObjectType type;
  int references { 1 };
  int waiters { 0 }; // waits in progress that include this object; state changes wake only then

  explicit KObject(KObjectType t) : type(t) {}
  virtual ~KObject() = default;
};

struct KMutex : KObject {
  KMutex() : KObject(KObjectType::Mutex) {}
  DWORD owner { 0 }; // thread id of the owner; 0 when free
  DWORD count { 0 }; // acquisitions the owner holds
  bool abandoned { false };
};

struct KEvent : KObject {
  KEvent() : KObject(KObjectType::Event) {}
  bool manualReset { false };
  bool signalled { false };
};

struct KThread : KObject {
  KThread() : KObject(KObjectType::Thread) {}
  DWORD threadId { 0 };
  bool ended { false };
  DWORD exitCode { 259 }; // still active
};

// An object of another area (HandleKind in Handles.h).
struct KForeign : KObject {
  KForeign() : KObject(KObjectType::Foreign) {}
  void* object { nullptr };
  const struct HandleKind* kind { nullptr };
};

// With the dispatcher locked: makes the object's address an open handle.
HANDLE kobject_open_locked(KObject* object);
// With the dispatcher locked: the object of an open handle, or null.
KObject* kobject_lookup_locked(HANDLE handle);
// With the dispatcher locked: the handle is no longer open; drops the handle's reference.
void kobject_close_locked(KObject* object);
// With the dispatcher locked: drops one reference and frees the object when it was the last.
void kobject_release_locked(KObject* object);
// With the dispatcher locked: every mutex the thread owns becomes abandoned and free.
void kobject_abandon_mutexes_locked(DWORD threadId);
