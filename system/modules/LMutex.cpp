#include "system/modules/LMutex.h"

#include <mutex>

#include "platform/base/Handles.h"
#include "platform/base/Threads.h"

constinit LMutex SysLock;
constinit LMutex HMemLock;

namespace {

// Set once SysLock's record is valid; the once flag makes every other first user wait for the
// one that creates it, without touching SysLock itself.
std::atomic<bool> g_sysLockReady { false };
std::once_flag g_sysLockOnce;

std::int32_t CurrentThread() { return std::int32_t(GetCurrentThreadId()); }

} // namespace

void LMutex::CreateSysLock()
{
  SysLock.m_handle = CreateMutexA(nullptr, FALSE, nullptr);
  SysLock.m_owner.store(-1, std::memory_order_relaxed);
  SysLock.m_depth.store(0, std::memory_order_relaxed);
  SysLock.m_magic.store(LMutex::kMagic, std::memory_order_release);
  g_sysLockReady.store(true, std::memory_order_release);
}

void LMutex::Init(const char* name)
{
  if (!g_sysLockReady.load(std::memory_order_acquire))
    std::call_once(g_sysLockOnce, &LMutex::CreateSysLock);
  if (this == &SysLock)
    return;
  m_handle = CreateMutexA(nullptr, FALSE, name);
  m_owner.store(-1, std::memory_order_relaxed);
  m_depth.store(0, std::memory_order_relaxed);
  m_magic.store(kMagic, std::memory_order_release);
}

void LMutex::InitOnFirstUse()
{
  static std::mutex* const guard = new std::mutex; // never destroyed: locks are used at exit
  std::lock_guard<std::mutex> lock(*guard);
  if (!IsInitialised())
    Init(nullptr);
}

void LMutex::Close()
{
  if (!IsInitialised())
    return;
  m_magic.store(0, std::memory_order_release);
  CloseHandle(m_handle);
  m_handle = nullptr;
}

bool LMutex::IsOwnedByCurrentThread() const { return IsInitialised() && Owner() == CurrentThread(); }

std::int32_t LMutex::TryLock(std::int32_t ticks)
{
  if (!IsInitialised())
    InitOnFirstUse();
  const std::int32_t self = CurrentThread();

  // Anything but a time-out counts as acquired, an abandoned mutex included.
  DWORD result = WaitForSingleObject(m_handle, 0);
  if (result == WAIT_TIMEOUT) {
    if (ticks <= 0)
      return 0;
    const DWORD ms = std::uint32_t(ticks) <= kMaxTimedTicks ? DWORD(ticks) * 10u : INFINITE;
    if (this != &SysLock && SysLock.Owner() == self) {
      // Rule 1: give SysLock away and wait until both can be had together.
      std::int32_t savedDepth = 0;
      SysLock.UnlockAll(&savedDepth);
      const HANDLE both[2] = { m_handle, SysLock.m_handle };
      result = WaitForMultipleObjects(2, both, TRUE, ms);
      SysLock.Relock(savedDepth);
      if (result == WAIT_TIMEOUT)
        return 0;
      // The joint wait took SysLock once beyond the depth that Relock restored.
      if (result != WAIT_FAILED)
        ReleaseMutex(SysLock.m_handle);
    } else {
      result = WaitForSingleObject(m_handle, ms);
      if (result == WAIT_TIMEOUT)
        return 0;
    }
  }
  // A new owner starts from depth 0 even when the record still holds the count of an owner that
  // ended without unlocking (the mutex then came to us abandoned).
  const std::int32_t depth = (Owner() == self ? m_depth.load(std::memory_order_relaxed) : 0) + 1;
  m_depth.store(depth, std::memory_order_relaxed);
  m_owner.store(self, std::memory_order_relaxed);
  return depth;
}

std::int32_t LMutex::Unlock()
{
  if (!IsInitialised())
    return 0;
  // An unlock by a thread that holds nothing would corrupt the owner's count; it is refused.
  if (Owner() != CurrentThread() || Depth() <= 0)
    return 0;
  const std::int32_t depth = m_depth.load(std::memory_order_relaxed) - 1;
  m_depth.store(depth, std::memory_order_relaxed);
  if (depth == 0)
    m_owner.store(-1, std::memory_order_relaxed);
  ReleaseMutex(m_handle);
  return depth;
}

void LMutex::UnlockAll(std::int32_t* savedDepth)
{
  if (!IsInitialised())
    InitOnFirstUse();
  std::int32_t depth = 0;
  if (Owner() == CurrentThread()) {
    depth = Depth();
    while (Unlock() > 0) {
    }
  }
  if (savedDepth)
    *savedDepth = depth;
}

void LMutex::Relock(std::int32_t depth)
{
  if (!IsInitialised())
    InitOnFirstUse();
  for (std::int32_t i = 0; i < depth; ++i)
    Lock();
}

void SysUnlock() { SysLock.Unlock(); }

DWORD SysWaitForHandles(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
  if (milliseconds == 0)
    return WaitForMultipleObjects(count, handles, waitAll, milliseconds);
  std::int32_t savedDepth = 0;
  SysLock.UnlockAll(&savedDepth);
  const DWORD result = WaitForMultipleObjects(count, handles, waitAll, milliseconds);
  SysLock.Relock(savedDepth);
  return result;
}
