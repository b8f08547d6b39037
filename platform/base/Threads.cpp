/*
 * Runs Win32-style threads on detached POSIX threads and thread-local slots on pthread keys.
 * CreateThread opens a handle to a KThread and passes a ThreadStart to Trampoline, which calls the
 * thread function and then publishes the result under the dispatcher lock. The handle and the
 * running thread each hold a reference, so closing the handle early does not free an object that
 * the thread still needs.
 */
#include "platform/base/Threads.h"

#include <atomic>
#include <climits>
#include <mutex>
#include <new>
#include <pthread.h>

#include "platform/base/Clock.h"
#include "platform/base/Handles.h"
#include "platform/base/KernelObject.h"

namespace {

std::atomic<DWORD> g_nextThreadId { 1 };
thread_local DWORD t_threadId { 0 };

// Handed from CreateThread to the new thread, which frees it.
struct ThreadStart {
  LPTHREAD_START_ROUTINE function;
  LPVOID parameter;
  KThread* thread; // the running thread's own reference
  DWORD threadId;
};

void* Trampoline(void* raw)
{
  ThreadStart* start = static_cast<ThreadStart*>(raw);
  // Must precede the function call, or GetCurrentThreadId would draw a second id that differs from
  // the one CreateThread reports.
  t_threadId = start->threadId;
  const DWORD code = start->function(start->parameter);
  {
    // One lock spans all these steps, so a waiter cannot see the thread ended while its mutexes
    // are still owned or its exit code is unset.
    std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
    kobject_abandon_mutexes_locked(start->threadId);
    start->thread->exitCode = code;
    start->thread->ended = true;
    if (start->thread->waiters > 0)
      clock_dispatch_notify_locked();
    // The KThread may be freed here, so nothing may touch it afterwards.
    kobject_release_locked(start->thread);
  }
  delete start;
  return nullptr;
}

} // namespace

DWORD GetCurrentThreadId()
{
  // 0 means no id yet. Threads started by CreateThread already have one, so this serves the
  // others, such as the main thread.
  if (t_threadId == 0)
    t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

HANDLE CreateThread(SECURITY_ATTRIBUTES*, std::size_t stackSize, LPTHREAD_START_ROUTINE function, LPVOID parameter,
                    DWORD flags, DWORD* threadId)
{
  if (!function || flags != 0)
    return nullptr;
  auto* thread = new (std::nothrow) KThread;
  auto* start = new (std::nothrow) ThreadStart;
  if (!thread || !start) {
    // Deleting null does nothing, so this path covers either allocation failing.
    delete thread;
    delete start;
    return nullptr;
  }
  start->function = function;
  start->parameter = parameter;
  start->thread = thread;
  start->threadId = g_nextThreadId.fetch_add(1);
  thread->threadId = start->threadId;
  thread->references = 2; // the handle and the running thread

  HANDLE handle;
  {
    std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
    // Opened before the thread starts, because the thread may finish and drop its reference before
    // pthread_create returns here.
    handle = kobject_open_locked(thread);
  }

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize > 0)
    pthread_attr_setstacksize(&attr, stackSize < std::size_t(PTHREAD_STACK_MIN) ? std::size_t(PTHREAD_STACK_MIN) : stackSize);
  pthread_t id;
  // On success the new thread owns start and may already have deleted it, so the id is read from
  // thread below.
  const int rc = pthread_create(&id, &attr, &Trampoline, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
    --thread->references; // the thread that never ran
    kobject_close_locked(thread); // and the handle's reference, which frees it
    return nullptr;
  }
  if (threadId)
    *threadId = thread->threadId;
  return handle;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
  std::lock_guard<std::mutex> lock(clock_dispatch_mutex());
  KObject* object = kobject_lookup_locked(thread);
  if (!object || object->type != KObjectType::Thread || !exitCode)
    return FALSE;
  *exitCode = static_cast<KThread*>(object)->exitCode;
  return TRUE;
}

DWORD TlsAlloc()
{
  pthread_key_t key;
  // Without a destructor, a pointer left in a slot is not freed when its thread ends.
  if (pthread_key_create(&key, nullptr) != 0)
    return TLS_OUT_OF_INDEXES;
  return DWORD(key);
}

BOOL TlsFree(DWORD index) { return pthread_key_delete(pthread_key_t(index)) == 0 ? TRUE : FALSE; }

LPVOID TlsGetValue(DWORD index) { return pthread_getspecific(pthread_key_t(index)); }

BOOL TlsSetValue(DWORD index, LPVOID value) { return pthread_setspecific(pthread_key_t(index), value) == 0 ? TRUE : FALSE; }
