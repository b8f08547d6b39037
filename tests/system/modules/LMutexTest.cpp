#include "system/modules/LMutex.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "system/modules/LMutexLock.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

// Ticks that bound a lock wait that must succeed on the real clock (20 s).
constexpr std::int32_t kBoundTicks = kTestBoundMs / 10;

// Lets another thread wait until this thread sleeps in a wait it is about to begin: Arm before
// the wait, and the other thread's WaitForSleep ignores every earlier sleep of this thread.
class SleepMark {
public:
  explicit SleepMark(DWORD threadId) : m_threadId(threadId) {}
  void Arm() { m_serial = clock_sleep_serial() + 1; }
  bool WaitForSleep()
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTestBoundMs);
    while (m_serial.load() == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::yield();
    const std::uint64_t serial = m_serial.load();
    return serial != 0 && clock_wait_for_sleeper(m_threadId, kTestBoundMs, serial - 1);
  }

private:
  DWORD m_threadId;
  std::atomic<std::uint64_t> m_serial { 0 }; // 0 until armed; else the first serial that counts
};

std::int32_t TryLockOnOtherThread(LMutex& mutex, std::int32_t ticks)
{
  std::atomic<std::int32_t> depth { -1 };
  TestThread other([&] {
    depth = mutex.TryLock(ticks);
    if (depth > 0)
      mutex.Unlock();
  });
  other.Finish();
  return depth;
}

// The operating system's count of SysLock's acquisitions by this thread equals expected: after
// expected - 1 unlocks another thread still cannot take it, after one more it can. Leaves
// SysLock free.
void ExpectSysLockCount(std::int32_t expected)
{
  for (std::int32_t i = 1; i < expected; ++i)
    SysLock.Unlock();
  EXPECT_EQ(TryLockOnOtherThread(SysLock, 0), 0) << "held fewer times than expected";
  SysLock.Unlock();
  EXPECT_EQ(TryLockOnOtherThread(SysLock, kBoundTicks), 1) << "held more times than expected";
}

TEST(LMutex, DepthAndOwnerFollowLocksAndUnlocks)
{
  LMutex mutex(nullptr);
  EXPECT_TRUE(mutex.IsInitialised());
  EXPECT_EQ(mutex.Owner(), -1);
  EXPECT_EQ(mutex.TryLock(0), 1);
  EXPECT_EQ(TryLockOnOtherThread(mutex, 0), 0); // busy: at once, without waiting
  EXPECT_EQ(mutex.Lock(), 2);
  EXPECT_EQ(mutex.Unlock(), 1);
  EXPECT_EQ(mutex.Owner(), std::int32_t(GetCurrentThreadId()));
  EXPECT_EQ(mutex.Unlock(), 0);
  EXPECT_EQ(mutex.Owner(), -1);
  EXPECT_EQ(TryLockOnOtherThread(mutex, 0), 1);

  // Unlocking more often than locking changes nothing.
  EXPECT_EQ(mutex.Unlock(), 0);
  EXPECT_EQ(mutex.Depth(), 0);
  mutex.CloseAndDestroy();
  EXPECT_FALSE(mutex.IsInitialised());
}

TEST(LMutex, OwnerThatEndsHoldingTheLockLeavesItToTheNextAtDepthOne)
{
  LMutex mutex(nullptr);
  {
    TestThread owner([&] {
      mutex.Lock();
      mutex.Lock();
    });
    ASSERT_TRUE(owner.Finish());
  }
  EXPECT_EQ(mutex.TryLock(0), 1); // abandoned counts as acquired
  EXPECT_EQ(mutex.Unlock(), 0);
  EXPECT_EQ(TryLockOnOtherThread(mutex, 0), 1);
  mutex.CloseAndDestroy();
}

TEST(LMutex, UninitialisedRecordsAndForeignUnlockAll)
{
  LMutex never;
  EXPECT_FALSE(never.IsInitialised());
  EXPECT_EQ(never.Unlock(), 0);
  never.Close();
  EXPECT_FALSE(never.IsInitialised());

  // UnlockAll initialises a record without magic, and stores 0 for a lock it does not hold.
  std::int32_t saved = 99;
  never.UnlockAll(&saved);
  EXPECT_EQ(saved, 0);
  EXPECT_TRUE(never.IsInitialised());
  never.Relock(0);
  EXPECT_EQ(never.Depth(), 0);

  LMutexLock guard(&never);
  EXPECT_EQ(never.Lock(), 1);
  {
    LMutexLock inner(&never);
    EXPECT_EQ(never.Lock(), 2);
  }
  EXPECT_EQ(never.Depth(), 1);
  std::atomic<std::int32_t> foreignSaved { 99 };
  TestThread other([&] {
    std::int32_t s = 99;
    never.UnlockAll(&s);
    foreignSaved = s;
  });
  ASSERT_TRUE(other.Finish());
  EXPECT_EQ(foreignSaved.load(), 0);
  EXPECT_EQ(never.Depth(), 1);
}

TEST(LMutex, StaticRecordFirstUsedByRacingThreadsIsOneLock)
{
  // Records that no constructor initialised, each first used by several threads at once: every
  // round exactly one of them may get the lock while the others try.
  constexpr int kRounds = 50;
  constexpr int kThreads = 4;
  const auto records = std::make_unique<LMutex[]>(kRounds);
  int roundsWithTwoOwners = 0;
  for (int round = 0; round < kRounds; ++round) {
    LMutex& record = records[round];
    std::atomic<int> arrived { 0 };
    std::atomic<int> tried { 0 };
    std::atomic<int> acquired { 0 };
    std::atomic<bool> go { false };
    // Every spin ends after the test bound, so a fault cannot hang the test.
    auto spinUntil = [](auto&& done) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTestBoundMs);
      while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    };
    auto body = [&] {
      ++arrived;
      while (!go.load()) {
      }
      const bool got = record.TryLock(0) > 0;
      if (got)
        ++acquired;
      ++tried;
      spinUntil([&] { return tried.load() == kThreads; });
      if (got)
        record.Unlock();
    };
    std::vector<std::unique_ptr<TestThread>> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.push_back(std::make_unique<TestThread>(body));
    spinUntil([&] { return arrived.load() == kThreads; });
    go = true;
    for (auto& thread : threads)
      ASSERT_TRUE(thread->Finish());
    if (acquired.load() != 1)
      ++roundsWithTwoOwners;
    record.CloseAndDestroy();
  }
  EXPECT_EQ(roundsWithTwoOwners, 0);
}

TEST(LMutex, SysLockHolderWaitsJointlySoTheOtherHolderCanTakeSysLock)
{
  LMutex other(nullptr);
  HANDLE otherHolds = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const DWORD self = GetCurrentThreadId();
  SleepMark mark(self);
  std::atomic<std::int32_t> sysLockTakenByOther { 0 };

  TestThread holder([&] {
    other.Lock();
    SetEvent(otherHolds);
    // Once this thread's waiter sleeps in its joint wait, SysLock must be free to take.
    if (mark.WaitForSleep()) {
      sysLockTakenByOther = SysLock.TryLock(kBoundTicks);
      if (sysLockTakenByOther > 0)
        SysUnlock();
    }
    other.Unlock();
  });
  ASSERT_EQ(WaitForSingleObject(otherHolds, kTestBoundMs), WAIT_OBJECT_0);

  SysLock.Lock();
  SysLock.Lock();
  EXPECT_EQ(SysLock.Lock(), 3);
  mark.Arm();
  EXPECT_EQ(other.TryLock(kBoundTicks), 1);
  ASSERT_TRUE(holder.Finish());
  EXPECT_EQ(sysLockTakenByOther.load(), 1);
  EXPECT_EQ(SysLock.Depth(), 3);
  EXPECT_EQ(SysLock.Owner(), std::int32_t(self));
  ExpectSysLockCount(3);
  other.Unlock();
  other.CloseAndDestroy();
  CloseHandle(otherHolds);
}

TEST(LMutex, JointWaitThatTimesOutRestoresSysLock)
{
  VirtualClockScope clock;
  LMutex other(nullptr);
  HANDLE otherHolds = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const DWORD self = GetCurrentThreadId();
  SleepMark mark(self);
  std::atomic<std::int32_t> sysLockTakenByOther { 0 };

  TestThread holder([&] {
    other.Lock();
    SetEvent(otherHolds);
    if (mark.WaitForSleep()) {
      sysLockTakenByOther = SysLock.TryLock(0);
      if (sysLockTakenByOther > 0)
        SysUnlock();
    }
    clock_advance_us(100000); // the waiter's 10 ticks are over, also when it was not seen asleep
    WaitForSingleObject(release, INFINITE);
    other.Unlock();
  });
  ASSERT_EQ(WaitForSingleObject(otherHolds, INFINITE), WAIT_OBJECT_0);

  SysLock.Lock();
  SysLock.Lock();
  SysLock.Lock();
  mark.Arm();
  EXPECT_EQ(other.TryLock(10), 0);
  EXPECT_EQ(sysLockTakenByOther.load(), 1);
  EXPECT_EQ(SysLock.Depth(), 3);
  EXPECT_NE(other.Owner(), std::int32_t(self));
  SetEvent(release);
  ASSERT_TRUE(holder.Finish());
  ExpectSysLockCount(3);
  other.CloseAndDestroy();
  CloseHandle(otherHolds);
  CloseHandle(release);
}

TEST(LMutex, TickCountsAboveTheLimitWaitWithoutLimit)
{
  VirtualClockScope clock;
  LMutex mutex(nullptr);
  mutex.Lock();

  std::atomic<std::int32_t> timed { -1 };
  TestThread longest([&] { timed = mutex.TryLock(429496729); });
  ASSERT_TRUE(longest.Sleeping());
  clock.StepMs(4294967289ull);
  ASSERT_TRUE(longest.Sleeping());
  EXPECT_FALSE(longest.IsDone());
  clock.StepMs(1);
  ASSERT_TRUE(longest.Finish());
  EXPECT_EQ(timed.load(), 0);

  std::atomic<std::int32_t> unlimited { -1 };
  TestThread forever([&] {
    unlimited = mutex.TryLock(429496730);
    if (unlimited > 0)
      mutex.Unlock();
  });
  ASSERT_TRUE(forever.Sleeping());
  clock.StepMs(1000ull * 4294967296ull);
  ASSERT_TRUE(forever.Sleeping());
  mutex.Unlock();
  ASSERT_TRUE(forever.Finish());
  EXPECT_EQ(unlimited.load(), 1);
  mutex.CloseAndDestroy();
}

TEST(LMutex, SysWaitForHandlesReleasesSysLockOnlyForRealWaits)
{
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  const DWORD self = GetCurrentThreadId();
  SleepMark mark(self);
  SysLock.Lock();
  SysLock.Lock();
  EXPECT_EQ(SysWaitForHandles(1, &event, FALSE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(SysLock.Depth(), 2);

  std::atomic<std::int32_t> taken { 0 };
  TestThread other([&] {
    if (mark.WaitForSleep()) {
      taken = SysLock.TryLock(kBoundTicks);
      if (taken > 0)
        SysUnlock();
    }
    SetEvent(event);
  });
  mark.Arm();
  EXPECT_EQ(SysWaitForHandles(1, &event, FALSE, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(other.Finish());
  EXPECT_EQ(taken.load(), 1);
  EXPECT_EQ(SysLock.Depth(), 2);
  ExpectSysLockCount(2);
  CloseHandle(event);
}

} // namespace
