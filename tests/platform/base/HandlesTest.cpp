/*
 * Exercises events, mutexes and the wait functions with other threads and, where time matters, a
 * virtual clock. A successful wait changes what it waited for: it resets an auto-reset event or
 * takes the mutex, so many checks probe the state left by the previous call with a zero time-out.
 * Where a thread has to block, the test first waits until it sleeps and only then steps the clock
 * or signals, which keeps the order of events fixed. The last test covers handles that wrap an
 * object of the caller's.
 */
#include "platform/base/Handles.h"

#include <atomic>

#include <gtest/gtest.h>

#include "platform/base/LastError.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

// Closes the handle at the end of the scope, also when a failed ASSERT returns early. Locals are
// destroyed in reverse order, so a closer declared before a TestThread closes its handle after
// that thread object is gone.
struct HandleCloser {
  HANDLE handle;
  ~HandleCloser() { CloseHandle(handle); }
};

TEST(Events, AutoResetLetsOneWaitThroughManualResetStaysSignalled)
{
  struct Case {
    BOOL manualReset;
    DWORD secondWait; // after one successful wait
  };
  for (const Case& c : { Case { FALSE, WAIT_TIMEOUT }, Case { TRUE, WAIT_OBJECT_0 } }) {
    SCOPED_TRACE(c.manualReset ? "manual" : "auto");
    HANDLE event = CreateEventA(nullptr, c.manualReset, FALSE, nullptr);
    HandleCloser closer { event };
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  }
}

TEST(Mutexes, OwnerRecursesOthersWaitUntilLastRelease)
{
  // Created as owned, the mutex starts with one acquisition; the wait below makes two. Two
  // releases must succeed and a third fail, which also shows that the refused release by the other
  // thread took nothing off the count.
  HANDLE mutex = CreateMutexA(nullptr, TRUE, nullptr);
  HandleCloser closer { mutex };
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // second acquisition by the owner

  std::atomic<DWORD> whileHeld { 0 };
  std::atomic<BOOL> foreignRelease { TRUE };
  {
    TestThread other([&] {
      whileHeld = WaitForSingleObject(mutex, 0);
      foreignRelease = ReleaseMutex(mutex);
    });
    ASSERT_TRUE(other.Finish());
  }
  EXPECT_EQ(whileHeld.load(), WAIT_TIMEOUT);
  EXPECT_FALSE(foreignRelease.load());

  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex)); // not owned any more

  std::atomic<DWORD> afterRelease { 0 };
  TestThread other([&] {
    afterRelease = WaitForSingleObject(mutex, 0);
    ReleaseMutex(mutex);
  });
  ASSERT_TRUE(other.Finish());
  EXPECT_EQ(afterRelease.load(), WAIT_OBJECT_0);
}

TEST(Mutexes, OwnerThreadEndingAbandonsTheMutex)
{
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  HandleCloser closer { mutex };
  {
    TestThread owner([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); });
    ASSERT_TRUE(owner.Finish());
  }
  // Abandoned counts as acquired: this thread owns it now, once.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));

  // The event stays unsignalled, so the wait can only end through the mutex at index 1; the index
  // is added to WAIT_ABANDONED_0 just as to WAIT_OBJECT_0.
  HANDLE events[2] = { CreateEventA(nullptr, TRUE, FALSE, nullptr), mutex };
  HandleCloser eventCloser { events[0] };
  {
    TestThread owner([&] { WaitForSingleObject(mutex, 0); });
    ASSERT_TRUE(owner.Finish());
  }
  EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, 0), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(mutex));
}

TEST(Waits, AnyTakesTheLowestSignalledAllTakesEverythingOrNothing)
{
  HANDLE a = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE b = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  HandleCloser ca { a }, cb { b }, cm { m };
  HANDLE both[2] = { a, b };

  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  // With both set, index 0 wins and only a is reset; b stays set and ends the next wait with index
  // 1.
  SetEvent(a);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);

  // Wait for all with the mutex held elsewhere: nothing is taken, the auto event stays set.
  HANDLE eventAndMutex[2] = { a, m };
  SetEvent(a);
  TestThread holder([&] {
    WaitForSingleObject(m, 0);
    std::atomic<DWORD> result { 0 };
    // The wait needs a third thread: holder owns m and, as its owner, could acquire it again at
    // once.
    TestThread waiter([&] { result = WaitForMultipleObjects(2, eventAndMutex, TRUE, 0); });
    waiter.Finish();
    EXPECT_EQ(result.load(), WAIT_TIMEOUT);
    ReleaseMutex(m);
  });
  ASSERT_TRUE(holder.Finish());
  EXPECT_EQ(WaitForMultipleObjects(2, eventAndMutex, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT); // taken by the joint wait
  EXPECT_TRUE(ReleaseMutex(m));
}

TEST(Waits, TimedWaitsEndWhenTheVirtualClockPassesTheDeadline)
{
  VirtualClockScope clock;
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HandleCloser closer { event };

  std::atomic<DWORD> timed { 0 };
  TestThread waiter([&] { timed = WaitForSingleObject(event, 100); });
  // The waiter must be asleep before the clock moves; otherwise its 100 ms could start from the
  // stepped time and the deadline would lie later.
  ASSERT_TRUE(waiter.Sleeping());
  clock.StepMs(99);
  ASSERT_TRUE(waiter.Sleeping());
  EXPECT_FALSE(waiter.IsDone());
  clock.StepMs(1);
  ASSERT_TRUE(waiter.Finish());
  EXPECT_EQ(timed.load(), WAIT_TIMEOUT);

  // An unlimited wait ignores the clock and ends with the event.
  std::atomic<DWORD> unlimited { 0 };
  TestThread second([&] { unlimited = WaitForSingleObject(event, INFINITE); });
  ASSERT_TRUE(second.Sleeping());
  // 100 days are 8,640,000,000 ms, more than 32 bits hold, so an INFINITE wait counted as
  // 0xFFFFFFFF ms (about 49.7 days) would have ended here. The ull suffix keeps the product from
  // overflowing.
  clock.StepMs(100ull * 24 * 3600 * 1000);
  ASSERT_TRUE(second.Sleeping());
  SetEvent(event);
  ASSERT_TRUE(second.Finish());
  EXPECT_EQ(unlimited.load(), WAIT_OBJECT_0);
}

TEST(Waits, ClosingAHandleWhileAnotherThreadWaitsIsHarmless)
{
  VirtualClockScope clock;
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> result { 0 };
  TestThread waiter([&] { result = WaitForSingleObject(event, 50); });
  ASSERT_TRUE(waiter.Sleeping());
  // The waiter still runs to its own deadline and reports a time-out, not a failed wait.
  EXPECT_TRUE(CloseHandle(event));
  clock.StepMs(50);
  ASSERT_TRUE(waiter.Finish());
  EXPECT_EQ(result.load(), WAIT_TIMEOUT);
}

TEST(Waits, AFailedWaitLeavesNoWaiterCountedBehind)
{
  // The wait fails on its second handle; the first must not stay counted as waited for, or
  // every later change of it would wake all sleepers of the process for nothing.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE other = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HandleCloser closeEvent { event }, closeOther { other };
  const HANDLE withBad[2] = { event, nullptr };
  EXPECT_EQ(WaitForMultipleObjects(2, withBad, FALSE, 0), WAIT_FAILED);

  TestThread sleeper([&] { WaitForSingleObject(other, INFINITE); });
  ASSERT_TRUE(sleeper.Sleeping());
  // Taken once the sleeper is asleep: a later sleep of that thread would mean it had woken and
  // gone back, so the check below expects none after this serial.
  const std::uint64_t serial = clock_sleep_serial();
  SetEvent(event); // nobody waits for it
  EXPECT_FALSE(clock_wait_for_sleeper(sleeper.Id(), 200, serial)) << "the sleeper was woken";
  SetEvent(other);
  ASSERT_TRUE(sleeper.Finish());
}

TEST(Waits, ExtraConditionEndsTheWaitWhenWokenUp)
{
  std::atomic<bool> ready { false };
  WaitCondition condition;
  condition.test = [](void* context) { return static_cast<std::atomic<bool>*>(context)->load(); };
  condition.context = &ready;
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HandleCloser closer { event };

  std::atomic<DWORD> result { 0 };
  TestThread waiter([&] { result = WaitForMultipleObjectsOrCondition(1, &event, FALSE, INFINITE, &condition); });
  ASSERT_TRUE(waiter.Sleeping());
  // The flag comes before the wake-up: a waiter woken first could test it while still false and
  // sleep again, with nothing left to wake it.
  ready = true;
  handles_wake_waiters();
  ASSERT_TRUE(waiter.Finish());
  // The condition counts as one more entry after the handles: index 1 here, index 0 when there are
  // none.
  EXPECT_EQ(result.load(), WAIT_OBJECT_0 + 1);

  // Handles come first; with no handles the condition alone is waited for.
  SetEvent(event);
  EXPECT_EQ(WaitForMultipleObjectsOrCondition(1, &event, FALSE, 0, &condition), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjectsOrCondition(0, nullptr, FALSE, 0, &condition), WAIT_OBJECT_0);
  // Wait for all needs the handles and the condition at once.
  EXPECT_EQ(WaitForMultipleObjectsOrCondition(1, &event, TRUE, 0, &condition), WAIT_TIMEOUT);
  // An earlier wait took the event, so only the condition held above. Set again while ready is
  // false, the event must survive the failed wait, since the last one needs it.
  SetEvent(event);
  ready = false;
  EXPECT_EQ(WaitForMultipleObjectsOrCondition(1, &event, TRUE, 0, &condition), WAIT_TIMEOUT);
  ready = true;
  EXPECT_EQ(WaitForMultipleObjectsOrCondition(1, &event, TRUE, 0, &condition), WAIT_OBJECT_0);
}

int g_closedObjects = 0;
// Adds the object's own value, so a total of 7 shows one close call with the right object.
const HandleKind kTestKind { "test", [](void* object) { g_closedObjects += *static_cast<int*>(object); } };
const HandleKind kOtherKind { "other", nullptr };

TEST(Handles, BadHandlesFailAndForeignObjectsCloseThroughTheirKind)
{
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
  HANDLE none[1] = { nullptr };
  EXPECT_EQ(WaitForMultipleObjects(0, none, FALSE, 0), WAIT_FAILED);
  // The array has one entry, so this count has to be refused before the handles are read.
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, none, FALSE, 0), WAIT_FAILED);

  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(event));
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_FALSE(SetEvent(event));

  int payload = 7;
  HANDLE foreign = handles_open_object(&payload, &kTestKind);
  ASSERT_NE(foreign, nullptr);
  EXPECT_EQ(handles_object(foreign, &kTestKind), &payload);
  EXPECT_EQ(handles_object(foreign, &kOtherKind), nullptr);
  EXPECT_EQ(WaitForSingleObject(foreign, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(foreign));
  g_closedObjects = 0;
  EXPECT_TRUE(CloseHandle(foreign));
  EXPECT_EQ(g_closedObjects, 7);
  EXPECT_EQ(handles_object(foreign, &kTestKind), nullptr);
}

} // namespace
