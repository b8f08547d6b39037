#include "system/modules/LSysTask.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "system/defines/StrFunctions.h"
#include "system/modules/LMutex.h"
#include "system/modules/LMutexLock.h"
#include "system/modules/LTaskWaitList.h"
#include "system/modules/SysTime.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

// A task that follows the owners' stop protocol: it publishes its signal mask, waits for it
// until its owner sets the stop flag, and clears the owner's pointer before it ends.
struct StoppableTask {
  LSysTask* task { nullptr };      // guarded by SysLock
  std::uint32_t mask { 0 };        // guarded by SysLock
  std::atomic<bool> stop { false };
  std::atomic<std::int32_t> firstBit { -1 };
  std::atomic<int> wakeUps { 0 };
  std::atomic<DWORD> threadId { 0 };
  std::atomic<std::uint64_t> loopSerial { 0 }; // the sleep serial just before the wait loop
  std::int32_t waitTicks { 100 };

  static void Body(void* userData, std::int32_t)
  {
    auto* self = static_cast<StoppableTask*>(userData);
    self->threadId = GetCurrentThreadId();
    SysLock.Lock();
    LSysTask* me = SysTaskCurrent(nullptr);
    const std::int32_t bit = LSysTask::AllocSignal(me);
    self->firstBit = bit;
    self->mask = 1u << bit;
    SysUnlock();
    self->loopSerial = clock_sleep_serial() + 1;
    while (!self->stop) {
      if (LSysTask::WaitSignals(me, self->mask, self->waitTicks, 0, nullptr))
        ++self->wakeUps;
    }
    SysLock.Lock();
    self->task = nullptr;
    SysUnlock();
  }

  bool Start(const char* name)
  {
    SysLock.Lock();
    LMutexLock unlock(&SysLock);
    task = SysTaskCreate(name, 0, &Body, 8192, this, 0);
    return task != nullptr;
  }

  // The owner's side of the protocol; true when the task ended within the ticks.
  bool Stop(std::int32_t ticks)
  {
    SysLock.Lock();
    LMutexLock unlock(&SysLock);
    stop = true;
    if (!task)
      return true;
    LSysTask::SendSignals(task, mask);
    return LSysTask::Join(task, ticks);
  }
};

TEST(LSysTask, StopFlagSignalAndJoinEndTheTask)
{
  StoppableTask t;
  ASSERT_TRUE(t.Start("Test Stoppable"));
  LSysTask* record = t.task;
  EXPECT_EQ(SysTaskFind("test STOPPABLE"), record);
  EXPECT_STREQ(record->Name(), "Test Stoppable");

  EXPECT_TRUE(t.Stop(kTestBoundMs / 10));
  EXPECT_EQ(t.firstBit.load(), 8);
  SysLock.Lock();
  EXPECT_EQ(t.task, nullptr);
  SysUnlock();
  // The record is gone; joining the stale pointer again is safe and succeeds at once.
  EXPECT_EQ(SysTaskFind("Test Stoppable"), nullptr);
  EXPECT_TRUE(LSysTask::Join(record, 0));
  EXPECT_FALSE(LSysTask::Join(nullptr, 10));
}

TEST(LSysTask, JoinOfATaskThatDoesNotEndTimesOutAfterItsTicks)
{
  VirtualClockScope clock;
  StoppableTask t;
  t.waitTicks = 2000000000; // only a signal wakes it
  ASSERT_TRUE(t.Start("Test Endless"));
  // The task waits for its signal before the joiner starts, so only the joiner reacts to steps.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTestBoundMs);
  while (t.loopSerial == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::yield();
  ASSERT_NE(t.loopSerial.load(), 0u);
  ASSERT_TRUE(clock_wait_for_sleeper(t.threadId, kTestBoundMs, t.loopSerial - 1));

  std::atomic<int> joined { -1 };
  std::atomic<std::uint64_t> waitedUs { 0 };
  TestThread joiner([&] {
    SysLock.Lock();
    LSysTask* task = t.task;
    SysUnlock();
    const std::uint64_t startUs = clock_now_us();
    joined = LSysTask::Join(task, 1000) ? 1 : 0;
    waitedUs = clock_now_us() - startUs;
  });
  // The joiner looks at the task every 10 ticks: step 100 ms at a time until it gives up.
  ASSERT_TRUE(clock.StepUntilDone(joiner, 100));
  ASSERT_TRUE(joiner.Finish());
  EXPECT_EQ(joined.load(), 0);
  EXPECT_EQ(waitedUs.load(), 10000000u);
  EXPECT_EQ(t.wakeUps.load(), 0);
  EXPECT_TRUE(t.Stop(1000)); // the signal ends it without the clock moving
}

TEST(LSysTask, SignalsSentBeforeTheWaitAreTakenAtOnce)
{
  VirtualClockScope clock; // nothing here may wait for time to pass
  std::atomic<std::uint32_t> early { 0 };
  std::atomic<std::uint32_t> none { 1 };
  std::atomic<std::uint32_t> taken { 0 };
  TestThread receiver([&] {
    LSysTask* self = SysTaskCurrent(nullptr);
    const std::int32_t a = LSysTask::AllocSignal(self);
    const std::int32_t b = LSysTask::AllocSignal(self);
    LSysTask::SendSignals(self, (1u << a) | (1u << b));
    early = LSysTask::WaitSignals(self, 1u << a, 1000, 0, nullptr);
    none = LSysTask::WaitSignals(self, 1u << a, 0, 0, nullptr);
    taken = LSysTask::TakeSignals(self, 0xFFFFFFFFu);
  });
  ASSERT_TRUE(receiver.Finish());
  EXPECT_EQ(early.load(), 1u << 8);
  EXPECT_EQ(none.load(), 0u);
  EXPECT_EQ(taken.load(), 1u << 9);
  EXPECT_EQ(LSysTask::TakeSignals(nullptr, 1), 0u);
  EXPECT_EQ(LSysTask::WaitSignals(nullptr, 1, 10, 0, nullptr), 0u);
  EXPECT_EQ(LSysTask::AllocSignal(nullptr), -1);
}

TEST(LSysTask, WaitEndsForSignalsFromOtherTasksAndForHandles)
{
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<LSysTask*> receiverTask { nullptr };
  std::atomic<std::uint32_t> bySignal { 0 };
  std::atomic<std::uint32_t> byHandle { 1 };
  std::atomic<std::uint32_t> polled { 1 };
  TestThread receiver([&] {
    LSysTask* self = SysTaskCurrent(nullptr);
    const std::uint32_t mask = 1u << LSysTask::AllocSignal(self);
    receiverTask = self;
    bySignal = LSysTask::WaitSignals(self, mask, kTestBoundMs / 10, 0, nullptr);
    byHandle = LSysTask::WaitSignals(self, mask, kTestBoundMs / 10, 1, &event);
    polled = LSysTask::WaitSignals(self, mask, kTestBoundMs / 10, 1, &event); // already set
  });
  ASSERT_TRUE(receiver.Sleeping());
  LSysTask::SendSignals(receiverTask.load(), 1u << 8);
  ASSERT_TRUE(receiver.Sleeping());
  SetEvent(event);
  ASSERT_TRUE(receiver.Finish());
  EXPECT_EQ(bySignal.load(), 1u << 8);
  EXPECT_EQ(byHandle.load(), 0u);
  EXPECT_EQ(polled.load(), 0u);
  CloseHandle(event);
}

TEST(LSysTask, SignalBitsRunFromEightToThirtyOne)
{
  std::atomic<int> firstBit { -1 };
  std::atomic<int> granted { 0 };
  std::atomic<int> afterAll { 0 };
  std::atomic<int> reused { -1 };
  TestThread owner([&] {
    LSysTask* self = SysTaskCurrent(nullptr);
    firstBit = LSysTask::AllocSignal(self);
    int count = 1;
    while (LSysTask::AllocSignal(self) >= 0 && count < 100)
      ++count;
    granted = count;
    afterAll = LSysTask::AllocSignal(self);
    LSysTask::FreeSignal(self, 20);
    LSysTask::FreeSignal(self, 40); // out of range: nothing
    reused = LSysTask::AllocSignal(self);
  });
  ASSERT_TRUE(owner.Finish());
  EXPECT_EQ(firstBit.load(), 8);
  EXPECT_EQ(granted.load(), 24); // the 25th allocation fails
  EXPECT_EQ(afterAll.load(), -1);
  EXPECT_EQ(reused.load(), 20);
}

TEST(LSysTask, CurrentAdoptsEachThreadOnceAndFindsTasksByName)
{
  GetSysTimeUs(); // the time base and its resync task are running
  std::atomic<LSysTask*> first { nullptr };
  std::atomic<LSysTask*> again { nullptr };
  std::atomic<LSysTask*> second { nullptr };
  {
    TestThread a([&] {
      first = SysTaskCurrent(nullptr);
      again = SysTaskCurrent("");
    });
    TestThread b([&] { second = SysTaskCurrent(nullptr); });
    ASSERT_TRUE(a.Finish());
    ASSERT_TRUE(b.Finish());
  }
  ASSERT_NE(first.load(), nullptr);
  EXPECT_EQ(first.load(), again.load());
  EXPECT_NE(first.load(), second.load());
  EXPECT_STREQ(first.load()->Name(), "Auto generated Task");
  EXPECT_STREQ(second.load()->Name(), "Auto generated Task");
  EXPECT_TRUE(first.load()->IsStatic());
  EXPECT_EQ(SysTaskCurrent(nullptr), SysTaskCurrent(nullptr));

  LSysTask* resync = SysTaskCurrent("getsystimeus() RESYNC");
  ASSERT_NE(resync, nullptr);
  EXPECT_STREQ(resync->Name(), kSysTimeResyncTaskName);
  EXPECT_EQ(SysTaskFind(nullptr), nullptr);
  EXPECT_EQ(SysTaskFind(""), nullptr);
  EXPECT_EQ(SysTaskFind("no such task"), nullptr);
  // An adopted thread that has ended still counts as ended for a joiner.
  EXPECT_TRUE(LSysTask::Join(first.load(), kTestBoundMs / 10));
}

TEST(LTaskWaitList, WakeAllSignalsEveryWaiterAndEmptiesTheList)
{
  LSysTask* self = SysTaskCurrent(nullptr);
  LTaskWaitList list;
  LTaskWaiter waiters[3];
  std::uint32_t mask = 0;
  for (LTaskWaiter& w : waiters) {
    w.task = self;
    w.bit = LSysTask::AllocSignal(self);
    mask |= 1u << w.bit;
    list.Add(&w);
  }
  list.Remove(&waiters[1]);
  list.Add(&waiters[1]);
  list.WakeAll();
  EXPECT_TRUE(list.IsEmpty());
  for (const LTaskWaiter& w : waiters)
    EXPECT_EQ(w.linked, 0);
  EXPECT_EQ(LSysTask::TakeSignals(self, 0xFFFFFFFFu), mask);
  waiters[0].Wake(); // unlinked already: only the signal
  EXPECT_EQ(LSysTask::TakeSignals(self, mask), 1u << waiters[0].bit);
  for (const LTaskWaiter& w : waiters)
    LSysTask::FreeSignal(self, w.bit);
}

} // namespace
