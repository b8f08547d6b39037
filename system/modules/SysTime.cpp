/*
 * Extends the wrapping millisecond timer to a 64-bit microsecond clock and builds the sleeps and
 * the packed local date and time beside it. The first reading starts the clock and its resync
 * task. Each reading combines a copy of the base with the timer; the task's periodic readings may
 * also move the base. SysTimeShutdown sets the stop flag, wakes the task and waits for it.
 */
#include "system/modules/SysTime.h"

#include <atomic>
#include <cstdlib>

#include "platform/base/TimeFunctions.h"
#include "system/modules/LMutex.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/LSysTask.h"
#include "system/modules/LSysTimeBase.h"

namespace {

constexpr std::int32_t kResyncStackSize = 8192;
constexpr std::int32_t kMaxScaledTicks = 214748364;

constinit LSysTimeBase g_base;
std::atomic<bool> g_started { false };
std::atomic<bool> g_stopRequested { false };
// Both guarded by SysLock.
LSysTask* g_resyncTask { nullptr };
std::uint32_t g_resyncMask { 0 }; // published by the task itself; 0 until then

void ResyncTaskBody(void*, std::int32_t)
{
  // StartTimeBase holds SysLock until it has stored g_resyncTask, so the comparison below sees the
  // finished assignment.
  SysLock.Lock();
  LSysTask* self = SysTaskCurrent(nullptr);
  const std::int32_t bit = LSysTask::AllocSignal(self);
  const std::uint32_t mask = bit >= 0 ? 1u << bit : 0;
  if (self == g_resyncTask)
    g_resyncMask = mask;
  SysUnlock();

  while (!g_stopRequested.load()) {
    GetSysTimeUsEx(true);
    LSysTask::WaitSignals(self, mask, kSysTimeResyncTicks, 0, nullptr);
  }

  SysLock.Lock();
  g_resyncTask = nullptr;
  g_resyncMask = 0;
  SysUnlock();
  timeEndPeriod(1);
}

void TimeBaseExit() { SysTimeShutdown(); }

void StartTimeBase()
{
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  // Several threads may find the clock not started; those that get the lock later leave here.
  if (g_started.load())
    return;
  timeBeginPeriod(1);
  g_base.Start(timeGetTime());
  // Published after the base is set, so a reader that sees true also sees a valid base.
  g_started.store(true, std::memory_order_release);
  LSysTask* task = SysTaskCreate(kSysTimeResyncTaskName, 0, &ResyncTaskBody, kResyncStackSize, nullptr, 0);
  if (task) {
    g_resyncTask = task;
    std::atexit(&TimeBaseExit);
  }
}

} // namespace

std::uint64_t GetSysTimeUsEx(bool resync)
{
  if (!g_started.load(std::memory_order_acquire))
    StartTimeBase();
  // The base is read before the timer: a timer reading never predates the base it is combined
  // with, even when another thread starts or rebases the clock meanwhile.
  const LSysTimeBase::Base base = g_base.Read();
  const std::uint32_t t = timeGetTime();
  std::uint32_t elapsedMs = 0;
  const std::uint64_t value = LSysTimeBase::ValueAt(base, t, &elapsedMs);
  if (resync && elapsedMs > kSysTimeRebaseMs) {
    SysLock.Lock();
    // Stores the reading just computed with its own timer value, so the clock continues from the
    // same point without a jump.
    g_base.Set(t, value);
    SysUnlock();
  }
  return value;
}

std::uint32_t GetSysTimeUs() { return std::uint32_t(GetSysTimeUsEx(false)); }

std::uint32_t GetSysTicks() { return std::uint32_t(std::int64_t(GetSysTimeUsEx(false)) / kSysTickUs); }

void SysSleepMs(std::int32_t milliseconds)
{
  if (milliseconds <= 0)
    return;
  std::int32_t savedDepth = 0;
  // Data guarded by SysLock may change during the sleep; callers must read it again afterwards.
  SysLock.UnlockAll(&savedDepth);
  Sleep(DWORD(milliseconds));
  SysLock.Relock(savedDepth);
}

void SysSleepTicks(std::int32_t ticks)
{
  if (ticks <= 0)
    return;
  SysSleepMs(ticks <= kMaxScaledTicks ? ticks * 10 : ticks);
}

std::int32_t GetSysDate()
{
  SYSTEMTIME now;
  GetLocalTime(&now);
  // 15 March 2024 gives 34 << 9 | 3 << 5 | 15 = 17519.
  const std::uint32_t packed = ((std::uint32_t(now.wYear) - 1990u) << 9) | (std::uint32_t(now.wMonth) << 5) | now.wDay;
  return std::int32_t(packed & 0xFFFF);
}

std::int32_t GetSysTime2s()
{
  SYSTEMTIME now;
  GetLocalTime(&now);
  return (now.wHour * 3600 + now.wMinute * 60 + now.wSecond) / 2;
}

void SysTimeShutdown()
{
  SysLock.Lock();
  LMutexLock unlock(&SysLock);
  // Set before the signal, so that the woken task finds it and leaves its loop.
  g_stopRequested.store(true);
  if (g_resyncTask) {
    LSysTask::SendSignals(g_resyncTask, g_resyncMask);
    LSysTask::Join(g_resyncTask, kSysTimeShutdownJoinTicks);
  }
}
