/*
 * Implements mutexes, events and waits over reference-counted kernel objects whose state changes
 * under one dispatcher lock. A handle is the object's own address and is valid only while that
 * address is in the open set, so calls that are given a handle look it up before touching the
 * object. Waits run through WaitCore, which pins the objects, then alternates between trying to
 * take them and sleeping until something changes or the deadline passes. Calls that make an object
 * available notify the dispatcher if the object has waiters. Functions ending in _locked need the
 * lock held by their caller.
 */
#include "platform/base/Handles.h"

#include <new>
#include <unordered_set>

#include "platform/base/Clock.h"
#include "platform/base/KernelObject.h"
#include "platform/base/LastError.h"
#include "platform/base/Threads.h"

namespace {

// Both sets are guarded by the dispatcher lock and live for the whole process.
struct HandleTable {
  std::unordered_set<KObject*> open;      // objects with an open handle
  // Kept apart from open because a mutex whose handle was closed lives on while a wait refers to
  // it, and the end of its owner must still reach that wait.
  std::unordered_set<KMutex*> liveMutexes; // every mutex not yet freed, for abandonment
};

HandleTable& Table()
{
  // Never deleted, so a ThreadExitAbandoner or a late CloseHandle during process exit still finds
  // the sets.
  static HandleTable* table = new HandleTable;
  return *table;
}

// Abandons what a thread that was not started by CreateThread still owns when it ends (threads
// of CreateThread do so themselves before their handle is signalled). Made on a thread's first
// acquisition of a mutex.
struct ThreadExitAbandoner {
  ~ThreadExitAbandoner()
  {
    std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
    kobject_abandon_mutexes_locked(GetCurrentThreadId());
  }
};

// The thread_local is built on a thread's first pass and its destructor runs when that thread
// ends; later passes add nothing.
void NoteMutexOwner()
{
  static thread_local ThreadExitAbandoner abandoner;
  (void)abandoner;
}

// Only reads state, so that a wait for all can check every object before it changes one. It writes
// *abandoned for mutexes alone; callers preset it to false.
bool CanAcquire(const KObject* object, DWORD self, bool* abandoned)
{
  switch (object->type) {
  case KObjectType::Mutex: {
    auto* m = static_cast<const KMutex*>(object);
    *abandoned = m->abandoned;
    return m->owner == 0 || m->owner == self;
  }
  case KObjectType::Event:
    return static_cast<const KEvent*>(object)->signalled;
  case KObjectType::Thread:
    return static_cast<const KThread*>(object)->ended;
  case KObjectType::Foreign:
    return false;
  }
  return false;
}

void Acquire(KObject* object, DWORD self)
{
  switch (object->type) {
  case KObjectType::Mutex: {
    auto* m = static_cast<KMutex*>(object);
    NoteMutexOwner();
    m->owner = self;
    ++m->count;
    // Only the first acquirer learns of the abandonment, so the flag must be read by CanAcquire
    // before this clears it.
    m->abandoned = false;
    break;
  }
  case KObjectType::Event: {
    auto* e = static_cast<KEvent*>(object);
    // The signal is used up under the same lock as the test, so however many waiters wake, one
    // gets through.
    if (!e->manualReset)
      e->signalled = false;
    break;
  }
  case KObjectType::Thread:
  case KObjectType::Foreign:
    break;
  }
}

// Mutexes, events and threads; objects of other areas (files, foreign objects) are not.
bool IsWaitable(const KObject* object)
{
  return object->type == KObjectType::Mutex || object->type == KObjectType::Event || object->type == KObjectType::Thread;
}

bool TestCondition(const WaitCondition* condition) { return condition && condition->test && condition->test(condition->context); }

// With the dispatcher locked: acquires what the wait asks for when it can be had now.
bool TrySatisfy(KObject* const* objects, DWORD count, bool waitAll, const WaitCondition* condition, DWORD self,
                DWORD* result)
{
  // The first object that can be had wins and the later ones stay untouched: an abandoned mutex at
  // index 1 gives 0x80 + 1 = 0x81.
  if (!waitAll) {
    for (DWORD i = 0; i < count; ++i) {
      bool abandoned = false;
      if (CanAcquire(objects[i], self, &abandoned)) {
        Acquire(objects[i], self);
        *result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
        return true;
      }
    }
    if (TestCondition(condition)) {
      *result = WAIT_OBJECT_0 + count;
      return true;
    }
    return false;
  }
  // The value count stands for "none abandoned", since valid indexes end at count - 1.
  DWORD firstAbandoned = count;
  for (DWORD i = 0; i < count; ++i) {
    bool abandoned = false;
    if (!CanAcquire(objects[i], self, &abandoned))
      return false;
    if (abandoned && firstAbandoned == count)
      firstAbandoned = i;
  }
  // Tested before anything is acquired, so a condition that fails leaves every object as it was.
  // Without a condition the handles alone decide.
  if (condition && !TestCondition(condition))
    return false;
  // The lock has been held since the checks above, so their answers still hold and no acquisition
  // can fail halfway.
  for (DWORD i = 0; i < count; ++i)
    Acquire(objects[i], self);
  *result = firstAbandoned < count ? WAIT_ABANDONED_0 + firstAbandoned : WAIT_OBJECT_0;
  return true;
}

DWORD WaitCore(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, const WaitCondition* condition,
               bool allowNoHandles)
{
  if ((count == 0 && !allowNoHandles) || count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  KObject* objects[MAXIMUM_WAIT_OBJECTS];
  std::unique_lock<std::mutex> lock(clock_dispatch_mutex());
  for (DWORD i = 0; i < count; ++i) {
    objects[i] = kobject_lookup_locked(handles[i]);
    if (!objects[i] || !IsWaitable(objects[i])) {
      // Undoes only the entries before i; entry i was not yet counted.
      for (DWORD j = 0; j < i; ++j) {
        --objects[j]->waiters;
        kobject_release_locked(objects[j]);
      }
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    ++objects[i]->references; // the wait's own reference, see the header
    // Tells ReleaseMutex, SetEvent and the abandonment of mutexes whether a notification is
    // needed. A handle listed twice is counted twice here and undone twice below.
    ++objects[i]->waiters;
  }
  const DWORD self = GetCurrentThreadId();
  // In microseconds, widened before multiplying: 5000 ms adds 5,000,000, while a 32-bit product
  // would overflow above 4,294,967 ms, about 71 minutes.
  const std::uint64_t deadline = milliseconds == INFINITE ? UINT64_MAX : clock_now_us() + std::uint64_t(milliseconds) * 1000u;
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    // Tried before the clock is read, so a wait of 0 ms still takes an object that is available
    // now.
    if (TrySatisfy(objects, count, waitAll != FALSE, condition, self, &result))
      break;
    if (clock_now_us() >= deadline) {
      result = WAIT_TIMEOUT;
      break;
    }
    // Waking does not prove that these objects are free, as another thread may have taken them
    // first, so the loop tests again.
    clock_dispatch_sleep(lock, deadline);
  }
  // Still under the lock. The release may delete an object whose handle was closed during the
  // wait.
  for (DWORD i = 0; i < count; ++i) {
    --objects[i]->waiters;
    kobject_release_locked(objects[i]);
  }
  return result;
}

// The type check is what makes the downcast valid. The pointer may be used only while the lock is
// held.
template <typename T> T* LookupAs(HANDLE handle, KObjectType type)
{
  KObject* object = kobject_lookup_locked(handle);
  return object && object->type == type ? static_cast<T*>(object) : nullptr;
}

} // namespace

// Adds no reference: the one that kobject_close_locked gives up must already be counted in the
// object.
HANDLE kobject_open_locked(KObject* object)
{
  Table().open.insert(object);
  if (object->type == KObjectType::Mutex)
    Table().liveMutexes.insert(static_cast<KMutex*>(object));
  return object;
}

KObject* kobject_lookup_locked(HANDLE handle)
{
  auto* object = static_cast<KObject*>(handle);
  // Only the address is compared, so a value that is not in the set is never dereferenced.
  return Table().open.count(object) ? object : nullptr;
}

void kobject_close_locked(KObject* object)
{
  // The handle becomes invalid at once, even when waits keep the object alive.
  Table().open.erase(object);
  kobject_release_locked(object);
}

void kobject_release_locked(KObject* object)
{
  if (--object->references > 0)
    return;
  // Removed before the delete, so the scan for abandoned mutexes never meets a freed one.
  if (object->type == KObjectType::Mutex)
    Table().liveMutexes.erase(static_cast<KMutex*>(object));
  delete object;
}

void kobject_abandon_mutexes_locked(DWORD threadId)
{
  bool changed = false;
  for (KMutex* m : Table().liveMutexes) {
    if (m->owner == threadId) {
      m->owner = 0;
      // Drops all nested acquisitions together: a mutex taken three times goes from 3 to 0.
      m->count = 0;
      m->abandoned = true;
      changed = changed || m->waiters > 0;
    }
  }
  if (changed)
    clock_dispatch_notify_locked();
}

HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL initialOwner, LPCSTR)
{
  auto* m = new (std::nothrow) KMutex;
  if (!m)
    return nullptr;
  std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
  if (initialOwner) {
    // No wait ran Acquire for this ownership, so the thread's exit hook is set up here.
    NoteMutexOwner();
    m->owner = GetCurrentThreadId();
    m->count = 1;
  }
  return kobject_open_locked(m);
}

BOOL ReleaseMutex(HANDLE mutex)
{
  std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
  auto* m = LookupAs<KMutex>(mutex, KObjectType::Mutex);
  if (!m || m->owner != GetCurrentThreadId() || m->count == 0)
    return FALSE;
  // A mutex taken twice stays owned after the first release (2 to 1); the second frees it and
  // wakes waiters.
  if (--m->count == 0) {
    m->owner = 0;
    if (m->waiters > 0)
      clock_dispatch_notify_locked();
  }
  return TRUE;
}

HANDLE CreateEventA(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, LPCSTR)
{
  auto* e = new (std::nothrow) KEvent;
  if (!e)
    return nullptr;
  e->manualReset = manualReset != FALSE;
  e->signalled = initialState != FALSE;
  std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
  return kobject_open_locked(e);
}

BOOL SetEvent(HANDLE event)
{
  std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
  auto* e = LookupAs<KEvent>(event, KObjectType::Event);
  if (!e)
    return FALSE;
  // Signals do not add up: two calls before a wait let one waiter through an auto-reset event.
  if (!e->signalled) {
    e->signalled = true;
    if (e->waiters > 0)
      clock_dispatch_notify_locked();
  }
  return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
  std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
  auto* e = LookupAs<KEvent>(event, KObjectType::Event);
  if (!e)
    return FALSE;
  // No notification, since a reset cannot end a wait.
  e->signalled = false;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) { return WaitCore(1, &handle, FALSE, milliseconds, nullptr, false); }

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
  return WaitCore(count, handles, waitAll, milliseconds, nullptr, false);
}

DWORD WaitForMultipleObjectsOrCondition(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                        const WaitCondition* condition)
{
  return WaitCore(count, handles, waitAll, milliseconds, condition, true);
}

void handles_wake_waiters() { clock_wake_all(); }

BOOL CloseHandle(HANDLE handle)
{
  std::unique_lock<std::mutex> lock(clock_dispatch_mutex());
  KObject* object = kobject_lookup_locked(handle);
  if (!object) {
    lock.unlock();
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (object->type == KObjectType::Foreign) {
    // Nothing else holds a foreign object (it cannot be waited for), so it goes now; its own
    // close runs outside the dispatcher, since it may block (a file being flushed).
    auto* foreign = static_cast<KForeign*>(object);
    // Copied out first, because closing the handle may delete the wrapper that holds them.
    void* inner = foreign->object;
    const HandleKind* kind = foreign->kind;
    kobject_close_locked(object);
    lock.unlock();
    if (kind && kind->close)
      kind->close(inner);
    return TRUE;
  }
  kobject_close_locked(object);
  return TRUE;
}

HANDLE handles_open_object(void* object, const HandleKind* kind)
{
  auto* foreign = new (std::nothrow) KForeign;
  if (!foreign)
    return nullptr;
  foreign->object = object;
  foreign->kind = kind;
  std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
  return kobject_open_locked(foreign);
}

void* handles_object(HANDLE handle, const HandleKind* kind)
{
  std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
  auto* foreign = LookupAs<KForeign>(handle, KObjectType::Foreign);
  // Kinds are compared by address, so a copy of a HandleKind with equal contents does not match.
  return foreign && foreign->kind == kind ? foreign->object : nullptr;
}
