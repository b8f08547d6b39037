/*
 * Runs threads through CreateThread and checks what their handles, exit codes, identifiers and
 * thread-local slots report. An event holds one thread at a known point, so its running state can
 * be examined without a race; waits on the thread handle or Finish then order the thread's writes
 * before the test reads them.
 */
#include "platform/base/Threads.h"

#include <atomic>
#include <set>

#include <gtest/gtest.h>

#include "platform/base/Handles.h"
#include "tests/platform/base/ThreadTestSupport.h"

namespace {

// Lives on the test's stack and is used by the thread, so the test must not return before the
// thread has ended. The id is read only after that.
struct StartData {
  HANDLE go;
  HANDLE mutex;
  DWORD id;
};

DWORD HoldMutexUntilGo(LPVOID parameter)
{
  auto* data = static_cast<StartData*>(parameter);
  data->id = GetCurrentThreadId();
  // A zero timeout is enough: the mutex is created without an owner and the test touches it only
  // after this thread's end.
  WaitForSingleObject(data->mutex, 0);
  WaitForSingleObject(data->go, INFINITE);
  return 42; // ends still owning the mutex
}

TEST(Threads, ExitCodeStillActiveUntilTheEndThenResultAndAbandonedMutex)
{
  // The event is manual-reset and starts unsignalled; the mutex starts unowned.
  StartData data { CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateMutexA(nullptr, FALSE, nullptr), 0 };
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &HoldMutexUntilGo, &data, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());

  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  // The thread cannot have ended yet, because nothing has set the event it waits for.
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

  SetEvent(data.go);
  ASSERT_EQ(WaitForSingleObject(thread, kTestBoundMs), WAIT_OBJECT_0);
  EXPECT_EQ(data.id, id);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  // Abandoned before the handle was signalled.
  EXPECT_EQ(WaitForSingleObject(data.mutex, 0), WAIT_ABANDONED_0);
  // The wait that reported the abandonment also made this thread the owner, so it has to release
  // the mutex.
  ReleaseMutex(data.mutex);

  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_FALSE(GetExitCodeThread(thread, &code));
  EXPECT_FALSE(GetExitCodeThread(data.go, &code)); // not a thread
  CloseHandle(data.go);
  CloseHandle(data.mutex);
}

TEST(Threads, SmallStackRequestsAndIdsAreDistinct)
{
  std::set<DWORD> ids { GetCurrentThreadId() };
  for (std::size_t stack : { std::size_t(0), std::size_t(4096), std::size_t(1) << 20 }) {
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, stack, [](LPVOID) -> DWORD { return GetCurrentThreadId(); }, nullptr, 0, &id);
    ASSERT_NE(thread, nullptr);
    // The exit code is the routine's result only after the end; before that it would read
    // STILL_ACTIVE.
    ASSERT_EQ(WaitForSingleObject(thread, kTestBoundMs), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, id);
    EXPECT_TRUE(ids.insert(id).second);
    CloseHandle(thread);
  }
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Threads, ThreadLocalSlotsHoldOneValuePerThread)
{
  const DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 1;
  int theirs = 2;
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_TRUE(TlsSetValue(slot, &mine));
  // Starts non-null, so a null seen later must come from the other thread's own read of the slot.
  std::atomic<void*> seenBefore { &mine };
  std::atomic<void*> seenAfter { nullptr };
  TestThread other([&] {
    seenBefore = TlsGetValue(slot);
    TlsSetValue(slot, &theirs);
    seenAfter = TlsGetValue(slot);
  });
  ASSERT_TRUE(other.Finish());
  EXPECT_EQ(seenBefore.load(), nullptr);
  EXPECT_EQ(seenAfter.load(), &theirs);
  EXPECT_EQ(TlsGetValue(slot), &mine);
  EXPECT_TRUE(TlsFree(slot));
}

} // namespace
